/*
 * Times the generation of the whole material table and, separately, the material terms worked out
 * for single positions. The first benchmark fills a table of its own and never touches the
 * engine's; the second starts the engine's modules and reads its boards before the timed loop.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "bench/bench_setup.h"
#include "board/fen.h"
#include "evaluation/material.h"

namespace {

// The whole table from the rules, as the build generates it (start-up no longer pays this).
void materialTableBuild(benchmark::State& state) {
    static MaterialEntry table[MATERIAL_TABLE_SIZE];
    for (auto _ : state) {
        initializeMaterialTable(table, 0, 0, 0);
        // Makes the compiler treat the table as read. Nothing here uses its entries, so the writes
        // could otherwise be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * MATERIAL_TABLE_SIZE);
}
BENCHMARK(materialTableBuild)->Unit(benchmark::kMillisecond);

const char* const positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "7r/4k3/4P3/4K3/8/8/8/R7 w - - 0 1",
    "k7/8/8/8/8/P7/P7/2K5 w - - 0 1",
    "q7/8/8/8/4P3/3K4/7k/Q7 w - - 0 1",
    "4k3/8/8/3P4/4P3/8/8/2B1Kb2 w - - 0 1",
    "7k/8/8/p7/8/8/8/1NN1K3 w - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
};

// What the evaluation asks of this module per call: the imbalance and the scale.
void materialTerms(benchmark::State& state) {
    initializeBenchModules();
    constexpr int count = sizeof positions / sizeof positions[0];
    static Position boards[count];
    for (int i = 0; i < count; ++i) {
        clearPosition(&boards[i]);
        if (readFen(positions[i], &boards[i]) != 0) std::abort();
        initializePosition(&boards[i]);
    }
    int i = 0;
    for (auto _ : state) {
        // Cycles through the eight boards, so the figure is an average over openings and endings.
        const Position* position = &boards[i++ % count];
        // The scale takes the sum as an argument, so the imbalance must be computed first, and
        // passing on the scale alone keeps both calls alive.
        const PackedValue sum = position->balance + getMaterialImbalance(position);
        benchmark::DoNotOptimize(getMaterialScale(position, sum));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(materialTerms);

}  // namespace
