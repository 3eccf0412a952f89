/*
 * Checks the pawn evaluation in three ways: against a slow reference built from file and rank
 * coordinates, against the same position with the colours flipped, and against small hand-written
 * positions with known results. Most tests turn a FEN or a random board into a Position, let
 * evaluatePawnStructure fill an EvaluationRecord, and compare fields of that record. The value and
 * passed-pawn span functions take the position together with its record, so the record has to be
 * filled first. The plain passed-pawn, pawn-span and king-support queries need the position alone.
 * Random input comes from fixed seeds, so a failure can be repeated.
 */
#include "evaluation/pawn_structure.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <random>
#include <string>

#include "board/bitboard.h"
#include "evaluation/evaluation.h"
#include "evaluation/evaluation_tables.h"
#include "tests/evaluation/evaluation_positions.h"
#include "tests/support.h"

namespace {

// Squares are bit indices and must lie in 0..63, as a larger shift is undefined. Naming a square
// twice changes nothing, since the bits are combined with OR.
Bitboard setOf(std::initializer_list<int> squares) {
    Bitboard set = 0;
    for (int square : squares) set |= Bitboard{1} << square;
    return set;
}

// The record is value-initialised before the call, so a field that the evaluation leaves unwritten
// is compared as a fixed value and not as leftover stack contents.
EvaluationRecord getPawnRecord(const Position& position) {
    EvaluationRecord record{};
    evaluatePawnStructure(&position, &record);
    return record;
}

// The pawn sets of one colour, derived square by square from file and rank coordinates: an
// independent reference for the shift-and-mask sets.
struct ReferenceSets {
    // Bits are only ever added with OR, so the zero start matters. The front span includes the
    // pawn's own square and the rear span does not: a white pawn on e4 gives e4 to e8 in front and
    // e3 to e1 behind.
    Bitboard frontSpan = 0, rearSpan = 0, attacks = 0, doubled = 0, passed = 0, candidate = 0, potentialPassed = 0,
             weak = 0, barred = 0, holes = 0, potentialAttacks = 0, connected = 0;
    // Sums of square weights, not pawn counts; a pawn blocked by an enemy pawn enters with twice
    // its weight.
    int light = 0, dark = 0;
};

struct Board {
    Bitboard pawns[2];
    // Off-board coordinates answer false before a square index is formed, so callers may ask for
    // file - 1, file + 1 or a rank past the edge without a check of their own.
    bool has(Color color, int file, int rank) const {
        return file >= 0 && file < 8 && rank >= 0 && rank < 8 && containsSquare(pawns[color], getSquare(file, rank));
    }
    bool any(int file, int rank) const { return has(WHITE, file, rank) || has(BLACK, file, rank); }
};

// Works on any set of squares, not just on pawns: below it also receives front spans and the
// squares pawns can step to. The bounds check drops targets beyond the a- and h-files and beyond
// the last rank, so a white pawn on a2 yields b3 alone.
Bitboard getAttacksOf(Bitboard set, Color color) {
    const int forward = color == WHITE ? 1 : -1;
    Bitboard attacks = 0;
    for (int square = 0; square < 64; ++square) {
        if (!containsSquare(set, square)) continue;
        const int rank = getRank(square) + forward;
        for (int file : {getFile(square) - 1, getFile(square) + 1}) {
            if (file >= 0 && file < 8 && rank >= 0 && rank < 8) attacks |= squareMask[getSquare(file, rank)];
        }
    }
    return attacks;
}

// Builds the sets in three stages: the spans of both colours, then the classification of each own
// pawn together with its safe steps, then the barred squares and holes. The later stages read the
// complete spans, so the first loop must finish before the attack spans are derived.
ReferenceSets getReferenceSets(const Board& board, Color color) {
    const Color other = getOpponent(color);
    const int forward = color == WHITE ? 1 : -1;
    // Ranks count from 0 at the colour's own edge, so 1 is the starting rank of either side: rank
    // 1 for White, and 7 - 6 = 1 for Black.
    const auto relativeRank = [color](int rank) { return color == WHITE ? rank : 7 - rank; };
    ReferenceSets sets;
    Bitboard otherFrontSpan = 0, otherRearSpan = 0;
    for (int square = 0; square < 64; ++square) {
        const int file = getFile(square), rank = getRank(square);
        for (int r = 0; r < 8; ++r) {
            // Signed distance in this colour's direction of travel. The opponent moves the other
            // way, so for its pawns the signs swap: zero or negative is in front of them, positive
            // is behind.
            const int ahead = (r - rank) * forward;
            if (board.has(color, file, rank)) {
                if (ahead >= 0) sets.frontSpan |= squareMask[getSquare(file, r)];
                if (ahead < 0) sets.rearSpan |= squareMask[getSquare(file, r)];
            }
            if (board.has(other, file, rank)) {
                if (ahead <= 0) otherFrontSpan |= squareMask[getSquare(file, r)];
                if (ahead > 0) otherRearSpan |= squareMask[getSquare(file, r)];
            }
        }
    }
    sets.attacks = getAttacksOf(board.pawns[color], color);
    const Bitboard otherAttacks = getAttacksOf(board.pawns[other], other);
    // The squares this colour's pawns attack now or could attack after advancing, with blockers
    // ignored. A white pawn on d4 contributes c5 and e5 up to c8 and e8.
    const Bitboard attackSpan = getAttacksOf(sets.frontSpan, color);
    const Bitboard otherAttackSpan = getAttacksOf(otherFrontSpan, other);
    const auto besideOwn = [&](int file, int rank) {
        return board.has(color, file - 1, rank) || board.has(color, file + 1, rank);
    };
    const auto onBoard = [](int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; };
    // Stricter than the safe step further down: one enemy pawn attack rules the square out, even
    // if an own pawn guards it as well.
    const auto isFree = [&](int file, int rank) {
        return onBoard(file, rank) && !board.any(file, rank) && !containsSquare(otherAttacks, getSquare(file, rank));
    };
    const auto attackedBy = [&](Bitboard attacks, int file, int rank) {
        return onBoard(file, rank) && containsSquare(attacks, getSquare(file, rank));
    };
    // Starting from the pawns themselves makes the potential attacks include the present ones.
    Bitboard reach = board.pawns[color];
    for (int square = 0; square < 64; ++square) {
        const int file = getFile(square), rank = getRank(square);
        if (!board.has(color, file, rank)) continue;
        // Pawns of both colours stop a pawn from being passed, while only an own pawn ahead makes
        // it doubled. With white pawns on a2 and a3, a2 is doubled and a3 can be passed.
        bool anyAhead = false, ownAhead = false;
        for (int r = rank + forward; r >= 0 && r < 8; r += forward) {
            anyAhead |= board.any(file, r);
            ownAhead |= board.has(color, file, r);
        }
        if (ownAhead) sets.doubled |= squareMask[square];
        // True when an enemy pawn on a neighbouring file is still far enough ahead to attack this
        // square now or later. A black pawn on c5 covers b4, b3, b2 and b1, but an enemy pawn
        // beside or behind the pawn does not count.
        const bool inOtherSpan = containsSquare(otherAttackSpan, square);
        if (!anyAhead && !inOtherSpan) sets.passed |= squareMask[square];
        // The file ahead is open but an enemy pawn can still contest the way, so help is required:
        // an own pawn beside it, or one whose attack span covers it. Against c5, b3 alone fails,
        // while b3 with a3 beside it qualifies.
        if (!anyAhead && inOtherSpan && (besideOwn(file, rank) || containsSquare(attackSpan, square))) {
            sets.candidate |= squareMask[square];
        }
        const bool defended = board.has(color, file - 1, rank - forward) || board.has(color, file + 1, rank - forward);
        // Relative ranks 4 and 5 are the fifth and sixth ranks as the player counts them. Enemy
        // pawns beside the pawn need their own test, because they attack squares behind it and so
        // do not put it in the enemy attack span.
        if ((relativeRank(rank) == 4 || relativeRank(rank) == 5) && defended &&
            board.has(other, file, rank + forward) && !board.has(other, file - 1, rank) &&
            !board.has(other, file + 1, rank) && !inOtherSpan) {
            sets.potentialPassed |= squareMask[square];
        }
        // One step, or two from the starting rank, must bring the pawn next to an own pawn, and
        // each square on the way must be free. A pawn on e2 can join d3 by stepping to e3, unless
        // a black pawn on f4 attacks e3.
        const bool canJoin = (isFree(file, rank + forward) && besideOwn(file, rank + forward)) ||
                             (relativeRank(rank) == 1 && isFree(file, rank + forward) &&
                              isFree(file, rank + 2 * forward) && besideOwn(file, rank + 2 * forward));
        // Weak means that no own pawn stands beside it, none behind on a neighbouring file could
        // come to guard it, and it cannot step up to a neighbour.
        if (!besideOwn(file, rank) && !containsSquare(attackSpan, square) && !canJoin) sets.weak |= squareMask[square];
        // This never overlaps with weak: a pawn beside excludes weakness directly, and a defended
        // pawn lies inside its own side's attack span.
        if (besideOwn(file, rank) || defended) sets.connected |= squareMask[square];
        // Safe single and double steps.
        const int step = rank + forward;
        // An own pawn attack on the target outweighs an enemy one here, in contrast to isFree.
        if (onBoard(file, step) && !board.any(file, step) &&
            (attackedBy(sets.attacks, file, step) || !attackedBy(otherAttacks, file, step))) {
            reach |= squareMask[getSquare(file, step)];
        }
        const int jump = rank + 2 * forward;
        // The two squares follow different rules: the skipped square may not be attacked by an
        // enemy pawn at all, while the landing square may be if an own pawn attacks it too.
        // Relative rank 1 keeps both squares on the board.
        if (relativeRank(rank) == 1 && !board.any(file, step) && !attackedBy(otherAttacks, file, step) &&
            !board.any(file, jump) && (!attackedBy(otherAttacks, file, jump) || attackedBy(sets.attacks, file, jump))) {
            reach |= squareMask[getSquare(file, jump)];
        }
        // Only an enemy pawn directly in front doubles the weight; an own pawn there does not.
        const bool blocked = board.has(other, file, rank + forward);
        // An odd sum of zero-based file and rank is a light square: a1 gives 0 + 0 and is dark, e4
        // gives 4 + 3 = 7 and is light.
        const int weight = pawnSquareWeight[square] * (blocked ? 2 : 1);
        ((file + rank) % 2 == 1 ? sets.light : sets.dark) += weight;
    }
    sets.potentialAttacks = getAttacksOf(reach, color);
    // Enemy pawns that another enemy pawn protects; an unprotected one cannot bar a square.
    const Bitboard defendedOther = board.pawns[other] & otherAttacks;
    for (int square = 0; square < 64; ++square) {
        const int file = getFile(square), rank = getRank(square);
        const int diagonalRank = rank + forward;
        const auto holdsDefended = [&](int f) {
            return onBoard(f, diagonalRank) && containsSquare(defendedOther, getSquare(f, diagonalRank));
        };
        // Both forward diagonals must hold a defended enemy pawn, so squares on the a- and h-files
        // never qualify. An own attack span over the square lifts the bar, since a pawn could then
        // support the advance.
        if (holdsDefended(file - 1) && holdsDefended(file + 1) && !containsSquare(attackSpan, square)) {
            // Marks the stop square and up to five squares behind it, cut at the board edge. For
            // White with black pawns on b6, d6 and c7, c5 is the stop square and c5 down to c1 are
            // marked; the sixth step would leave the board.
            for (int k = 0; k <= 5; ++k) {
                const int r = rank - k * forward;
                if (onBoard(file, r)) sets.barred |= squareMask[getSquare(file, r)];
            }
        }
    }
    const Bitboard allPawns = board.pawns[WHITE] | board.pawns[BLACK];
    // Starts from the squares in front of own pawns that the colour's table admits, then removes
    // occupied squares, squares behind an enemy pawn, and squares an own pawn could ever guard.
    // The front span contains the pawns themselves, so the occupied squares have to be taken out.
    sets.holes = sets.frontSpan & holeSquares[color] & ~allPawns & ~otherRearSpan & ~attackSpan;
    return sets;
}

// Random pawns of both colours on ranks 2..7 with kings on free squares; the pawn sets do not
// need a legal position.
Position getRandomPawnPosition(std::mt19937_64& random) {
    Position position;
    clearPosition(&position);
    // A chance of 4 to 31 percent for each of the 48 squares, or on average about 2 to 15 pawns,
    // so both sparse and crowded structures occur.
    const int density = 4 + static_cast<int>(random() % 28);
    for (Square square = A2; square <= H7; ++square) {
        if (static_cast<int>(random() % 100) < density) position.board[square] = random() % 2 ? WHITE_PAWN : BLACK_PAWN;
    }
    for (Piece king : {WHITE_KING, BLACK_KING}) {
        // The retry loop must end: pawns are never placed on the first and last ranks, so free
        // squares remain for both kings.
        Square square;
        do square = static_cast<Square>(random() % 64);
        while (position.board[square] != NO_PIECE);
        position.board[square] = king;
    }
    // Has to come after the last write to the board array, because the tests read derived data
    // such as piecesOfType from the result.
    initializePosition(&position);
    return position;
}

TEST(PawnStructure, SetsMatchASquareBySquareReference) {
    // The standard fixes the output of this engine, so the same seed gives the same sequence on
    // every platform.
    std::mt19937_64 random(20240611);
#if defined(QUILLMARE_SANITIZED)
    // The sanitized configuration runs a tenth of the positions.
    constexpr int count = 2000;
#else
    constexpr int count = 20000;
#endif
    for (int i = 0; i < count; ++i) {
        const Position position = getRandomPawnPosition(random);
        const EvaluationRecord record = getPawnRecord(position);
        // The initialisers must follow the numeric order of Color, because the board is indexed by
        // colour.
        const Board board{{position.piecesOfType[WHITE_PAWN], position.piecesOfType[BLACK_PAWN]}};
        for (Color color : {WHITE, BLACK}) {
            const ReferenceSets expected = getReferenceSets(board, color);
            // The pawn bitboards are printed as decimal numbers, enough to rebuild the failing
            // structure without replaying the random sequence.
            const std::string where = "white pawns " + std::to_string(board.pawns[WHITE]) + ", black pawns " +
                                      std::to_string(board.pawns[BLACK]) + ", colour " + std::to_string(color);
            ASSERT_EQ(record.pawnFrontSpan[color], expected.frontSpan) << where;
            ASSERT_EQ(record.pawnRearSpan[color], expected.rearSpan) << where;
            ASSERT_EQ(record.pawnAttacks[color], expected.attacks) << where;
            ASSERT_EQ(record.doubledPawns[color], expected.doubled) << where;
            ASSERT_EQ(record.passedPawns[color], expected.passed) << where;
            ASSERT_EQ(record.candidatePawns[color], expected.candidate) << where;
            ASSERT_EQ(record.potentialPassedPawns[color], expected.potentialPassed) << where;
            // Despite its name the flag also covers candidates and potential passed pawns, so the
            // expected value is taken from the union of the three sets.
            ASSERT_EQ(record.hasPassedPawns[color],
                      (expected.passed | expected.candidate | expected.potentialPassed) != 0 ? 1 : 0)
                << where;
            ASSERT_EQ(record.weakPawns[color], expected.weak) << where;
            ASSERT_EQ(record.barredSquares[color], expected.barred) << where;
            ASSERT_EQ(record.holes[color], expected.holes) << where;
            ASSERT_EQ(record.potentialPawnAttacks[color], expected.potentialAttacks) << where;
            ASSERT_EQ(record.connectedPawns[color], expected.connected) << where;
            ASSERT_EQ(record.lightSquarePawnWeight[color], expected.light) << where;
            ASSERT_EQ(record.darkSquarePawnWeight[color], expected.dark) << where;
        }
    }
}

// Every set of the flipped position is the mirror of the other colour's set; the value turns sign.
void expectMirroredSets(const Position& position) {
    // Flipping exchanges the colours as well as the ranks, so a set of one colour is compared with
    // the mirrored set of the other.
    const Position flipped = getFlippedPosition(position);
    const EvaluationRecord a = getPawnRecord(position), b = getPawnRecord(flipped);
    for (Color color : {WHITE, BLACK}) {
        const Color other = getOpponent(color);
        ASSERT_EQ(getFlippedBitboard(a.pawnFrontSpan[color]), b.pawnFrontSpan[other]);
        ASSERT_EQ(getFlippedBitboard(a.pawnRearSpan[color]), b.pawnRearSpan[other]);
        ASSERT_EQ(getFlippedBitboard(a.potentialPawnAttacks[color]), b.potentialPawnAttacks[other]);
        ASSERT_EQ(getFlippedBitboard(a.pawnAttacks[color]), b.pawnAttacks[other]);
        ASSERT_EQ(getFlippedBitboard(a.doubledPawns[color]), b.doubledPawns[other]);
        ASSERT_EQ(getFlippedBitboard(a.passedPawns[color]), b.passedPawns[other]);
        ASSERT_EQ(getFlippedBitboard(a.candidatePawns[color]), b.candidatePawns[other]);
        ASSERT_EQ(getFlippedBitboard(a.potentialPassedPawns[color]), b.potentialPassedPawns[other]);
        ASSERT_EQ(a.hasPassedPawns[color], b.hasPassedPawns[other]);
        ASSERT_EQ(getFlippedBitboard(a.weakPawns[color]), b.weakPawns[other]);
        ASSERT_EQ(getFlippedBitboard(a.barredSquares[color]), b.barredSquares[other]);
        ASSERT_EQ(getFlippedBitboard(a.holes[color]), b.holes[other]);
        ASSERT_EQ(getFlippedBitboard(a.connectedPawns[color]), b.connectedPawns[other]);
        // A vertical mirror keeps the square colour only with the files: light and dark swap.
        ASSERT_EQ(a.lightSquarePawnWeight[color], b.darkSquarePawnWeight[other]);
        ASSERT_EQ(a.darkSquarePawnWeight[color], b.lightSquarePawnWeight[other]);
    }
    // The value counts in White's favour, so exchanging the colours must negate it exactly; a
    // rounding difference between the two sides would show up here.
    ASSERT_EQ(getPawnStructureValue(&position, &a), -getPawnStructureValue(&flipped, &b));
}

TEST(PawnStructure, FlippedPositionsMirrorEverySetAndNegateTheValue) {
    std::mt19937_64 random(77);
    for (int i = 0; i < 5000; ++i) {
        const Position position = getRandomPawnPosition(random);
        // A failed ASSERT inside the helper only returns from the helper. This wrapper passes the
        // failure on and ends the loop at the first bad position.
        ASSERT_NO_FATAL_FAILURE(expectMirroredSets(position)) << "pawn structure " << i;
    }
    for (const Position& position : getRandomPlayPositions(randomPlayStartFens, 2000, 60, 5)) {
        ASSERT_NO_FATAL_FAILURE(expectMirroredSets(position));
    }
}

struct SetCase {
    const char* fen;
    const char* what;
    // A pointer to a two-element member array picks the record field a case checks, so one table
    // and one loop can serve all these sets.
    Bitboard (EvaluationRecord::*set)[2];
    Color color;
    Bitboard expected;
};

TEST(PawnStructure, EdgeCaseSets) {
    // Many cases come in pairs that differ by one pawn, so each condition is seen to change the
    // result. In the double-step case a2 and h2 reach the third and fourth ranks, and attacks from
    // a2, a3 and a4 give b3, b4 and b5, with g3, g4 and g5 on the other wing.
    const SetCase cases[] = {
        {"4k3/8/8/8/8/P7/P7/4K3 w - - 0 1", "doubled a-pawns", &EvaluationRecord::doubledPawns, WHITE, setOf({A2})},
        {"4k3/8/8/8/8/P7/P7/4K3 w - - 0 1", "the front a-pawn is passed", &EvaluationRecord::passedPawns, WHITE,
         setOf({A3})},
        {"4k3/8/8/8/3P4/8/2P1P3/4K3 w - - 0 1", "d4 has pawns behind on both sides", &EvaluationRecord::weakPawns,
         WHITE, 0},
        {"4k3/8/8/8/3P4/8/8/4K3 w - - 0 1", "a lone d-pawn is weak", &EvaluationRecord::weakPawns, WHITE, setOf({D4})},
        {"4k3/8/8/8/8/3P4/4P3/4K3 w - - 0 1", "e2 can step beside d3", &EvaluationRecord::weakPawns, WHITE, 0},
        {"4k3/8/8/8/5p2/3P4/4P3/4K3 w - - 0 1", "f4 guards e3", &EvaluationRecord::weakPawns, WHITE, setOf({E2})},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "a lone e-pawn", &EvaluationRecord::weakPawns, WHITE, setOf({E2})},
        {"4k3/8/8/8/3P4/8/4P3/4K3 w - - 0 1", "e2 can double-step beside d4", &EvaluationRecord::weakPawns, WHITE, 0},
        {"4k3/2p5/1p1p4/8/8/2P5/8/4K3 w - - 0 1", "c5 is barred down to c1", &EvaluationRecord::barredSquares, WHITE,
         setOf({C5, C4, C3, C2, C1})},
        {"4k3/2p5/1p1p4/8/8/2P5/8/4K3 w - - 0 1", "the barred c3 pawn is weak", &EvaluationRecord::weakPawns, WHITE,
         setOf({C3})},
        {"4k3/8/2P1P3/3P4/8/8/8/4K3 w - - 0 1", "black: d7 barred, stopping at the edge",
         &EvaluationRecord::barredSquares, BLACK, setOf({D7, D8})},
        {"4k3/8/8/8/8/8/P6P/4K3 w - - 0 1", "a- and h-pawns attack one square each", &EvaluationRecord::pawnAttacks,
         WHITE, setOf({B3, G3})},
        {"4k3/p6p/8/8/8/8/8/4K3 w - - 0 1", "black a- and h-pawns", &EvaluationRecord::pawnAttacks, BLACK,
         setOf({B6, G6})},
        {"4k3/8/8/8/8/8/P6P/4K3 w - - 0 1", "double steps reach ranks 3 and 4", &EvaluationRecord::potentialPawnAttacks,
         WHITE, setOf({B3, B4, B5, G3, G4, G5})},
        // Defended pawns on a6 and g5 (and on h3 and b4) would bar h4 (a5) if a shift wrapped.
        {"4k3/1p6/p6p/6p1/8/8/8/4K3 w - - 0 1", "no wrap from file h to file a", &EvaluationRecord::barredSquares,
         WHITE, 0},
        {"4k3/8/8/8/1P6/2P4P/6P1/4K3 w - - 0 1", "no wrap from file a to file h", &EvaluationRecord::barredSquares,
         BLACK, 0},
        {"4k3/8/3p4/3P4/8/8/8/4K3 w - - 0 1", "blocked d5 without a defender", &EvaluationRecord::potentialPassedPawns,
         WHITE, 0},
        {"4k3/8/3p4/3P4/2P5/8/8/4K3 w - - 0 1", "blocked, defended d5", &EvaluationRecord::potentialPassedPawns, WHITE,
         setOf({D5})},
        {"4k3/8/2pp4/3P4/2P5/8/8/4K3 w - - 0 1", "c6 touches d5", &EvaluationRecord::potentialPassedPawns, WHITE, 0},
        {"4k3/8/8/2p5/8/1P6/8/4K3 w - - 0 1", "candidate b3 against c5", &EvaluationRecord::candidatePawns, WHITE, 0},
        {"4k3/8/8/2p5/8/PP6/8/4K3 w - - 0 1", "b3 beside a3 is a candidate", &EvaluationRecord::candidatePawns, WHITE,
         setOf({B3})},
        {"4k3/8/8/2p5/8/PP6/8/4K3 w - - 0 1", "a3 is passed", &EvaluationRecord::passedPawns, WHITE, setOf({A3})},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "no pawns, no holes", &EvaluationRecord::holes, WHITE, 0},
        {"4k3/8/8/8/8/8/2P5/4K3 w - - 0 1", "holes in front of c2", &EvaluationRecord::holes, WHITE, setOf({C3, C4})},
    };
    for (const SetCase& c : cases) {
        const Position position = getPositionOfFen(c.fen);
        const EvaluationRecord record = getPawnRecord(position);
        // The parentheses are required because indexing binds tighter than the member-pointer
        // operator. EXPECT lets the remaining cases run after a mismatch.
        EXPECT_EQ((record.*c.set)[c.color], c.expected) << c.what << ": " << c.fen;
    }
}

