/*
 * Times complete mate searches on one thread over a small set of positions with known mate
 * lengths. For each position the root is reset and the job filled in with the clock paused, then
 * runSearchJob does the work and leaves its node count and mate moves in the job. Totals over all
 * searches give the speed, time and node counters at the end.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bench/bench_setup.h"
#include "board/fen.h"
#include "board/io.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "search/search.h"

namespace {

// Mates in two to four of both colours, with pins, en passant and a root in check.
constexpr struct {
    const char* fen;
    // Handed to the search as its mate depth, so it must be large enough for the mate in that
    // position to be found.
    int moves;
} matePositions[] = {
    {"1k6/2r5/5Qr1/1P2Q3/8/1K6/8/8 w - - 0 1", 2},   {"3r4/8/8/8/3Pp3/1k6/8/2K5 b - d3 0 1", 2},
    {"4k3/8/4pp2/6K1/6p1/Q7/2p1R3/8 w - - 0 1", 3},  {"7k/2q5/5pN1/6q1/5b2/8/8/3K4 b - - 0 1", 3},
    {"3K4/1N4Q1/b1Q5/6p1/4b3/8/6kp/8 w - - 0 1", 4}, {"8/6KP/8/4B3/6P1/B1q5/1n4q1/3k4 b - - 0 1", 4},
};

// Every position's mate search on one thread; nodes per second and the time per position.
void searchMates(benchmark::State& benchmarkState) {
    initializeBenchSearch();
    static SearchState root;
    static SearchJob job;
    std::uint64_t nodes = 0;
    std::int64_t searches = 0;
    double seconds = 0;
    setNumberOfThreads(1);
    for (auto _ : benchmarkState) {
        for (const auto& position : matePositions) {
            benchmarkState.PauseTiming();
            // The root is static and reused, so whatever the previous search left in it is wiped
            // before the next position is set.
            std::memset(&root, 0, sizeof root);
            clearPosition(&root.position);
            if (setStartPositionFromFen(&root, position.fen) != 0) std::abort();
            job.type = SEARCH_JOB_MATE;
            job.searchState = &root;
            job.mateDepth = position.moves;
            benchmarkState.ResumeTiming();
            // A clock of its own surrounds just the search, so the counters below contain neither
            // set-up time nor the cost of pausing the benchmark's timer.
            const auto start = std::chrono::steady_clock::now();
            runSearchJob(&job);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            nodes += job.totalNodes;
            // A search without a mate line aborts the run, so a fast but wrong search can't pass
            // as a good result.
            if (job.mateMoves.numberOfMoves == 0) std::abort();
            ++searches;
        }
    }
    benchmarkState.counters["nps"] = static_cast<double>(nodes) / seconds;
    // For example, 0.3 seconds over six searches gives 50 ms per mate.
    benchmarkState.counters["ms_per_mate"] = 1000.0 * seconds / static_cast<double>(searches);
    benchmarkState.counters["nodes_per_mate"] = static_cast<double>(nodes) / static_cast<double>(searches);
}
BENCHMARK(searchMates)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
