/*
 * Times move generation and the light make and unmake on one well-known test position. The perft
 * walk combines the staged picker, making, the king test and unmaking, while the other benchmarks
 * measure legal move lists, the picker and the make/unmake pair separately. All of them set up the
 * same static board state through setUpState, which starts the modules first.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_setup.h"
#include "board/attacks.h"
#include "board/fen.h"
#include "board/movegen.h"

namespace {

// Returns the one static state, so a new call overwrites the board that earlier callers hold.
BoardState* setUpState(const char* fen) {
    initializeBenchModules();
    static BoardState state;
    std::memset(&state, 0, sizeof state);
    clearPosition(&state.position);
    if (setStartPositionFromFen(&state, fen) != 0) std::abort();
    return &state;
}

// Counts the legal move sequences of the given length. The depth must be at least 1: the recursion
// ends only where it equals 1.
std::uint64_t perft(BoardState* state, int depth) {
    Position* position = &state->position;
    MoveList list;
    initializeStandardMoveList(&list, position, &state->plyRecords[state->ply], nullptr, NO_MOVE,
                               isActiveKingSafe(position) ? 0 : 1);
    // Stored once per node, before the first move is made; every move of the loop is then made
    // from and taken back to this state.
    storePlyState(state);
    std::uint64_t nodes = 0;
    for (Move move = getNextMove(&list); move != NO_MOVE; move = getNextMove(&list)) {
        // Picked moves are only pseudo-legal. One that makeMoveFast refuses or that leaves the
        // mover's king attacked is not counted, yet it is still unmade below.
        if (makeMoveFast(state, move) == 0 && isPassiveKingSafe(&state->position)) {
            nodes += depth == 1 ? 1 : perft(state, depth - 1);
        }
        unmakeMove(state);
    }
    return nodes;
}

constexpr const char* kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// The search's walk through the staged picker with the light make, counted at the leaves.
void perftKiwipete(benchmark::State& benchmarkState) {
    BoardState* state = setUpState(kiwipete);
    std::uint64_t nodes = 0;
    // Perft of depth 4 from this position is known to be 4085603, a handy check after a change to
    // the walk.
    for (auto _ : benchmarkState) nodes += perft(state, 4);
    benchmarkState.counters["nodes_per_second"] =
        benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(perftKiwipete)->Unit(benchmark::kMillisecond);

void legalMovesKiwipete(benchmark::State& benchmarkState) {
    BoardState* state = setUpState(kiwipete);
    MoveList moves;
    for (auto _ : benchmarkState) {
        getLegalMoves(state, &moves);
        benchmark::DoNotOptimize(moves.numberOfMoves);
    }
}
BENCHMARK(legalMovesKiwipete);

// All pseudo-legal moves of a middlegame position through the main stages.
void pickAllMovesKiwipete(benchmark::State& benchmarkState) {
    BoardState* state = setUpState(kiwipete);
    for (auto _ : benchmarkState) {
        MoveList list;
        // The last argument, 1 for a side in check in perft, can be a constant 0 because White is
        // not in check in this position.
        initializeStandardMoveList(&list, &state->position, &state->plyRecords[0], nullptr, NO_MOVE, 0);
        int count = 0;
        while (getNextMove(&list) != NO_MOVE) ++count;
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(pickAllMovesKiwipete);

void makeUnmakeAllMoves(benchmark::State& benchmarkState) {
    BoardState* state = setUpState(kiwipete);
    MoveList moves;
    getLegalMoves(state, &moves);
    storePlyState(state);
    for (auto _ : benchmarkState) {
        for (int i = 0; i < moves.numberOfMoves; ++i) {
            // The list holds legal moves only, so the return value and the king test of perft are
            // not needed here.
            makeMoveFast(state, moves.moves[i]);
            unmakeMove(state);
        }
        benchmark::DoNotOptimize(state->position.hashValue);
    }
    benchmarkState.SetItemsProcessed(benchmarkState.iterations() * moves.numberOfMoves);
}
BENCHMARK(makeUnmakeAllMoves);

}  // namespace