struct ValueCase {
    const char* fen;
    const char* what;
    // Totals from White's side: weaknesses of White and strengths of Black are negative,
    // weaknesses of Black positive.
    int opening, endgame;
};

TEST(PawnStructure, EdgeCaseValues) {
    // The expected numbers are left as sums so that each term stays visible. For the barred c3
    // pawn, the opening has 14 + 2 = 16 against White and 5 + 6 + 2 + 2 = 15 for Black, and the
    // endgame has 11 + 3 = 14 and 5 + 5 = 10.
    const ValueCase cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "no pawns", 0, 0},
        {"4k3/8/8/8/3P4/8/8/4K3 w - - 0 1", "isolated d-pawn on an open file", -21, -16},
        {"4k3/8/3p4/8/3P4/8/8/4K3 w - - 0 1", "two isolated d-pawns facing each other", 0, 0},
        {"4k3/8/8/8/3P4/8/2P1P3/4K3 w - - 0 1", "d4 with c2 and e2: nothing weak, nothing connected", 0, 0},
        {"4k3/8/8/8/5p2/3P4/4P3/4K3 w - - 0 1", "backward e2 on an open file, against an isolated f4", -18 + 6 + 21,
         -14 + 16},
        // c3: isolated, not on an open file, barred: (14, 11) + (2, 3). Black: b6 and d6 are
        // connected (5 and 6) and candidates on their third rank (2, 5) each.
        {"4k3/2p5/1p1p4/8/8/2P5/8/4K3 w - - 0 1", "the barred c3 pawn", -16 - 15, -14 - 10},
        // a2 isolated and doubled (not open: a3 stands in front), a3 isolated on an open file.
        {"4k3/8/8/8/8/P7/P7/4K3 w - - 0 1", "doubled a-pawns", -9 - 5 - 13, -9 - 13 - 14},
    };
    for (const ValueCase& c : cases) {
        const Position position = getPositionOfFen(c.fen);
        const EvaluationRecord record = getPawnRecord(position);
        // One packed value carries both game phases; the two getters below take them apart.
        const PackedValue value = getPawnStructureValue(&position, &record);
        EXPECT_EQ(getOpeningValue(value), c.opening) << c.what << ": " << c.fen;
        EXPECT_EQ(getEndgameValue(value), c.endgame) << c.what << ": " << c.fen;
    }
}

