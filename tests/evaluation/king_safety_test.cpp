#include "evaluation/king_safety.h"

#include <gtest/gtest.h>

#include "evaluation/evaluation_tables.h"
#include "tests/evaluation/evaluation_positions.h"
#include "tests/evaluation/term_trace_support.h"

namespace {

TestCaches& getCaches() {
    static TestCaches caches;
    return caches;
}

// White's king-safety penalty as the positional terms subtract it.
int getWhitePenalty(const Position& position) {
    EvaluationRecord record;
    const TermTrace terms = getCaches().trace(position, &record);
    EXPECT_EQ(getEndgameValue(terms.values[TERM_KING_SAFETY][WHITE]), 0);
    return -getOpeningValue(terms.values[TERM_KING_SAFETY][WHITE]);
}

// Without queens the penalty is the shelter alone.
TEST(KingSafety, ShelterWithoutQueens) {
    const struct {
        const char* fen;
        int penalty;
    } cases[] = {
        // Every file covered by a pawn on the second rank, no storm: a zero sum reads 10.
        {"6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1", 10},
        // g: diagonal 8 + no pawn 55 + no storm 10; f: 30 + 10; h: 30 + 5.
        {"6k1/8/8/8/8/8/8/6K1 w - - 0 1", 148},
        // e1 114, g1 25, b1 148: (114 + min(114, 25, 148)) / 2.
        {"4k3/8/8/8/8/8/5PPP/R3K2R w KQ - 0 1", 69},
        {"4k3/8/8/8/8/8/5PPP/R3K2R w K - 0 1", 69},
        // Queen side only: b1 is worse than e1, so e1 stands.
        {"4k3/8/8/8/8/8/5PPP/R3K2R w Q - 0 1", 114},
        {"4k3/8/8/8/8/8/5PPP/R3K2R w - - 0 1", 114},
        // A black pawn on g3 right in front of g2, the king on its back rank: the full storm 50.
        {"6k1/8/8/8/8/6p1/6P1/6K1 w - - 0 1", (8 + 0 + 50) + (30 + 10) + (30 + 5)},
        // King h2 off its back rank, g3 blocked by g4: the storm 20 is halved; g3 is also the
        // nearest pawn on the king's diagonal.
        {"6k1/8/8/8/6p1/6P1/7K/8 w - - 0 1", (2 + 55 + 10) + (10 + 20 / 2)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getWhitePenalty(getPositionOfFen(c.fen)), c.penalty) << c.fen;
    }
}

TEST(KingSafety, ShelterOfSquaresAndFiles) {
    const Position position = getPositionOfFen("4k3/8/8/8/8/8/5PPP/R3K2R w KQ - 0 1");
    EXPECT_EQ(getPawnShelterValue(&position, E1, WHITE), 114);
    EXPECT_EQ(getPawnShelterValue(&position, G1, WHITE), 25);
    EXPECT_EQ(getPawnShelterValue(&position, B1, WHITE), 148);
    // e1: the king's file with the diagonal term of a centre file (4), d towards the centre, f
    // towards the edge.
    EXPECT_EQ(getPawnShelterFileValue(&position, 4, E1, SHELTER_KING_FILE, WHITE), 4 + 55 + 10);
    EXPECT_EQ(getPawnShelterFileValue(&position, 3, E1, SHELTER_CENTRE_FILE, WHITE), 30 + 10);
    EXPECT_EQ(getPawnShelterFileValue(&position, 5, E1, SHELTER_EDGE_FILE, WHITE), 0 + 5);
    // The black king is the mirror: the same values from its own side.
    const Position flipped = getFlippedPosition(position);
    EXPECT_EQ(getPawnShelterValue(&flipped, E8, BLACK), 114);
    EXPECT_EQ(getPawnShelterValue(&flipped, G8, BLACK), 25);
    EXPECT_EQ(getPawnShelterValue(&flipped, B8, BLACK), 148);
}

// Two positions that differ only in castling rights have different keys, so evaluated in turn
// on one warm cache each keeps its own shelter.
TEST(KingSafety, CastlingRightsAreInTheKey) {
    const Position castling = getPositionOfFen("4k3/8/8/8/8/8/5PPP/R3K2R w KQ - 0 1");
    const Position fixed = getPositionOfFen("4k3/8/8/8/8/8/5PPP/R3K2R w - - 0 1");
    EXPECT_NE(getKingSafetyKey(&castling, WHITE), getKingSafetyKey(&fixed, WHITE));
    EXPECT_EQ(getKingSafetyKey(&castling, BLACK), getKingSafetyKey(&fixed, BLACK));
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(getWhitePenalty(castling), 69);
        EXPECT_EQ(getWhitePenalty(fixed), 114);
    }
}

