#include "evaluation/pieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <initializer_list>
#include <vector>

#include "board/bitboard.h"
#include "evaluation/evaluation.h"
#include "evaluation/evaluation_trace.h"
#include "evaluation/pawn_structure.h"
#include "tests/evaluation/evaluation_positions.h"
#include "tests/support.h"

namespace {

Bitboard setOf(std::initializer_list<int> squares) {
    Bitboard set = 0;
    for (int square : squares) set |= Bitboard{1} << square;
    return set;
}

// The record as the evaluation has it when the piece terms start: the pawn structure computed
// and summed, then the scratch fields the piece terms read set and their outputs zeroed.
EvaluationRecord getPreparedRecord(const Position& position) {
    EvaluationRecord record{};
    evaluatePawnStructure(&position, &record);
    record.positionalSum = getPawnStructureValue(&position, &record);
    for (Color color = WHITE; color <= BLACK; ++color) {
        const Color them = getOpponent(color);
        record.mobilityArea[color] = ~(record.pawnAttacks[them] | position.piecesOfColor[color]);
        record.pawnlessPieces[color] = position.piecesOfColor[color] & ~record.pawnAttacks[color];
        record.attackedBy[color] = record.pawnAttacks[color];
        record.kingSafetyActive[color] = getNumberOfNonPawns(&position, them) > 2 && hasQueen(&position, them);
    }
    const Bitboard whiteKing = getKingMoves(position.kingSquare[WHITE]);
    const Bitboard blackKing = getKingMoves(position.kingSquare[BLACK]);
    record.kingZone[WHITE] = whiteKing | (whiteKing << 8);
    record.kingZone[BLACK] = blackKing | (blackKing >> 8);
    return record;
}

struct PieceRun {
    EvaluationRecord before;
    EvaluationRecord after;
    TermTrace trace;
};

PieceRun runPieces(const Position& position) {
    PieceRun run;
    run.before = getPreparedRecord(position);
    run.after = run.before;
    evaluatePieces(&position, &run.after, run.trace);
    return run;
}

PieceRun runPieces(const char* fen) { return runPieces(getPositionOfFen(fen)); }

constexpr int NOT_CHECKED = -1;

struct TermCase {
    const char* fen;
    EvaluationTerm term;
    int opening, endgame;  // the term's white-relative value
    int whiteThreats = NOT_CHECKED, blackThreats = NOT_CHECKED;
};

class PieceTermTest : public testing::TestWithParam<TermCase> {
   protected:
    static void SetUpTestSuite() { initializeEngineOnce(); }
};

TEST_P(PieceTermTest, TermHasItsValue) {
    const TermCase& c = GetParam();
    const PieceRun run = runPieces(c.fen);
    const PackedValue value = run.trace.getWhiteValue(c.term);
    EXPECT_EQ(getOpeningValue(value), c.opening) << c.fen;
    EXPECT_EQ(getEndgameValue(value), c.endgame) << c.fen;
    if (c.whiteThreats != NOT_CHECKED) {
        EXPECT_EQ(run.after.threatCount[WHITE], c.whiteThreats) << c.fen;
    }
    if (c.blackThreats != NOT_CHECKED) {
        EXPECT_EQ(run.after.threatCount[BLACK], c.blackThreats) << c.fen;
    }
    // The trace accounts for every change of the sum.
    EXPECT_EQ(run.after.positionalSum - run.before.positionalSum, run.trace.getWhiteTotal()) << c.fen;
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, PieceTermTest,
    testing::Values(
        // A rook shut in by its knight, then by its king.
        TermCase{"6k1/8/8/8/8/8/P7/RN4K1 w - - 0 1", TERM_TRAPPED_ROOK, -12, -12},
        TermCase{"6k1/8/8/8/8/8/P7/RK6 w - - 0 1", TERM_TRAPPED_ROOK, -48, -48},
        // A rook that reaches the d-file is not trapped.
        TermCase{"6k1/8/8/8/8/8/P7/R5K1 w - - 0 1", TERM_TRAPPED_ROOK, 0, 0},
        // Two rooks and a queen under a knight's attack: each kind once, one threat.
        TermCase{"6k1/2r1r3/5q2/3N4/8/8/8/6K1 w - - 0 1", TERM_THREATS, 20, 24, 1, 0},
        // A knight on an enemy pawn's attack.
        TermCase{"6k1/8/4p3/3N4/8/8/8/6K1 w - - 0 1", TERM_PAWN_THREATENED, -6, -8, 0, 1},
        // A bishop hemmed in on a7 costs once although b8/c7 holds too.
        TermCase{"1B4k1/B1p5/1p6/8/8/8/8/6K1 w - - 0 1", TERM_TRAPPED_BISHOP, -125, -125},
        // The three groups add up.
        TermCase{"6k1/B7/1p5B/6p1/8/3N4/3P4/2B3K1 w - - 0 1", TERM_TRAPPED_BISHOP, -237, -237},
        // The black patterns, mirrored.
        TermCase{"2b3k1/3p4/3n4/8/6P1/1P5b/b7/6K1 w - - 0 1", TERM_TRAPPED_BISHOP, 237, 237},
        // The queen pins a knight or a bishop on a file, not a rook.
        TermCase{"3k4/8/8/3n4/8/8/8/3QK3 w - - 0 1", TERM_PINS, 2, 5},
        TermCase{"3k4/8/8/3b4/8/8/8/3QK3 w - - 0 1", TERM_PINS, 2, 5},
        TermCase{"3k4/8/8/3r4/8/8/8/3QK3 w - - 0 1", TERM_PINS, 0, 0},
        // The rook pins the queen; an own knight between is a discovered-check line.
        TermCase{"3k4/8/8/3q4/8/8/8/3RK3 w - - 0 1", TERM_PINS, 10, 20},
        TermCase{"3k4/8/8/3N4/8/8/8/3RK3 w - - 0 1", TERM_PINS, 3, 5},
        // Two men between: no line.
        TermCase{"3k4/3p4/8/3N4/8/8/8/3RK3 w - - 0 1", TERM_PINS, 0, 0},
        // A lone rook in front of its passer with the enemy rook behind; not with a knight beside it.
        TermCase{"R7/P5k1/8/8/8/8/r7/6K1 w - - 0 1", TERM_ROOK_BEFORE_PASSER, 0, -90},
        TermCase{"R7/P5k1/8/8/4N3/8/r7/6K1 w - - 0 1", TERM_ROOK_BEFORE_PASSER, 0, 0},
        // Knight outposts: defended on the fifth rank next to the king zone, on the e-file; then
        // defended but far from anything; then undefended.
        TermCase{"6k1/8/8/4N3/3P4/8/8/6K1 w - - 0 1", TERM_OUTPOST, 14, 16},
        TermCase{"6k1/8/8/1N6/2P5/8/8/6K1 w - - 0 1", TERM_OUTPOST, 4, 6},
        TermCase{"6k1/8/8/1N6/8/8/8/6K1 w - - 0 1", TERM_OUTPOST, 2, 3},
        // A knight against a lone bishop of the other square colour; not of its own colour.
        TermCase{"2b3k1/8/8/8/3N4/8/8/6K1 w - - 0 1", TERM_MINOR_PIECE_PAIRING, 2, 2},
        TermCase{"3b2k1/8/8/8/3N4/8/8/6K1 w - - 0 1", TERM_MINOR_PIECE_PAIRING, 0, 0},
        // A knight attacking a hole of the d-pawn.
        TermCase{"6k1/3p4/8/8/1N6/8/8/6K1 w - - 0 1", TERM_HOLES, 2, 2},
        // Bishop against pawns on its colour, and an undefended enemy pawn behind it.
        TermCase{"4k3/8/7B/4p3/3P4/8/8/4K3 w - - 0 1", TERM_BISHOP_PAWN_COLOUR, -3, -3},
        TermCase{"4k3/8/7B/4p3/3P4/8/8/4K3 w - - 0 1", TERM_BISHOP_PAWN_TARGETS, 0, 2},
        // Rook files: open, half-open, a knight blocker defended by a pawn, the same knight that
        // an own pawn can attack, a defended pawn blocker.
        TermCase{"6k1/8/8/8/8/8/8/R5K1 w - - 0 1", TERM_ROOK_FILE, 20, 20},
        TermCase{"6k1/8/p7/8/8/8/8/R5K1 w - - 0 1", TERM_ROOK_FILE, 10, 10},
        TermCase{"6k1/8/1p6/n7/8/8/8/R5K1 w - - 0 1", TERM_ROOK_FILE, 10, 0},
        TermCase{"6k1/8/1p6/n7/8/1P6/8/R5K1 w - - 0 1", TERM_ROOK_FILE, 15, 5},
        TermCase{"6k1/1p6/p7/8/8/8/8/R5K1 w - - 0 1", TERM_ROOK_FILE, 8, 0},
        // Mobility of a rook on an empty file and rank up to its own king.
        TermCase{"6k1/8/8/8/8/8/8/R5K1 w - - 0 1", TERM_MOBILITY, 11, 45},
        // The seventh rank: a rook; two rooks defending each other with the king on its back rank;
        // a queen.
        TermCase{"6k1/R7/8/8/8/8/8/6K1 w - - 0 1", TERM_SEVENTH_RANK, 10, 30},
        TermCase{"6k1/R1R5/8/8/8/8/8/6K1 w - - 0 1", TERM_SEVENTH_RANK, 40, 100},
        TermCase{"6k1/Q7/8/8/8/8/8/6K1 w - - 0 1", TERM_SEVENTH_RANK, 5, 25}));

class PieceRecordTest : public testing::Test {
   protected:
    static void SetUpTestSuite() { initializeEngineOnce(); }
};

TEST_F(PieceRecordTest, KingAttackCountsWeightAndAttackers) {
    // Knight f5 (zone g7, h6; next to the king g7) and queen a1 (g7, h8).
    const PieceRun knightAndQueen = runPieces("6k1/8/8/5N2/8/8/8/Q5K1 w - - 0 1");
    EXPECT_EQ(knightAndQueen.after.kingAttackUnits[WHITE], (2 + 65536) + (5 + 65536));
    EXPECT_EQ(knightAndQueen.after.kingAttackSquares[WHITE], 3);
    EXPECT_EQ(knightAndQueen.after.kingAttackUnits[BLACK], 0);
    // The rook behind its own rook attacks the king through it.
    const PieceRun doubledRooks = runPieces("6k1/6p1/8/8/Q7/8/6R1/6RK w - - 0 1");
    EXPECT_EQ(doubledRooks.after.kingAttackUnits[WHITE], 2 * (3 + 65536));
    EXPECT_EQ(doubledRooks.after.kingAttackSquares[WHITE], 2);
    EXPECT_EQ(doubledRooks.after.rookAttacks[WHITE] & setOf({G7}), setOf({G7}));
    // Without a queen against it the king's safety is not counted.
    const PieceRun noQueen = runPieces("6k1/6p1/8/8/8/8/6R1/6RK w - - 0 1");
    EXPECT_EQ(noQueen.after.kingAttackUnits[WHITE], 0);
    EXPECT_EQ(noQueen.after.kingAttackSquares[WHITE], 0);
}

TEST_F(PieceRecordTest, AttackSetsAndInvaders) {
    // The bishop sees through its own queen; the queen's own set stops at the bishop.
    const PieceRun battery = runPieces("6k1/8/8/8/8/2Q5/1B6/6K1 w - - 0 1");
    EXPECT_EQ(battery.after.bishopAttacks[WHITE], setOf({A1, C1, A3, C3, D4, E5, F6, G7, H8}));
    EXPECT_FALSE(containsSquare(battery.after.queenAttacks[WHITE], A1));
    EXPECT_TRUE(containsSquare(battery.after.queenAttacks[WHITE], B2));
    // Rooks count 1 and queens 2 in the enemy half.
    const PieceRun invaders = runPieces("6k1/8/1R6/2Q5/4R3/8/8/6K1 w - - 0 1");
    EXPECT_EQ(invaders.after.invaderCount[WHITE], 3);
    EXPECT_EQ(invaders.after.invaderCount[BLACK], 0);
    const PieceRun knights = runPieces("6k1/8/8/8/8/8/8/NN4K1 w - - 0 1");
    EXPECT_EQ(knights.after.knightAttacks[WHITE], setOf({B3, C2, A3, C3, D2}));
}

TEST_F(PieceRecordTest, PieceWeight) {
    const Position start = getPositionOfFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(getPieceWeight(&start, WHITE), 650 + 400 + 300 * 7);
    const Position bare = getPositionOfFen("4k3/pppp4/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(getPieceWeight(&bare, BLACK), 0);
}

// Every attack set is a subset of the empty-board moves, so the tables must cover their largest
// number of squares.
TEST_F(PieceRecordTest, MobilityTablesCoverTheLargestReach) {
    int knight = 0, bishop = 0, rook = 0, queen = 0;
    for (Square square = 0; square < 64; ++square) {
        knight = std::max(knight, std::popcount(emptyBoardMoves[KNIGHT][square]));
        bishop = std::max(bishop, std::popcount(emptyBoardMoves[BISHOP][square]));
        rook = std::max(rook, std::popcount(emptyBoardMoves[ROOK][square]));
        queen = std::max(queen, std::popcount(emptyBoardMoves[QUEEN][square]));
    }
    EXPECT_EQ(static_cast<int>(knightMobility.size()), knight + 1);
    EXPECT_EQ(static_cast<int>(bishopMobility.size()), bishop + 1);
    EXPECT_EQ(static_cast<int>(rookMobility.size()), rook + 1);
    EXPECT_EQ(static_cast<int>(queenMobility.size()), queen + 1);
}

// The mirrored position gives every term with the other sign and swaps every counter and set.
void expectMirrored(const Position& position) {
    const PieceRun run = runPieces(position);
    const PieceRun flipped = runPieces(getFlippedPosition(position));
    for (int term = 0; term < TERM_COUNT; ++term) {
        const EvaluationTerm id = static_cast<EvaluationTerm>(term);
        ASSERT_EQ(run.trace.getWhiteValue(id), -flipped.trace.getWhiteValue(id)) << "term " << term;
    }
    ASSERT_EQ(run.after.positionalSum - run.before.positionalSum, run.trace.getWhiteTotal());
    for (Color color = WHITE; color <= BLACK; ++color) {
        const Color other = getOpponent(color);
        ASSERT_EQ(run.after.kingAttackUnits[color], flipped.after.kingAttackUnits[other]);
        ASSERT_EQ(run.after.kingAttackSquares[color], flipped.after.kingAttackSquares[other]);
        ASSERT_EQ(run.after.threatCount[color], flipped.after.threatCount[other]);
        ASSERT_EQ(run.after.invaderCount[color], flipped.after.invaderCount[other]);
        ASSERT_EQ(run.after.knightAttacks[color], getFlippedBitboard(flipped.after.knightAttacks[other]));
        ASSERT_EQ(run.after.bishopAttacks[color], getFlippedBitboard(flipped.after.bishopAttacks[other]));
        ASSERT_EQ(run.after.rookAttacks[color], getFlippedBitboard(flipped.after.rookAttacks[other]));
        ASSERT_EQ(run.after.queenAttacks[color], getFlippedBitboard(flipped.after.queenAttacks[other]));
    }
}

TEST_F(PieceRecordTest, MirroredPositionsGiveOppositeTerms) {
    const std::vector<Position> positions = getRandomPlayPositions(randomPlayStartFens, 4000, 120, 105);
    for (const Position& position : positions) {
        ASSERT_NO_FATAL_FAILURE(expectMirrored(position));
    }
}

// Legal but extreme material: every table index stays in range (the sanitizer build checks the
// array accesses) and the counters stay within what the material allows.
TEST_F(PieceRecordTest, ExtremeMaterial) {
    for (const char* fen : {
             "rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1",  // nine queens each
             "nnnnknnn/nnn5/8/8/8/8/NNN5/NNNNKNNN w - - 0 1",          // ten knights each
             "4k3/b1b1b3/8/8/8/8/B1B1B3/4K3 w - - 0 1",                // three bishops on one colour
             "rrrrk3/8/8/8/8/8/8/RRRRK3 w - - 0 1",                    // four rooks each
             "1k6/8/8/3Q4/2QRQ3/3Q4/8/RB2K1BR b - - 0 1",              // four queens round a rook
             "k7/8/8/8/3B4/2BRB3/3N4/K7 b - - 0 1",
         }) {
        const Position position = getPositionOfFen(fen);
        const PieceRun run = runPieces(position);
        ASSERT_NO_FATAL_FAILURE(expectMirrored(position)) << fen;
        for (Color color = WHITE; color <= BLACK; ++color) {
            const int attackers = run.after.kingAttackUnits[color] >> 16;
            const int weights = run.after.kingAttackUnits[color] & 0xffff;
            EXPECT_LE(attackers, getNumberOfNonPawns(&position, color) - 1) << fen;
            EXPECT_LE(weights, 5 * attackers) << fen;
            EXPECT_GE(weights, 2 * attackers) << fen;
            EXPECT_LE(run.after.kingAttackSquares[color], 8 * attackers) << fen;
            EXPECT_LE(run.after.invaderCount[color], 2 * (getNumberOfNonPawns(&position, color) - 1)) << fen;
        }
    }
}

}  // namespace