TEST(PawnStructure, BlockedPawnsWeighTwice) {
    const Position position = getPositionOfFen("4k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1");
    const EvaluationRecord record = getPawnRecord(position);
    // e4 is light and e5 is dark, so each side's weight falls on one square colour only. Each pawn
    // blocks the other, which doubles the square weight of 5 to 10.
    EXPECT_EQ(record.lightSquarePawnWeight[WHITE], 2 * 5);
    EXPECT_EQ(record.darkSquarePawnWeight[WHITE], 0);
    EXPECT_EQ(record.darkSquarePawnWeight[BLACK], 2 * 5);
    EXPECT_EQ(record.lightSquarePawnWeight[BLACK], 0);
}

TEST(PawnStructure, PawnlessPositionsHaveEmptySets) {
    const Position position = getPositionOfFen("4k3/8/2n5/8/8/8/1B6/4K3 w - - 0 1");
    // The knight and the bishop are on the board to show that other pieces do not enter the pawn
    // hash.
    EXPECT_EQ(position.pawnHashValue, 0u);
    const EvaluationRecord record = getPawnRecord(position);
    for (Color color : {WHITE, BLACK}) {
        // The OR of the sets is zero only if each of them is empty, so one comparison covers them
        // together.
        EXPECT_EQ(record.pawnFrontSpan[color] | record.pawnRearSpan[color] | record.pawnAttacks[color] |
                      record.potentialPawnAttacks[color] | record.doubledPawns[color] | record.passedPawns[color] |
                      record.candidatePawns[color] | record.potentialPassedPawns[color] | record.weakPawns[color] |
                      record.barredSquares[color] | record.holes[color] | record.connectedPawns[color],
                  0u);
        EXPECT_EQ(record.hasPassedPawns[color], 0);
        EXPECT_EQ(record.lightSquarePawnWeight[color] + record.darkSquarePawnWeight[color], 0);
    }
    EXPECT_EQ(getPawnStructureValue(&position, &record), 0);
}

