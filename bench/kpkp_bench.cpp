/*
 * Times single lookups of king-and-pawn against king-and-pawn values, cycling through 1024
 * placements generated from a fixed seed before the clock starts.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "evaluation/kpkp_bitbase.h"

namespace {

// A fixed stream of placements over the whole table, both sides to move, some pawns missing.
struct Placement {
    Square whiteKing, whitePawn, blackKing, blackPawn;
    Color sideToMove;
};

void kpkpLookup(benchmark::State& state) {
    Placement placements[1024];
    std::uint64_t seed = 0x9e3779b97f4a7c15ULL;
    for (Placement& placement : placements) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        const auto pawn = [](std::uint64_t bits) {
            // Multiples of 7 give no pawn; the rest land on squares 8 to 55, the second to seventh
            // ranks. So 49 means no pawn, while 50 gives 8 + 2 = 10.
            return bits % 7 == 0 ? KPKP_NO_PAWN : static_cast<Square>(8 + bits % 48);
        };
        placement = {static_cast<Square>(seed & 63), pawn(seed >> 6), static_cast<Square>((seed >> 20) & 63),
                     pawn(seed >> 26), static_cast<Color>((seed >> 40) & 1)};
    }
    int i = 0;
    for (auto _ : state) {
        const Placement& p = placements[i++ & 1023];
        benchmark::DoNotOptimize(getKpkpValue(p.whiteKing, p.whitePawn, p.blackKing, p.blackPawn, p.sideToMove));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(kpkpLookup);

}  // namespace
