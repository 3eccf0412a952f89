/*
 * Measures search speed at a fixed iteration limit over every entry of benchmarkPositions. Each
 * pass rebuilds the root from its FEN while the benchmark timer is paused, then runs the job and
 * adds its time and node count to running sums. Both counters are computed from those sums after
 * the last pass.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>

#include "bench/bench_setup.h"
#include "bench/positions.h"
#include "board/fen.h"
#include "board/io.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "search/search.h"

namespace {

// The whole position set to a fixed depth; reports nodes per second of all threads and the
// time to depth per position.
void searchToFixedDepth(benchmark::State& benchmarkState) {
    initializeBenchSearch();
    const int threads = static_cast<int>(benchmarkState.range(0));
    const int iterations = static_cast<int>(benchmarkState.range(1));
    // Static, so both objects outlive the call and still hold the previous search when the next
    // position is set up.
    static SearchState root;
    static SearchJob job;
    std::uint64_t nodes = 0;
    std::int64_t searches = 0;
    double seconds = 0;
    for (auto _ : benchmarkState) {
        for (const char* fen : benchmarkPositions) {
            benchmarkState.PauseTiming();
            // The wipe has to come before clearPosition, or it would erase what that call sets.
            std::memset(&root, 0, sizeof root);
            clearPosition(&root.position);
            if (setStartPositionFromFen(&root, fen) != 0) std::abort();
            newGameFlag.store(true);
            job.type = SEARCH_JOB_SEARCH;
            job.searchState = &root;
            setNumberOfThreads(threads);
            iterationLimit.store(iterations);
            benchmarkState.ResumeTiming();
            // A clock of its own around runSearchJob keeps the setup out of the seconds behind the
            // counters.
            const auto start = std::chrono::steady_clock::now();
            runSearchJob(&job);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            nodes += job.totalNodes;
            ++searches;
        }
    }
    // The limit and the thread count outlive this function, so they are set again for whatever
    // runs next.
    iterationLimit.store(MAX_ITERATIONS);
    setNumberOfThreads(1);
    benchmarkState.counters["nps"] = static_cast<double>(nodes) / seconds;
    // With 16 searches in 4 seconds this gives 250 ms per position.
    benchmarkState.counters["ms_to_depth"] = 1000.0 * seconds / static_cast<double>(searches);
}
// Args are threads, then iterations. Real time is used because the search may run on several
// threads, whose work the CPU time of the calling thread would not show.
BENCHMARK(searchToFixedDepth)->Args({1, 10})->Args({8, 10})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