TEST(PawnStructure, PassedPawnTest) {
    // An enemy pawn ahead on the same or a neighbouring file denies passed status, one already
    // behind does not: against black c3, a white pawn on b2 stops it and one on b4 does not. The
    // last case, a3 against h2, would fail if the neighbouring files wrapped around the board.
    const struct {
        const char* fen;
        Square square;
        Color color;
        bool passed;
    } cases[] = {
        {"4k3/8/8/8/3P4/8/8/4K3 w - - 0 1", D4, WHITE, true},
        {"4k3/3p4/8/8/3P4/8/8/4K3 w - - 0 1", D4, WHITE, false},
        {"4k3/2p5/8/8/3P4/8/8/4K3 w - - 0 1", D4, WHITE, false},
        {"4k3/8/8/8/3P4/2p5/8/4K3 w - - 0 1", D4, WHITE, true},
        {"4k3/8/8/8/3P4/2p5/8/4K3 w - - 0 1", C3, BLACK, true},
        {"4k3/8/8/8/1P6/2p5/8/4K3 w - - 0 1", C3, BLACK, true},
        {"4k3/8/8/8/8/2p5/1P6/4K3 w - - 0 1", C3, BLACK, false},
        {"4k3/8/8/8/8/p7/7P/4K3 w - - 0 1", A3, BLACK, true},
    };
    for (const auto& c : cases) {
        const Position position = getPositionOfFen(c.fen);
        EXPECT_EQ(isPassedPawn(&position, c.square, c.color), c.passed) << c.fen << " square " << c.square;
    }
}