struct KingSafetyRecord {
    TestCaches caches;
    EvaluationRecord record{};
    KingSafetyRecord() { record.kingSafetyHashTable = caches.kingSafety.get(); }
};

TEST(KingSafety, CacheHitsOnlyItsOwnKey) {
    KingSafetyRecord fixture;
    const Position position = getPositionOfFen("6k1/8/8/8/8/8/8/6K1 w - - 0 1");
    const std::uint64_t key = getKingSafetyKey(&position, WHITE);
    ASSERT_NE(key, 0u);
    KingSafetyHashEntry& entry = fixture.caches.kingSafety[getKingSafetyHashIndex(key)];
    EXPECT_EQ(evaluateKingSafety(&position, &fixture.record, WHITE), 148);
    EXPECT_EQ(entry.key, key);
    EXPECT_EQ(entry.value, 148);
    // A hit returns what the slot holds.
    entry.value = 7;
    EXPECT_EQ(evaluateKingSafety(&position, &fixture.record, WHITE), 7);
    // Another key in the slot is a miss that recomputes and overwrites.
    entry.key ^= Bitboard{1} << 40;
    EXPECT_EQ(evaluateKingSafety(&position, &fixture.record, WHITE), 148);
    EXPECT_EQ(entry.key, key);
    EXPECT_EQ(getKingSafetyHashIndex(key), static_cast<int>(key & 0x7ffff));
}

// The attack half, on counters set by hand: the index runs through the curve, read at 99 at most.
TEST(KingSafety, AttackIndexThroughTheCurve) {
    KingSafetyRecord fixture;
    EvaluationRecord& record = fixture.record;
    const Position position = getPositionOfFen("6k1/5ppp/8/8/8/8/5PPP/1q4K1 w - - 0 1");
    const int shelter = 10;
    record.kingSafetyActive[WHITE] = 1;
    record.kingAttackUnits[BLACK] = 3 * (5 + 65536);
    record.kingAttackSquares[BLACK] = 40;
    for (Color color : {WHITE, BLACK}) {
        record.attackedBy[color] = record.queenAttacks[color] = record.rookAttacks[color] = 0;
        record.bishopAttacks[color] = record.knightAttacks[color] = 0;
    }
    // 3 x 40 alone is above 99.
    EXPECT_EQ(evaluateKingSafety(&position, &record, WHITE), shelter + 500);
    // Fewer than two attackers, no attacked square or an inactive king safety: the shelter alone.
    record.kingAttackUnits[BLACK] = 5 + 65536;
    EXPECT_EQ(evaluateKingSafety(&position, &record, WHITE), shelter);
    record.kingAttackUnits[BLACK] = 3 * (5 + 65536);
    record.kingAttackSquares[BLACK] = 0;
    EXPECT_EQ(evaluateKingSafety(&position, &record, WHITE), shelter);
    record.kingAttackSquares[BLACK] = 40;
    record.kingSafetyActive[WHITE] = 0;
    EXPECT_EQ(evaluateKingSafety(&position, &record, WHITE), shelter);
    // Two attackers of weight 5: 3 x (no square + 2) + shelter 10 / 16 + shelterWeight[g1] 0 x ...
    // + (10 x 2) / 2 = 16.
    record.kingSafetyActive[WHITE] = 1;
    record.kingAttackUnits[BLACK] = 2 * (5 + 65536);
    record.kingAttackSquares[BLACK] = 2;
    EXPECT_EQ(evaluateKingSafety(&position, &record, WHITE), shelter + kingAttackCurve[16]);
}

}  // namespace
