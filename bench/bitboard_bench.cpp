/*
 * Times the bitboard primitives: queen attack lookups, popping and counting squares, and the build
 * of the tables behind them. The first three benchmarks fill 256 inputs from a fixed seed before
 * timing and then cycle through them, so every run works on the same data. The tables are built
 * once during static initialization, since the lookups need them before any benchmark body runs.
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "board/bitboard.h"

namespace {

struct Tables {
    Tables() { initializeModuleBitboard(); }
};
const Tables tables;

// A fixed pseudo-random stream of sparse occupancies, as in play.
Bitboard nextOccupancy(std::uint64_t* state) {
    *state ^= *state << 13;
    *state ^= *state >> 7;
    *state ^= *state << 17;
    // A bit survives only if it is set in all three copies, about one time in eight. The shift by
    // 9 clears the top nine bits, so a set holds about 55 / 8, or 7, squares. The seed must not be
    // zero, because the shifts and xors would then yield zero forever.
    return *state & (*state >> 3) & (*state >> 9);
}

void magicQueenAttacks(benchmark::State& state) {
    std::uint64_t seed = 0x9e3779b97f4a7c15ULL;
    Bitboard occupancies[256];
    for (Bitboard& occupancy : occupancies) occupancy = nextOccupancy(&seed);
    int i = 0;
    for (auto _ : state) {
        const Bitboard occupancy = occupancies[i++ & 255];
        Bitboard sum = 0;
        for (int square = 0; square < 64; ++square) sum ^= getMagicQueenMoves(square, occupancy);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(magicQueenAttacks);

void popAllSquares(benchmark::State& state) {
    std::uint64_t seed = 0x2545f4914f6cdd1dULL;
    Bitboard sets[256];
    // Joining two draws sets a bit with chance 1 - (7/8)^2, about 0.23, or some 13 squares per
    // set.
    for (Bitboard& set : sets) set = nextOccupancy(&seed) | nextOccupancy(&seed);
    int i = 0;
    std::int64_t squares = 0;
    for (auto _ : state) {
        Bitboard set = sets[i++ & 255];
        int sum = 0;
        // The pop empties a local copy, so the stored sets stay intact for the next round; a
        // negative square ends the loop.
        for (int square = popHighestSquare(&set); square >= 0; square = popHighestSquare(&set))
            sum += square, ++squares;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(squares);
}
BENCHMARK(popAllSquares);

void countSquares(benchmark::State& state) {
    std::uint64_t seed = 0x1234567ULL;
    Bitboard sets[256];
    for (Bitboard& set : sets) set = nextOccupancy(&seed);
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(getNumberOfSetSquares(sets[i++ & 255]));
}
BENCHMARK(countSquares);

// The whole start-up table build: every bitboard table.
void buildStartupTables(benchmark::State& state) {
    for (auto _ : state) {
        buildBitboardTables();
        benchmark::DoNotOptimize(squareLists[3][0xffff].count);
    }
}
BENCHMARK(buildStartupTables)->Unit(benchmark::kMillisecond);

}  // namespace