TEST(PawnStructure, FileSpans) {
    // White a2 (inside b5's attack span) and f3 (passed), black b5 (inside a2's span).
    const Position position = getPositionOfFen("6k1/8/8/1p6/8/5P2/P7/3K4 w - - 0 1");
    // The span is the highest minus the lowest file among the colour's own pawns and the enemy
    // king: files a, f and g give 6. Counting White's a2 for Black as well would give 3 instead of
    // 2.
    EXPECT_EQ(getPawnFileSpan(&position, WHITE), 6);  // a2 to the king on g8
    EXPECT_EQ(getPawnFileSpan(&position, BLACK), 2);  // b5 to the king on d1
    const EvaluationRecord record = getPawnRecord(position);
    // Asserted first, because the passed-pawn spans below depend on these sets.
    ASSERT_EQ(record.passedPawns[WHITE], setOf({F3}));
    ASSERT_EQ(record.passedPawns[BLACK], 0u);
    EXPECT_EQ(getPassedPawnFileSpan(&position, &record, WHITE), 1);  // f3 and g8
    EXPECT_EQ(getPassedPawnFileSpan(&position, &record, BLACK), 0);  // the king alone
    const Position bare = getPositionOfFen("6k1/8/8/8/8/8/8/3K4 w - - 0 1");
    // Without pawns the span is 0, wherever the enemy king stands.
    EXPECT_EQ(getPawnFileSpan(&bare, WHITE), 0);
}

