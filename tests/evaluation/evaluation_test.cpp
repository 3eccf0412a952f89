#include "evaluation/evaluation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/io.h"
#include "board/settings.h"
#include "evaluation/king_safety.h"
#include "evaluation/kpkp_bitbase.h"
#include "evaluation/material.h"
#include "evaluation/pawn_structure.h"
#include "tests/evaluation/evaluation_positions.h"
#include "tests/evaluation/term_trace_support.h"
#include "tests/support.h"

namespace {

// One thread's caches, on the heap: the two tables take several megabytes.
struct Caches {
    std::unique_ptr<PawnHashTable> pawns = std::make_unique<PawnHashTable>();
    // make_unique value-initialises the array, so the entries have a defined start state; the
    // constructor needs to clear only the pawn table.
    std::unique_ptr<KingSafetyHashEntry[]> kingSafety =
        std::make_unique<KingSafetyHashEntry[]>(KING_SAFETY_HASH_TABLE_SIZE);
    Caches() { clearPawnHashTable(pawns->data()); }
    int evaluate(const Position& position, EvaluationRecord* record) {
        return getEvaluation(&position, record, pawns->data(), kingSafety.get());
    }
    // For callers that need only the number; the record is scratch space and is discarded.
    int evaluate(const Position& position) {
        EvaluationRecord record;
        return evaluate(position, &record);
    }
};

Caches& getSharedCaches() {
    // Built at the first call and kept until the program ends, so entries left by one test are
    // still there in the next. Expected values must not depend on the cache being empty.
    static Caches caches;
    return caches;
}

// The positions of the term tables of the piece, king-safety and positional tests.
const char* const termTablePositions[] = {
    "6k1/8/8/8/8/8/P7/RN4K1 w - - 0 1",
    "6k1/8/8/8/8/8/P7/RK6 w - - 0 1",
    "6k1/2r1r3/5q2/3N4/8/8/8/6K1 w - - 0 1",
    "6k1/8/4p3/3N4/8/8/8/6K1 w - - 0 1",
    "1B4k1/B1p5/1p6/8/8/8/8/6K1 w - - 0 1",
    "6k1/B7/1p5B/6p1/8/3N4/3P4/2B3K1 w - - 0 1",
    "3k4/8/8/3n4/8/8/8/3QK3 w - - 0 1",
    "3k4/8/8/3b4/8/8/8/3QK3 w - - 0 1",
    "3k4/8/8/3r4/8/8/8/3QK3 w - - 0 1",
    "R7/P5k1/8/8/8/8/r7/6K1 w - - 0 1",
    "R7/P5k1/8/8/4N3/8/r7/6K1 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1",
    "6k1/8/8/8/8/8/8/6K1 w - - 0 1",
    "4k3/8/8/8/8/8/5PPP/R3K2R w KQ - 0 1",
    "4k3/8/8/8/8/8/5PPP/R3K2R w - - 0 1",
    "8/8/4P3/8/8/8/8/k6K w - - 0 1",
    "4k3/8/4P3/8/8/8/8/7K w - - 0 1",
    "7k/8/8/8/8/8/8/3QK3 w - - 0 1",
    "7k/8/8/8/8/8/8/R3K3 w - - 0 1",
    "k7/8/8/8/8/8/8/4KBN1 w - - 0 1",
    "7k/8/8/8/8/8/8/4KBN1 w - - 0 1",
    "7k/8/8/8/8/8/8/2B1K1N1 w - - 0 1",
    "8/8/RNBQKBNR/PPPPPPPP/8/8/8/k7 w - - 0 1",
    "8/8/RNBQKBNR/PPPPPPPP/8/8/8/k7 b - - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    // Legal but extreme material: nine queens, ten knights, three bishops on light squares
    // with four rooks; every table index must stay in range.
    "QQQQQQQQ/Q7/8/8/8/8/8/K6k b - - 0 1",
    "NNNNNNNN/NN6/8/8/8/8/8/K6k w - - 0 1",
    "B1B1B3/8/8/8/7k/8/8/RRRRK3 w - - 0 1",
    "rrrrkbbb/qqqqqqqq/8/8/8/8/QQQQQQQQ/RRRRKBBB w - - 0 1",
};

Square getOnlyPawn(const Position& position, Color color) {
    const Bitboard pawns = position.piecesOfType[PAWN | color];
    // A colour without pawns needs the marker, because countr_zero of 0 would return 64, which is
    // no square. With several pawns the lowest square wins, so a2 is found before b2.
    return pawns == 0 ? KPKP_NO_PAWN : std::countr_zero(pawns);
}

int getTableEntry(const Position& position) {
    return getKpkpValue(position.kingSquare[WHITE], getOnlyPawn(position, WHITE), position.kingSquare[BLACK],
                        getOnlyPawn(position, BLACK), position.activeColor);
}

TEST(Evaluation, KingAndPawnTablePositions) {
    constexpr int ORDINARY = 99;
    const struct {
        const char* fen;
        int tableEntry;
        int value;  // exact, or ORDINARY with the sign of favoured below
        int sign;
    } cases[] = {
        {"8/3k4/8/3K4/3P4/8/8/8 w - - 0 1", 0, 0, 0},
        {"8/3k4/8/3K4/3P4/8/8/8 b - - 0 1", 2, ORDINARY, -1},
        {"k7/8/8/8/8/8/P7/K7 w - - 0 1", 0, 0, 0},
        {"k7/8/8/8/8/8/P7/K7 b - - 0 1", 0, 0, 0},
        {"7k/8/8/8/8/8/7p/K7 w - - 0 1", 2, ORDINARY, -1},
        {"7k/8/8/8/8/8/7p/K7 b - - 0 1", 1, ORDINARY, 1},
        // Bare kings hold 1 in the table and reach 0 through the material scales.
        {"8/8/4k3/8/8/3K4/8/8 w - - 0 1", 1, 0, 0},
        {"8/8/4k3/8/8/3K4/8/8 b - - 0 1", 1, 0, 0},
    };
    for (const auto& c : cases) {
        const Position position = getPositionOfFen(c.fen);
        ASSERT_TRUE(isKpkpPosition(&position)) << c.fen;
        EXPECT_EQ(getTableEntry(position), c.tableEntry) << c.fen;
        EvaluationRecord record;
        const int value = getSharedCaches().evaluate(position, &record);
        if (c.value != ORDINARY) {
            EXPECT_EQ(value, c.value) << c.fen;
        } else {
            EXPECT_EQ(value > 0 ? 1 : value < 0 ? -1 : 0, c.sign) << c.fen << ": " << value;
        }
        // A drawn entry returns before the positional terms; otherwise the margins hold at least
        // the kings' shelters, which are never 0.
        for (Color color : {WHITE, BLACK}) {
            if (c.tableEntry == 0) {
                EXPECT_EQ(record.kingSafetyMargin[color], 0) << c.fen;
            } else {
                EXPECT_GT(record.kingSafetyMargin[color], 0) << c.fen;
            }
        }
    }
}

TEST(Evaluation, KingAndPawnEndingWithEnPassantSquareTakesTheOrdinaryEvaluation) {
    // The table is looked up by two king squares, two pawn squares and the side to move, so it
    // cannot express the capture d4xe3 en passant. The pawn's double step must therefore keep the
    // position out of the table.
    const Position withSquare = getPositionOfFen("8/8/4k3/8/3pP3/8/8/4K3 b - e3 0 1");
    ASSERT_EQ(withSquare.enPassantSquare, E3);
    Position without = withSquare;
    without.enPassantSquare = NO_SQUARE;
    // The derived fields are computed again because the position was changed by hand.
    initializePosition(&without);
    EXPECT_FALSE(isKpkpPosition(&withSquare));
    ASSERT_TRUE(isKpkpPosition(&without));
    ASSERT_EQ(getTableEntry(without), 0);
    EXPECT_EQ(getSharedCaches().evaluate(without), 0);
    EvaluationRecord record;
    const int value = getSharedCaches().evaluate(withSquare, &record);
    EXPECT_NE(value, 0);
    // getFinalValue works from the record that the evaluation has just filled, so it has to be
    // called after it.
    EXPECT_EQ(value, getFinalValue(&withSquare, &record));
}

TEST(Evaluation, PositionsOutsideTheTable) {
    // Covered are positions with kings and at most one pawn per colour. Two pawns of one colour or
    // a single piece rule it out.
    const struct {
        const char* fen;
        bool covered;
    } cases[] = {
        {"8/3k4/8/3K4/3P4/8/8/8 w - - 0 1", true},    {"8/3k4/3p4/3K4/3P4/8/8/8 w - - 0 1", true},
        {"8/3k4/8/3K4/3P4/3P4/8/8 w - - 0 1", false}, {"8/3k4/3pp3/3K4/8/8/8/8 w - - 0 1", false},
        {"8/3k4/8/3K4/3P4/8/8/7N w - - 0 1", false},  {"8/3k4/8/3K4/8/8/8/7b w - - 0 1", false},
        {"7q/3k4/8/3K4/3P4/8/8/8 b - - 0 1", false},  {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", false},
    };
    for (const auto& c : cases) {
        const Position position = getPositionOfFen(c.fen);
        EXPECT_EQ(isKpkpPosition(&position), c.covered) << c.fen;
    }
    // Two pawns against a king in front of them: a lookup of the a-pawn alone would say draw.
    const Position twoPawns = getPositionOfFen("k7/8/8/8/8/8/PP6/K7 w - - 0 1");
    Position onePawn = twoPawns;
    onePawn.board[B2] = NO_PIECE;
    // Brings the piece sets in line with the edited board before the lookup reads them.
    initializePosition(&onePawn);
    ASSERT_EQ(getTableEntry(onePawn), 0);
    EvaluationRecord record;
    const int value = getSharedCaches().evaluate(twoPawns, &record);
    EXPECT_NE(value, 0);
    EXPECT_EQ(value, getFinalValue(&twoPawns, &record));
}

// Start position minus a knight: phase 11, and more than four men besides pawns on each side, so
// the scale is 16 whichever side is favoured and a product is 16 x (11 x endgame + 245 x opening).
TEST(Evaluation, BlendTruncatesTowardZero) {
    const Position position = getPositionOfFen("r1bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    ASSERT_EQ(position.phase, 11);
    // The weights 11 and 245 add up to 256, and 256 x 16 gives the divisor 4096. For (-5, 88) the
    // product is 16 x (968 - 1225) = -4112, just beyond one whole unit; division gives -1, while
    // rounding down would give -2 and break the symmetry between the colours.
    const struct {
        int opening, endgame, result;
    } cases[] = {
        {3, -90, 0},   // product -4080
        {-3, 90, 0},   // product 4080
        {-1, -1, -1},  // product -4096
        {1, 1, 1},     // product 4096
        {-5, 88, -1},  // product -4112: a shift would give -2
        {5, -88, 1},   // product 4112
        {0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(interpolateValue(packValues(c.opening, c.endgame), &position), c.result)
            << c.opening << ", " << c.endgame;
    }
}

// Rook against bishop: the rook side keeps 2 sixteenths, the bishop side none; phase 224.
TEST(Evaluation, BlendTakesTheScaleOfTheFavouredColour) {
    const Position position = getPositionOfFen("8/8/4k3/8/8/8/8/R3K2b w - - 0 1");
    // The numbers below hold only for this phase, so a different one ends the test here instead of
    // producing misleading failures.
    ASSERT_EQ(position.phase, 224);
    const int whiteScale = getMaterialScale(&position, 1), blackScale = getMaterialScale(&position, -1);
    ASSERT_EQ(whiteScale, 2);
    ASSERT_EQ(blackScale, 0);
    for (int opening = -3; opening <= 3; ++opening) {
        for (int endgame = -3; endgame <= 3; ++endgame) {
            // The endgame half decides who is favoured, and the opening half only when the endgame
            // half is zero. With both zero White's scale is taken.
            const bool black = endgame < 0 || (endgame == 0 && opening < 0);
            EXPECT_EQ(getMaterialScale(&position, packValues(opening, endgame)), black ? blackScale : whiteScale)
                << opening << ", " << endgame;
        }
    }
    EXPECT_EQ(getMaterialScale(&position, packValues(-5, 0)), blackScale);
    // Opening weight 32: with scale 0 the opening half keeps 4 sixteenths, with scale 2 five.
    EXPECT_EQ(interpolateValue(packValues(-1000, 0), &position), -1000 * 32 * 4 / 4096);
    EXPECT_EQ(interpolateValue(packValues(1000, 0), &position), 1000 * 32 * 5 / 4096);
    // -128000 / 4096 is -31.25 and 160000 / 4096 is 39.06, both cut toward zero.
    EXPECT_EQ(interpolateValue(packValues(-1000, 0), &position), -31);
    EXPECT_EQ(interpolateValue(packValues(1000, 0), &position), 39);
    EXPECT_EQ(interpolateValue(packValues(0, 0), &position), 0);
}

// Values worked out by hand from the tables:
//  start position: every positional term cancels; tempo (20, 10) at phase 0, for either side to move;
//  king, rook a1 and isolated pawn d4 against a king: balance (524, 561) + (110, 109), rooks by
//  pawns +(44, 12), tempo, phase 235, scale 16; the pawn on the open file costs (21, 16). The
//  positional terms add (58, 94): rook mobility 10 squares (10, 43) and open file (20, 20);
//  shelters e1 134 against e8 144 (+10 opening, the d-pawn storms the black king's d-file);
//  the passer d4 (r = 3, w = 2, f = 118): e = 50 + 6 x 2 x 3 - 4 x 2 x 4 + 6 x 2 (d7, d8 contested)
//  + 2 = 68, so (18, 31). Total (735, 770): 767.
TEST(Evaluation, HandComputedValues) {
    const struct {
        const char* fen;
        int basic, evaluation;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 20, 20},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 20, 20},
        {"4k3/8/8/8/3P4/8/8/R3K3 w - - 0 1", 692, 767},
        {"r3k3/8/8/3p4/8/8/8/4K3 b - - 0 1", 692, 767},
    };
    for (const auto& c : cases) {
        const Position position = getPositionOfFen(c.fen);
        EXPECT_EQ(getBasicValue(&position), c.basic) << c.fen;
        EXPECT_EQ(getSharedCaches().evaluate(position), c.evaluation) << c.fen;
    }
}

TEST(Evaluation, BonusMalusAndFavour) {
    EvaluationRecord record;
    // The helpers add to the sum, and a fresh record has no defined content.
    record.positionalSum = 0;
    addEvaluationBonus(&record, WHITE, packValues(3, 5));
    addEvaluationBonus(&record, BLACK, packValues(1, -2));
    addEvaluationMalus(&record, WHITE, packValues(10, 1));
    addEvaluationMalus(&record, BLACK, packValues(4, 4));
    // The sum is kept from White's view: a bonus for Black and a malus for White subtract, the
    // other two add. Black's endgame bonus of -2 therefore raises the sum by 2.
    EXPECT_EQ(getOpeningValue(record.positionalSum), 3 - 1 - 10 + 4);
    EXPECT_EQ(getEndgameValue(record.positionalSum), 5 + 2 - 1 + 4);

    const Position white = getPositionOfFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    const Position black = getPositionOfFen("4k3/8/8/8/8/8/8/4K3 b - - 0 1");
    // The score argument is also from White's view, so the sign that favours the opponent depends
    // on the side to move; zero favours neither.
    EXPECT_TRUE(favorsOpponent(&white, -1));
    EXPECT_FALSE(favorsOpponent(&white, 0));
    EXPECT_FALSE(favorsOpponent(&white, 1));
    EXPECT_TRUE(favorsOpponent(&black, 1));
    EXPECT_FALSE(favorsOpponent(&black, 0));
    EXPECT_FALSE(favorsOpponent(&black, -1));
}

TEST(Evaluation, DumpPackedValueWritesBothHalves) {
    initializeModuleIo();
    dumpPackedValue(packValues(3, -9));
    // A large negative opening half beside a zero endgame half shows that reading one half does
    // not disturb the other.
    dumpPackedValue(packValues(-32768, 0));
    std::ifstream file(logFileName);
    std::stringstream content;
    content << file.rdbuf();
    // The whole file is compared, so nothing else may have been logged before these two calls.
    EXPECT_EQ(content.str(), "op=3 eg=-9\nop=-32768 eg=0\n");
}

// Hits and misses seen directly: a marked entry is read only under its own non-zero key.
TEST(PawnCache, HitNeedsTheSameNonZeroKey) {
    Caches caches;
    const Position position = getPositionOfFen("4k3/pp6/8/8/3P4/8/5PP1/4K3 w - - 0 1");
    EvaluationRecord record;
    caches.evaluate(position, &record);
    PawnHashEntry& entry = (*caches.pawns)[getPawnHashIndex(position.pawnHashValue)];
    ASSERT_EQ(entry.key, position.pawnHashValue);
    const PackedValue computed = entry.structureValue;
    // The positional terms come on top of the structure value; they do not read it.
    const PackedValue terms = record.positionalSum - computed;
    entry.structureValue = packValues(123, -45);
    caches.evaluate(position, &record);
    EXPECT_EQ(record.positionalSum, packValues(123, -45) + terms);
    entry.passedPawns[WHITE] = Bitboard{0x42} << 24;
    caches.evaluate(position, &record);
    EXPECT_EQ(record.passedPawns[WHITE], Bitboard{0x42} << 24);
    // Another key at the index is a miss that recomputes and overwrites.
    entry.key ^= Bitboard{1} << 40;
    caches.evaluate(position, &record);
    EXPECT_EQ(record.positionalSum, computed + terms);
    EXPECT_EQ(entry.key, position.pawnHashValue);
    EXPECT_EQ(entry.passedPawns[WHITE], record.passedPawns[WHITE]);

    // A pawnless position never reads the entry at index 0, whatever it holds.
    const Position pawnless = getPositionOfFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    ASSERT_EQ(pawnless.pawnHashValue, 0u);
    PawnHashEntry& empty = (*caches.pawns)[0];
    empty.key = 0;
    empty.structureValue = 0;
    caches.evaluate(pawnless, &record);
    const PackedValue pawnlessSum = record.positionalSum;
    empty.key = 0;
    empty.structureValue = packValues(77, 77);
    caches.evaluate(pawnless, &record);
    EXPECT_EQ(record.positionalSum, pawnlessSum);
}

void expectSameCachedFields(const EvaluationRecord& a, const EvaluationRecord& b) {
    for (Color color : {WHITE, BLACK}) {
        EXPECT_EQ(a.pawnAttacks[color], b.pawnAttacks[color]);
        EXPECT_EQ(a.passedPawns[color], b.passedPawns[color]);
        EXPECT_EQ(a.hasPassedPawns[color], b.hasPassedPawns[color]);
        EXPECT_EQ(a.holes[color], b.holes[color]);
        EXPECT_EQ(a.potentialPawnAttacks[color], b.potentialPawnAttacks[color]);
        EXPECT_EQ(a.lightSquarePawnWeight[color], b.lightSquarePawnWeight[color]);
        EXPECT_EQ(a.darkSquarePawnWeight[color], b.darkSquarePawnWeight[color]);
    }
    EXPECT_EQ(a.positionalSum, b.positionalSum);
    EXPECT_EQ(a.kingSafetyMargin[WHITE], b.kingSafetyMargin[WHITE]);
    EXPECT_EQ(a.kingSafetyMargin[BLACK], b.kingSafetyMargin[BLACK]);
}

// Two pawn structures with the same cache index and different keys.
std::pair<Position, Position> findSharedIndexPair(const std::vector<Position>& positions) {
    // Remembers the first position seen at each index. The pointers stay valid because the vector
    // is not changed during the search, and the result is returned as copies.
    std::map<int, const Position*> byIndex;
    for (const Position& position : positions) {
        if (position.pawnHashValue == 0) continue;
        // emplace leaves an existing entry alone and reports it through inserted. An occupied
        // index with a different key is the wanted pair; the same key is merely the same pawn
        // structure again.
        auto [it, inserted] = byIndex.emplace(getPawnHashIndex(position.pawnHashValue), &position);
        if (!inserted && it->second->pawnHashValue != position.pawnHashValue) return {*it->second, position};
    }
    ADD_FAILURE() << "no two pawn structures share an index";
    return {positions[0], positions[1]};
}

// Warm pawn and king-safety caches answer exactly as caches emptied before each call.
TEST(PawnCache, WarmCachesAgreeWithEmptiedOnes) {
    const std::vector<Position> games = getRandomPlayPositions(randomPlayStartFens, 4000, 60, 11);
    const auto [first, second] = findSharedIndexPair(games);
    ASSERT_NE(first.pawnHashValue, second.pawnHashValue);
    ASSERT_EQ(getPawnHashIndex(first.pawnHashValue), getPawnHashIndex(second.pawnHashValue));
    std::vector<Position> sequence;
    const Position pawnless[] = {getPositionOfFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1"),
                                 getPositionOfFen("2r3k1/5q2/8/8/8/8/1Q6/2R3K1 b - - 0 1")};
    for (std::size_t i = 0; i < games.size(); ++i) {
        sequence.push_back(games[i]);
        if (i % 97 == 0) sequence.push_back(pawnless[i % 2]);
        if (i % 251 == 0) {
            for (const Position& position : {first, second, first, first, second}) sequence.push_back(position);
        }
    }
    Caches warm, cold;
    int hits = 0, kingSafetyHits = 0;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        const Position& position = sequence[i];
        const PawnHashEntry& entry = (*warm.pawns)[getPawnHashIndex(position.pawnHashValue)];
        hits += entry.key == position.pawnHashValue && entry.key != 0;
        // Only these entries are read, so emptying them empties the caches for this call; the
        // whole tables are emptied now and then as well.
        if (i % 500 == 0) {
            clearPawnHashTable(cold.pawns->data());
            clearKingSafetyHashTable(cold.kingSafety.get());
        }
        (*cold.pawns)[getPawnHashIndex(position.pawnHashValue)].key = 0;
        for (Color color : {WHITE, BLACK}) {
            const std::uint64_t key = getKingSafetyKey(&position, color);
            kingSafetyHits += warm.kingSafety[getKingSafetyHashIndex(key)].key == key;
            cold.kingSafety[getKingSafetyHashIndex(key)].key = 0;
        }
        EvaluationRecord warmRecord, coldRecord;
        const int warmValue = warm.evaluate(position, &warmRecord);
        const int coldValue = cold.evaluate(position, &coldRecord);
        ASSERT_EQ(warmValue, coldValue) << "position " << i;
        ASSERT_NO_FATAL_FAILURE(expectSameCachedFields(warmRecord, coldRecord));
        if (::testing::Test::HasFailure()) FAIL() << "position " << i;
    }
    // The sequence has to exercise hits, or the comparison proves nothing.
    EXPECT_GT(hits, static_cast<int>(sequence.size()) / 4);
    EXPECT_GT(kingSafetyHits, static_cast<int>(sequence.size()) / 4);
}

// Every term is mirrored and every division truncates toward zero, so a position and its
// colour-exchanged mirror evaluate exactly alike from the side to move.
TEST(EvaluationSymmetry, FlippedPositionsEvaluateAlike) {
    Caches caches, flippedCaches;
#if defined(QUILLMARE_SANITIZED)
    constexpr int count = 3000;
#else
    constexpr int count = 12000;
#endif
    std::vector<Position> positions = getRandomPlayPositions(randomPlayStartFens, count, 60, 2024);
    for (const char* fen :
         {"8/8/8/3k4/8/3K4/3P4/8 w - - 0 1", "8/5k2/8/8/8/8/4PK2/4R2r b - - 0 1", "6k1/8/6K1/8/8/8/8/1Q5r w - - 0 1",
          "8/8/8/8/2b5/8/2k1P3/4K3 w - - 0 1", "7k/8/8/8/8/8/PN6/K7 b - - 0 1", "8/8/1p6/8/8/8/4NN2/k3K3 w - - 0 1"}) {
        const std::vector<Position> endgame = getRandomPlayPositions({fen}, 200, 60, 99);
        positions.insert(positions.end(), endgame.begin(), endgame.end());
    }
    for (const char* fen : termTablePositions) positions.push_back(getPositionOfFen(fen));
    int nonZero = 0;
    for (const Position& position : positions) {
        const Position flipped = getFlippedPosition(position);
        EvaluationRecord record, flippedRecord;
        const int value = caches.evaluate(position, &record);
        ASSERT_EQ(value, flippedCaches.evaluate(flipped, &flippedRecord)) << "hash " << position.hashValue;
        ASSERT_EQ(record.positionalSum, -flippedRecord.positionalSum) << "hash " << position.hashValue;
        ASSERT_EQ(record.kingSafetyMargin[WHITE], flippedRecord.kingSafetyMargin[BLACK]) << position.hashValue;
        ASSERT_EQ(record.kingSafetyMargin[BLACK], flippedRecord.kingSafetyMargin[WHITE]) << position.hashValue;
        nonZero += value != 0;
    }
    EXPECT_GT(nonZero, static_cast<int>(positions.size()) / 2);
}

// The margin of a colour covers its own king-safety penalty and both halves of every enemy
// passer bonus; with at most one enemy passer it is exactly the largest of them.
TEST(EvaluationMargins, CoverKingSafetyAndEnemyPassers) {
    TestCaches caches;
    std::vector<Position> positions = getRandomPlayPositions(randomPlayStartFens, 4000, 80, 7);
    for (const char* fen : termTablePositions) positions.push_back(getPositionOfFen(fen));
    int exact = 0, withPasser = 0;
    for (const Position& position : positions) {
        EvaluationRecord record;
        const TermTrace terms = caches.trace(position, &record);
        for (Color color : {WHITE, BLACK}) {
            const Color them = getOpponent(color);
            const int margin = record.kingSafetyMargin[color];
            const int penalty = -getOpeningValue(terms.values[TERM_KING_SAFETY][color]);
            ASSERT_GE(penalty, 0);
            ASSERT_GE(margin, penalty) << position.hashValue;
            const int passers = std::popcount(record.passedPawns[them]);
            if (passers > 1) continue;
            const PackedValue bonus = terms.values[TERM_PASSED_PAWNS][them];
            ASSERT_EQ(margin, std::max({0, penalty, getOpeningValue(bonus), getEndgameValue(bonus)}))
                << position.hashValue;
            ++exact;
            withPasser += passers == 1 && margin > penalty;
        }
        EvaluationRecord evaluated;
        caches.evaluate(position, &evaluated);
        ASSERT_GE(evaluated.kingSafetyMargin[WHITE], 0);
        ASSERT_GE(evaluated.kingSafetyMargin[BLACK], 0);
    }
    EXPECT_GT(exact, static_cast<int>(positions.size()));
    EXPECT_GT(withPasser, 100);
}

// Threads with caches of their own evaluate while the main thread changes the bishop-pair
// settings: each value is the one a single thread computes under some mix of old and new settings.
TEST(EvaluationThreads, ConcurrentEvaluationWithChangingBishopPairSettings) {
    const int defaultOpening = readSetting(valueBishopPairOpening);
    const int defaultEndgame = readSetting(valueBishopPairEndgame);
    const std::vector<Position> positions = getRandomPlayPositions(randomPlayStartFens, 400, 30, 3);
    const int openings[2] = {defaultOpening, 150}, endgames[2] = {defaultEndgame, -40};
    // expected[k][i]: position i under opening setting k & 1 and endgame setting k >> 1.
    std::vector<int> expected[4];
    {
        Caches caches;
        // Bit 0 of k selects the opening setting and bit 1 the endgame setting: k = 0 is both
        // defaults, 1 only the new opening value, 2 only the new endgame value, 3 both. The mixed
        // cases are needed because the main thread writes the two settings one after the other.
        for (int k = 0; k < 4; ++k) {
            writeSetting(valueBishopPairOpening, openings[k & 1]);
            writeSetting(valueBishopPairEndgame, endgames[k >> 1]);
            for (const Position& position : positions) expected[k].push_back(caches.evaluate(position));
        }
    }
    int differing = 0;
    for (std::size_t i = 0; i < positions.size(); ++i) differing += expected[0][i] != expected[3][i];
    // If the settings hardly changed the values, the threads would pass whatever they read.
    ASSERT_GT(differing, 10) << "the positions must feel the bishop pair";

    std::atomic<int> finished{0};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
#if defined(QUILLMARE_SANITIZED)
    constexpr int rounds = 3;
#else
    constexpr int rounds = 20;
#endif
    constexpr int threadCount = 4;
    for (int t = 0; t < threadCount; ++t) {
        // Captures by reference are sound because the threads are joined before the referenced
        // variables go out of scope.
        threads.emplace_back([&] {
            Caches caches;
            for (int round = 0; round < rounds; ++round) {
                for (std::size_t i = 0; i < positions.size(); ++i) {
                    const int value = caches.evaluate(positions[i]);
                    bool known = false;
                    for (const std::vector<int>& values : expected) known |= values[i] == value;
                    // Relaxed order is enough for plain counters; joining the threads makes the
                    // final count visible to the main thread.
                    if (!known) mismatches.fetch_add(1, std::memory_order_relaxed);
                }
            }
            finished.fetch_add(1, std::memory_order_relaxed);
        });
    }
    // Keeps changing the settings until the last worker reports, so that the evaluations overlap
    // with writes. k runs past 3 here, hence the extra & 1 on its second bit.
    for (int k = 0; finished.load(std::memory_order_relaxed) < threadCount; ++k) {
        writeSetting(valueBishopPairOpening, openings[k & 1]);
        writeSetting(valueBishopPairEndgame, endgames[(k >> 1) & 1]);
        std::this_thread::yield();
    }
    // Joined before the defaults are written back, so no evaluation is still running at that
    // point.
    for (std::thread& thread : threads) thread.join();
    writeSetting(valueBishopPairOpening, defaultOpening);
    writeSetting(valueBishopPairEndgame, defaultEndgame);
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(Evaluation, ModuleSelfTestPasses) { EXPECT_EQ(testModuleEvaluation(), 0); }

}  // namespace
