/*
 * Times the evaluation over a fixed set of positions under three cache states, and the piece terms
 * on their own. The three evaluation benchmarks share one set of positions and caches, built on
 * first use, and each brings the caches into the state it needs before or during its loop. The
 * piece benchmark uses only the positions of that set: it prepares its own evaluation records
 * before timing and then calls evaluatePieces directly.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "bench/bench_setup.h"
#include "board/fen.h"
#include "evaluation/evaluation.h"
#include "evaluation/king_safety.h"
#include "evaluation/pawn_structure.h"
#include "evaluation/pieces.h"

namespace {

// Openings, middlegames, endgames and king-and-pawn endings.
const char* const positionFens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "2rq1rk1/pb2bppp/1pn1pn2/2pp4/3P4/1PNBPN2/PB3PPP/2RQ1RK1 w - - 0 11",
    "r2q1rk1/1b1nbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 1 11",
    "3r1rk1/p4ppp/1qp1bn2/4p3/4P3/1PN1BQ2/P1P2PPP/3R1RK1 w - - 2 18",
    "r1b2rk1/2q1bppp/p1nppn2/1p6/3NPP2/P1N1B3/1PP1B1PP/R2Q1RK1 w - - 1 12",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/5pk1/6p1/8/3P4/6P1/5PK1/8 w - - 0 1",
    "2r3k1/1q3ppp/8/8/8/8/1Q3PPP/2R3K1 b - - 0 1",
    "8/1b3k2/8/4p3/4P3/8/2B2K2/8 w - - 0 1",
    "7r/4k3/4P3/4K3/8/8/8/R7 w - - 0 1",
    "8/8/3k4/8/8/3K4/3B4/3N4 w - - 0 1",
    "q7/8/8/8/4P3/3K4/7k/Q7 w - - 0 1",
    "8/8/8/8/2b5/8/2k1P3/4K3 w - - 0 1",
    "8/3k4/8/3K4/3P4/8/8/8 w - - 0 1",
    "8/3k4/8/3K4/3P4/8/8/8 b - - 0 1",
    "k7/8/8/8/8/8/P7/K7 w - - 0 1",
    "7k/8/8/8/8/8/7p/K7 w - - 0 1",
    "8/8/4k3/8/3pP3/8/8/4K3 b - e3 0 1",
    "8/8/8/2k5/8/2P5/2K5/8 b - - 0 1",
    "4k3/8/8/3pp3/8/8/3PP3/4K3 w - - 0 1",
    "8/8/4k3/8/8/3K4/8/8 w - - 0 1",
};
// Taken from the array, so a new FEN enlarges the set, the prepared records and the second
// argument of pieceTerms by itself.
constexpr int positionCount = sizeof positionFens / sizeof positionFens[0];

// Holds the positions and both caches for all evaluation benchmarks. What one benchmark leaves in
// the caches is still there for the next, so each must clear whatever it relies on being empty.
struct BenchSet {
    Position positions[positionCount];
    std::unique_ptr<PawnHashTable> pawns = std::make_unique<PawnHashTable>();
    std::unique_ptr<KingSafetyHashEntry[]> kingSafety =
        std::make_unique<KingSafetyHashEntry[]>(KING_SAFETY_HASH_TABLE_SIZE);
};

BenchSet& getBenchSet() {
    // Runs on the first call only. The set is never deleted, so the returned reference stays valid
    // until the program ends.
    static BenchSet* set = [] {
        initializeBenchModules();
        auto* benchSet = new BenchSet;
        for (int i = 0; i < positionCount; ++i) {
            clearPosition(&benchSet->positions[i]);
            // A FEN that can't be read aborts the run, since a skipped one would leave an unset
            // position in the set.
            if (readFen(positionFens[i], &benchSet->positions[i]) != 0) std::abort();
            initializePosition(&benchSet->positions[i]);
        }
        return benchSet;
    }();
    return *set;
}

// Every call finds its pawn structure and both shelters in the caches.
void evaluationWarmPawnCache(benchmark::State& state) {
    BenchSet& set = getBenchSet();
    clearPawnHashTable(set.pawns->data());
    clearKingSafetyHashTable(set.kingSafety.get());
    EvaluationRecord record;
    // One untimed pass over all positions fills both caches after the clearing; without it the
    // first round of the timed loop would measure misses.
    for (const Position& position : set.positions) {
        getEvaluation(&position, &record, set.pawns->data(), set.kingSafety.get());
    }
    int i = 0;
    for (auto _ : state) {
        const Position& position = set.positions[i];
        // Wraps by comparison instead of a division, which would add to the timed cost: with 28
        // positions, index 27 is followed by 0.
        i = i + 1 == positionCount ? 0 : i + 1;
        benchmark::DoNotOptimize(getEvaluation(&position, &record, set.pawns->data(), set.kingSafety.get()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(evaluationWarmPawnCache);

// Every call misses: its entry is emptied first, so the pawn structure is computed each time.
void evaluationColdPawnCache(benchmark::State& state) {
    BenchSet& set = getBenchSet();
    // The king-safety cache is left as earlier calls filled it, so this benchmark differs from
    // evaluationColdCaches in what its shelters cost.
    clearPawnHashTable(set.pawns->data());
    EvaluationRecord record;
    int i = 0;
    for (auto _ : state) {
        const Position& position = set.positions[i];
        i = i + 1 == positionCount ? 0 : i + 1;
        (*set.pawns)[getPawnHashIndex(position.pawnHashValue)].key = 0;
        benchmark::DoNotOptimize(getEvaluation(&position, &record, set.pawns->data(), set.kingSafety.get()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(evaluationColdPawnCache);

// Every call misses both caches: the pawn structure and both shelters are computed each time.
void evaluationColdCaches(benchmark::State& state) {
    BenchSet& set = getBenchSet();
    clearPawnHashTable(set.pawns->data());
    clearKingSafetyHashTable(set.kingSafety.get());
    EvaluationRecord record;
    int i = 0;
    for (auto _ : state) {
        const Position& position = set.positions[i];
        i = i + 1 == positionCount ? 0 : i + 1;
        (*set.pawns)[getPawnHashIndex(position.pawnHashValue)].key = 0;
        // Each colour's shelter has its own key and entry, so both are emptied. This work lies
        // inside the timed loop and is part of the reported time.
        for (Color color = WHITE; color <= BLACK; ++color) {
            set.kingSafety[getKingSafetyHashIndex(getKingSafetyKey(&position, color))].key = 0;
        }
        benchmark::DoNotOptimize(getEvaluation(&position, &record, set.pawns->data(), set.kingSafety.get()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(evaluationColdCaches);

// The piece terms alone, on records prepared as the evaluation prepares them; each call starts
// from zeroed attack sets and counters, as in the evaluation. The argument is the number of
// positions taken from the start of the set: the first eleven are openings and middlegames.
void pieceTerms(benchmark::State& state) {
    BenchSet& set = getBenchSet();
    // Static, so the records outlive a call. The library may call this function several times
    // while it settles the number of iterations, which is why each record is reset before it is
    // prepared again.
    static EvaluationRecord prepared[positionCount];
    for (int i = 0; i < positionCount; ++i) {
        const Position& position = set.positions[i];
        EvaluationRecord& record = prepared[i];
        record = EvaluationRecord{};
        // Must come before the colour loop, which reads the pawn attacks of both sides from the
        // record.
        evaluatePawnStructure(&position, &record);
        for (Color color = WHITE; color <= BLACK; ++color) {
            const Color them = getOpponent(color);
            // Squares that are neither attacked by enemy pawns nor occupied by the side's own
            // pieces.
            record.mobilityArea[color] = ~(record.pawnAttacks[them] | position.piecesOfColor[color]);
            // The side's own pieces that none of its pawns defends.
            record.pawnlessPieces[color] = position.piecesOfColor[color] & ~record.pawnAttacks[color];
            // Holds only if the opponent has a queen and also more than two non-pawns; either
            // condition alone is not enough.
            record.kingSafetyActive[color] = getNumberOfNonPawns(&position, them) > 2 && hasQueen(&position, them);
            const Bitboard king = getKingMoves(position.kingSquare[color]);
            // The king's moves joined with the same set shifted by one rank, in opposite
            // directions for the two colours. A king on its edge rank, away from the corners, has
            // five moves; the shift towards the centre adds three new squares, which makes eight.
            record.kingZone[color] = king | (color == WHITE ? king << 8 : king >> 8);
        }
    }
    // Indexes both the prepared records and the positions, so an argument must lie between 1 and
    // positionCount.
    const int count = static_cast<int>(state.range(0));
    int i = 0;
    for (auto _ : state) {
        EvaluationRecord& record = prepared[i];
        // The records are reused round after round, so the results of the previous call are wiped
        // here. The fields prepared above, such as the mobility area and the king zone, are kept.
        for (Color color = WHITE; color <= BLACK; ++color) {
            record.knightAttacks[color] = record.bishopAttacks[color] = 0;
            record.rookAttacks[color] = record.queenAttacks[color] = 0;
            record.kingAttackUnits[color] = record.kingAttackSquares[color] = 0;
            record.threatCount[color] = record.invaderCount[color] = 0;
        }
        evaluatePieces(&set.positions[i], &record);
        benchmark::DoNotOptimize(record.positionalSum);
        i = i + 1 == count ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
// The 11 depends on the order of positionFens: a position inserted among the first eleven pushes
// one of them out of the smaller run.
BENCHMARK(pieceTerms)->Arg(11)->Arg(positionCount);

}  // namespace