TEST(PawnStructure, PawnSupportedByKing) {
    // The side to move in the FEN is part of the input: with the white king on b8 and the black
    // king on b5, a6 is supported with White to move and not with Black to move. Rook pawns follow
    // stricter rules: a king directly in front serves d5 but not a6, and a king on the sixth rank
    // is not enough for a5.
    const struct {
        const char* fen;
        Square pawn;
        Color color;
        bool supported;
    } cases[] = {
        {"8/1K6/P7/8/8/8/8/6k1 w - - 0 1", A6, WHITE, true},
        {"1K6/8/P7/8/8/8/8/6k1 b - - 0 1", A6, WHITE, true},   // distance 2, the black king far away
        {"1K6/8/P7/1k6/8/8/8/8 b - - 0 1", A6, WHITE, false},  // distance 2 and the black king touches a6
        {"1K6/8/P7/1k6/8/8/8/8 w - - 0 1", A6, WHITE, true},   // white to move
        {"8/K7/P7/8/8/8/8/6k1 w - - 0 1", A6, WHITE, false},   // same file
        {"8/8/1K6/P7/8/8/8/6k1 w - - 0 1", A5, WHITE, false},  // the king's sixth rank is too low for a rook pawn
        {"8/8/3K4/3P4/8/8/8/6k1 b - - 0 1", D5, WHITE, true},
        {"8/8/4KP2/8/8/8/8/6k1 w - - 0 1", F6, WHITE, false},  // the pawn is not below the king
        {"8/8/2K5/8/3P4/8/8/6k1 w - - 0 1", D4, WHITE, true},
        {"8/8/2K5/8/3Pk3/8/8/8 b - - 0 1", D4, WHITE, false},
        {"8/3K4/8/8/3P4/8/8/6k1 w - - 0 1", D4, WHITE, false},  // distance 3
        {"8/3K4/8/3P4/8/8/8/6k1 w - - 0 1", D5, WHITE, true},   // the seventh rank serves files b..g
        {"6K1/8/8/8/3p4/3k4/8/8 w - - 0 1", D4, BLACK, true},   // black king on its sixth rank
        {"6K1/8/8/8/8/p7/1k6/8 b - - 0 1", A3, BLACK, true},
    };
    for (const auto& c : cases) {
        const Position position = getPositionOfFen(c.fen);
        EXPECT_EQ(isPawnSupportedByKing(&position, c.pawn, c.color), c.supported) << c.fen;
    }
}

}  // namespace
