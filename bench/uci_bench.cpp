#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/bench_setup.h"
#include "frontend/uci.h"

namespace {

// A "position" command of the given number of plies: the knights go out and back.
std::string positionCommand(int plies) {
    static const char* const cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::string command = "position startpos moves";
    for (int ply = 0; ply < plies; ++ply) command += std::string(" ") + cycle[ply % 4];
    return command;
}

// Every node keeps its position, so appending a move costs the same however long the game is:
// twice the plies should cost about twice the time.
void BM_PositionCommand(benchmark::State& state) {
    initializeBenchModules();
    const int plies = static_cast<int>(state.range(0));
    const std::string command = positionCommand(plies);
    std::string line;
    for (auto _ : state) {
        line = command;
        processUciLine(line.data());
    }
    if (previousMoveCount != plies) std::abort();
    state.SetItemsProcessed(state.iterations() * plies);
}
BENCHMARK(BM_PositionCommand)->Arg(200)->Arg(400);

}  // namespace
