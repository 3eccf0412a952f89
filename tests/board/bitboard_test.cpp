/*
 * Checks the bitboard primitives against known positions and against a slow reference that follows
 * each ray one square at a time. The sliding attacks get the heaviest treatment: random
 * occupancies first, then each subset of each mask, where the magic and the rotated lookups must
 * agree with the walk. Smaller tests pin down edge results such as empty sets, board borders and
 * blocked paths. The last two rerun the table builders and the module initialisation, and expect
 * the tables in use to match.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "board/bitboard.h"
#include "board/bitboard_tables.h"
#include "tests/support.h"

namespace {

// Squares are bit numbers, file + 8 * rank, so A1 is bit 0 and H8 is bit 63. A square listed twice
// still counts once because the bits are ORed.
Bitboard setOf(std::initializer_list<int> squares) {
    Bitboard set = 0;
    for (int square : squares) set |= Bitboard{1} << square;
    return set;
}

// Independent reference: walk every ray square by square.
Bitboard walk(int square, Bitboard occupancy, bool rook) {
    const int rookSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    const int bishopSteps[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    Bitboard attacks = 0;
    for (int d = 0; d < 4; ++d) {
        const int* step = rook ? rookSteps[d] : bishopSteps[d];
        // File and rank are bounded separately, so a ray stops at the border instead of wrapping
        // from the h-file to the a-file of the next rank.
        for (int f = square % 8 + step[0], r = square / 8 + step[1]; f >= 0 && f < 8 && r >= 0 && r < 8;
             f += step[0], r += step[1]) {
            // The square is added before the blocker test, so the first occupied square belongs to
            // the attacks, whichever side owns it.
            attacks |= Bitboard{1} << (f + 8 * r);
            if (occupancy >> (f + 8 * r) & 1) break;
        }
    }
    return attacks;
}

TEST(Bitboard, MagicAttacksEqualRayWalkForRandomOccupancies) {
    // A fixed seed repeats the same occupancies on each run, so a failure can be reproduced.
    std::mt19937_64 random(20261226);
    for (int square = 0; square < 64; ++square) {
        for (int trial = 0; trial < 3000; ++trial) {
            Bitboard occupancy = random();
            // Each AND halves the expected density: about 32 occupied squares in a third of the
            // trials, 16 in the next and 8 in the last. Sparse boards matter because long rays
            // rarely survive on dense ones.
            if (trial % 3 == 1) occupancy &= random();
            if (trial % 3 == 2) occupancy &= random() & random();
            ASSERT_EQ(getMagicRookMoves(square, occupancy), walk(square, occupancy, true)) << square;
            ASSERT_EQ(getMagicBishopMoves(square, occupancy), walk(square, occupancy, false)) << square;
            ASSERT_EQ(getMagicQueenMoves(square, occupancy),
                      walk(square, occupancy, true) | walk(square, occupancy, false));
        }
    }
}

TEST(Bitboard, MagicAttacksCoverEverySubsetOfTheMask) {
    for (int square = 0; square < 64; ++square) {
        for (int rook = 0; rook < 2; ++rook) {
            const Bitboard mask = rook ? rookMagic[square].mask : bishopMagic[square].mask;
            Bitboard subset = 0;
            // The empty subset is both the first case and the end mark, so the test has to come
            // after the body.
            do {
                const Bitboard attacks = rook ? getMagicRookMoves(square, subset) : getMagicBishopMoves(square, subset);
                ASSERT_EQ(attacks, walk(square, subset, rook != 0));
                // The rotated lookup takes its occupancy from these prepared lines, which must be
                // rebuilt for each subset.
                LineOccupancy lines;
                getLineOccupancy(subset, &lines);
                ASSERT_EQ(attacks, rook ? getRotatedRookMoves(square, &lines) : getRotatedBishopMoves(square, &lines));
                // Subtracting the mask and masking again steps to the next larger subset. With
                // mask 101 in binary the sequence is 000, 001, 100, 101 and then 000 again, which
                // ends the loop after all four.
                subset = (subset - mask) & mask;
            } while (subset != 0);
        }
    }
}

TEST(Bitboard, MaskSizes) {
    // A8 and H1 are absent: the last square of a ray is attacked whether or not it is occupied, so
    // it need not be part of the lookup.
    EXPECT_EQ(rookMagic[A1].mask, setOf({A2, A3, A4, A5, A6, A7, B1, C1, D1, E1, F1, G1}));
    EXPECT_EQ(rookMagic[D1].mask, setOf({B1, C1, E1, F1, G1, D2, D3, D4, D5, D6, D7}));
    for (int square = 0; square < 64; ++square) {
        // The upper bounds match the table sizes used below: 12 relevant squares need 4096
        // entries, and 9 for a bishop need 512. A rook on D4 has the minimum of 10, a bishop on A2
        // the minimum of 5.
        EXPECT_GE(getNumberOfSetSquares(rookMagic[square].mask), 10);
        EXPECT_LE(getNumberOfSetSquares(rookMagic[square].mask), 12);
        EXPECT_GE(getNumberOfSetSquares(bishopMagic[square].mask), 5);
        EXPECT_LE(getNumberOfSetSquares(bishopMagic[square].mask), 9);
    }
}

TEST(Bitboard, PoppingSquares) {
    Bitboard empty = 0;
    // Popping from an empty set returns -1 and leaves the set at zero, so a loop may use the
    // result as its end condition.
    EXPECT_EQ(popHighestSquare(&empty), -1);
    EXPECT_EQ(popLowestSquare(&empty), -1);
    EXPECT_EQ(empty, 0u);
    Bitboard single = setOf({A1});
    EXPECT_EQ(popLowestSquare(&single), A1);
    EXPECT_EQ(single, 0u);
    single = setOf({A1});
    EXPECT_EQ(popHighestSquare(&single), A1);
    EXPECT_EQ(single, 0u);
    Bitboard corners = setOf({A1, H8});
    EXPECT_EQ(popHighestSquare(&corners), H8);
    EXPECT_EQ(popHighestSquare(&corners), A1);
    EXPECT_EQ(popHighestSquare(&corners), -1);
}

TEST(Bitboard, SquareListsAndCounts) {
    unsigned char squares[64];
    // The order is not plain ascending or descending. Squares come in groups of 16, lowest group
    // first, and from high to low inside a group: F1 (5), B1 (1), then E3 (20) from the second
    // group.
    ASSERT_EQ(getSquares(setOf({B1, F1, E3}), squares), 3);
    EXPECT_EQ(squares[0], F1);
    EXPECT_EQ(squares[1], B1);
    EXPECT_EQ(squares[2], E3);
    // The filler byte shows that an empty set leaves the first slot of the caller's array
    // unwritten.
    std::memset(squares, 0xee, sizeof squares);
    EXPECT_EQ(getSquares(0, squares), 0);
    EXPECT_EQ(squares[0], 0xee);
    EXPECT_EQ(getSquares(~Bitboard{0}, squares), 64);
    // On a full board the first group runs from 15 down to 0 and the last from 63 down to 48,
    // which gives these two end values.
    EXPECT_EQ(squares[0], 15);
    EXPECT_EQ(squares[63], 48);
    std::mt19937_64 random(7);
    for (int i = 0; i < 1000; ++i) {
        const Bitboard set = random() & random();
        int sum = 0;
        for (int chunk = 0; chunk < 4; ++chunk) sum += bitCount16[(set >> (16 * chunk)) & 0xffff];
        EXPECT_EQ(getNumberOfSetSquares(set), sum);
        Bitboard copy = set;
        int highestPopped = popHighestSquare(&copy);
        // The builtin is undefined for zero, so the empty set needs its own branch.
        EXPECT_EQ(highestPopped, set == 0 ? -1 : 63 - __builtin_clzll(set));
    }
    EXPECT_EQ(highestBit16[0], -1);
    EXPECT_EQ(lowestBit16[0], -1);
    EXPECT_EQ(highestBit16[0x8001], 15);
    EXPECT_EQ(lowestBit16[0x8001], 0);
    // The two rank bytes, 0x01 and 0x02, are folded onto one: files a and b give 3.
    EXPECT_EQ(fileFold16[0x0102], 3);
}

TEST(Bitboard, FlipsFilesAndSpans) {
    // The flip mirrors ranks and keeps files.
    EXPECT_EQ(getFlippedBitboard(setOf({A2, H8})), setOf({A7, H1}));
    EXPECT_EQ(getFileSpan(setOf({A3, H5})), 7);
    EXPECT_EQ(getFileSpan(setOf({C2, C7})), 0);
    // An empty set and a set on a single file both give 0, so the span alone cannot tell them
    // apart.
    EXPECT_EQ(getFileSpan(0), 0);
    // Bit 2 stands for the c-file and bit 7 for the h-file: 0x04 + 0x80 = 0x84.
    EXPECT_EQ(getOccupiedFiles(setOf({C2, H7})), 0x84);
    // The minimum is 1 even when the set holds the square itself; 0 is the answer for an empty
    // set. The maximum below does return 0 for the square itself.
    EXPECT_EQ(getMinimalDistance(setOf({E4}), E4), 1);
    EXPECT_EQ(getMinimalDistance(0, E4), 0);
    // Distance is counted in king steps: H1 is three files and three ranks from E4, so it is 3
    // away, just like E7.
    EXPECT_EQ(getMinimalDistance(setOf({E7, H1}), E4), 3);
    EXPECT_EQ(getMaximalDistance(setOf({E7, H1}), E4), 3);
    EXPECT_EQ(getMaximalDistance(setOf({A8}), H1), 7);
    EXPECT_EQ(getMaximalDistance(setOf({E4}), E4), 0);
}

TEST(Bitboard, SlidingAttackExamples) {
    EXPECT_EQ(getNumberOfSetSquares(getMagicRookMoves(A1, 0)), 14);
    EXPECT_EQ(getMagicRookMoves(A1, setOf({A4})), setOf({A2, A3, A4, B1, C1, D1, E1, F1, G1, H1}));
    EXPECT_EQ(getMagicBishopMoves(D4, setOf({F6, B2})), setOf({C3, B2, E5, F6, C5, B6, A7, E3, F2, G1}));
}

TEST(Bitboard, EmptyBoardMoveRows) {
    EXPECT_EQ(emptyBoardMoves[WHITE_PAWN][H2], setOf({G3}));
    EXPECT_EQ(emptyBoardMoves[BLACK_PAWN][A7], setOf({B6}));
    EXPECT_EQ(emptyBoardMoves[WHITE_PAWN][E8], 0u);
    // The table row holds both capture squares, but with an occupancy only the occupied one
    // remains: D5 without F5.
    EXPECT_EQ(getPieceAttacks(E4, WHITE_PAWN, setOf({D5})), setOf({D5}));
    EXPECT_EQ(getKnightMoves(A1), setOf({B3, C2}));
    EXPECT_EQ(getKnightMoves(H8), setOf({G6, F7}));
    EXPECT_EQ(getKingMoves(H1), setOf({G1, G2, H2}));
    // These row numbers must stay empty for each square, so looking one up yields no moves.
    for (int row : {0, 1, 2, 3, 5, 7, 9, 11}) {
        for (int square = 0; square < 64; ++square) EXPECT_EQ(emptyBoardMoves[row][square], 0u);
    }
    for (int square = 0; square < 64; ++square) {
        EXPECT_EQ(emptyBoardMoves[QUEEN][square], getMagicQueenMoves(square, 0));
        EXPECT_EQ(emptyBoardMoves[ROOK][square], getMagicRookMoves(square, 0));
    }
}

TEST(Bitboard, CastlingTargets) {
    const Bitboard rooksAndKing = setOf({A1, E1, H1});
    EXPECT_EQ(getCastlingMoves(WHITE, 3, rooksAndKing), setOf({C1, G1}));
    // A piece on D1 stands between king and rook and removes only the queen side target.
    EXPECT_EQ(getCastlingMoves(WHITE, 3, rooksAndKing | setOf({D1})), setOf({G1}));
    EXPECT_EQ(getCastlingMoves(WHITE, 1, rooksAndKing | setOf({B1})), setOf({G1}));
    // Rights 3 are the two white bits, so Black gets nothing from them. Black's bits are 4 for the
    // king side and 8 for the queen side.
    EXPECT_EQ(getCastlingMoves(BLACK, 3, 0), 0u);
    EXPECT_EQ(getCastlingMoves(BLACK, 12, setOf({A8, E8, H8})), setOf({C8, G8}));
    EXPECT_EQ(getCastlingMoves(BLACK, 4, setOf({A8, E8, F8, H8})), 0u);
}

TEST(Bitboard, LinesBetweenAndBehind) {
    EXPECT_EQ(getSquaresBetween(A1, H8), setOf({B2, C3, D4, E5, F6, G7}));
    // Zero covers three different cases: squares not on a common line, neighbours, and identical
    // squares.
    EXPECT_EQ(getSquaresBetween(A1, B3), 0u);
    EXPECT_EQ(getSquaresBetween(A1, B2), 0u);
    EXPECT_EQ(getSquaresBetween(A1, A1), 0u);
    EXPECT_EQ(getSquaresBetween(H1, A1), setOf({B1, C1, D1, E1, F1, G1}));
    // The second square is the viewpoint: seen from A1, the squares beyond C3 run on to H8. If the
    // first square is already at the border, the result is empty.
    EXPECT_EQ(getSquaresBehind(C3, A1), setOf({D4, E5, F6, G7, H8}));
    EXPECT_EQ(getSquaresBehind(H8, A1), 0u);
    EXPECT_EQ(getSquaresBehind(A2, C2), 0u);
    EXPECT_EQ(getSquaresBehind(B2, C2), setOf({A2}));
    // Each line includes its far end but not the starting square A1.
    EXPECT_EQ(getUnionOfLines(A1, setOf({A4, D4})), setOf({A2, A3, A4, B2, C3, D4}));
}

TEST(Bitboard, PawnPushes) {
    EXPECT_EQ(getPawnPushTargets(WHITE, E2, 0), setOf({E3, E4}));
    EXPECT_EQ(getPawnPushTargets(WHITE, E2, setOf({E4})), setOf({E3}));
    // A piece directly in front blocks the double step too.
    EXPECT_EQ(getPawnPushTargets(WHITE, E2, setOf({E3})), 0u);
    EXPECT_EQ(getPawnPushTargets(BLACK, D7, 0), setOf({D6, D5}));
    EXPECT_EQ(getPawnPushTargets(BLACK, D6, 0), setOf({D5}));
    EXPECT_EQ(getPawnPushOrigins(WHITE, E4, 0), setOf({E2}));
    // The nearer origin wins when it is occupied; with E3 empty, the case above looks back to E2.
    EXPECT_EQ(getPawnPushOrigins(WHITE, E4, setOf({E3})), setOf({E3}));
    EXPECT_EQ(getPawnPushOrigins(BLACK, E5, 0), setOf({E7}));
    // No double step ends on E3 for Black, so the single step origin is returned although the
    // board is empty.
    EXPECT_EQ(getPawnPushOrigins(BLACK, E3, 0), setOf({E4}));
    EXPECT_EQ(getPieceMoves(E2, WHITE_PAWN, setOf({D3, F3})), setOf({D3, F3, E3, E4}));
}

TEST(Bitboard, DirectionalMasksAndShifts) {
    EXPECT_EQ(forwardSquares[WHITE][E7], rankSquares[7]);
    EXPECT_EQ(forwardSquares[WHITE][E8], 0u);
    EXPECT_EQ(forwardSquares[BLACK][E2], rankSquares[0]);
    EXPECT_EQ(backwardSquares[BLACK][E7], rankSquares[7]);
    EXPECT_EQ(westSquares[C4], fileSquares[0] | fileSquares[1]);
    EXPECT_EQ(eastSquares[G4], fileSquares[7]);
    // The two files may be given in either order; here the higher one comes first.
    EXPECT_EQ(fileRangeSquares[5][3], fileSquares[3] | fileSquares[4] | fileSquares[5]);
    EXPECT_EQ(shiftWest(setOf({A1, B1})), setOf({A1}));
    // H1 must drop out. A bare shift by one would carry bit 7 to bit 8, which is A2.
    EXPECT_EQ(shiftEast(setOf({H1, G1})), setOf({H1}));
    EXPECT_EQ(getWhitePawnAttacks(setOf({A2, H2})), setOf({B3, G3}));
    EXPECT_EQ(getBlackPawnAttacks(setOf({A7, H7})), setOf({B6, G6}));
    EXPECT_EQ(squaresWithinDistance[0][E4], setOf({E4}));
    // Both sets include the centre: 8 neighbours plus 1, and 4 orthogonal neighbours plus 1.
    EXPECT_EQ(getNumberOfSetSquares(squaresWithinDistance[1][E4]), 9);
    EXPECT_EQ(getNumberOfSetSquares(squaresWithinTaxiDistance[1][E4]), 5);
    // The farthest corner is 7 files and 7 ranks away, so 14 taxi steps reach the whole board.
    EXPECT_EQ(squaresWithinTaxiDistance[14][A1], ~Bitboard{0});
    Bitboard corner = setOf({A1});
    // The set is overwritten in place, and the starting square is not kept.
    replaceWithKingMoves(&corner);
    EXPECT_EQ(corner, setOf({A2, B1, B2}));
}

TEST(Bitboard, KingStepCount) {
    EXPECT_EQ(getKingStepCount(A1, setOf({B2}), ~Bitboard{0}), 1);
    EXPECT_EQ(getKingStepCount(A1, setOf({H8}), ~Bitboard{0}), 7);
    // All neighbours of A1 are barred, so the target is out of reach. The result is still a
    // positive number, not a special mark.
    EXPECT_EQ(getKingStepCount(A1, setOf({A3}), ~setOf({A2, B2, B1})), 2);
    // A closed corner: the region stops growing one step after it filled up.
    EXPECT_EQ(getKingStepCount(A1, setOf({A8}), setOf({A1, A2, B1, B2})), 3);
}

// The large tables are generated by the build; their builders run here again must give every
// entry of them, so the two can never drift apart.
TEST(Bitboard, BuiltInTablesEqualTheBuilders) {
    // Allocated on the heap because four times 65536 lists would be a heavy load for the stack.
    const std::unique_ptr<SquareList16[][65536]> lists(new SquareList16[4][65536]());
    buildSquareLists(lists.get());
    for (int chunk = 0; chunk < 4; ++chunk) {
        for (int value = 0; value < 65536; ++value) {
            const SquareList16 &built = lists[chunk][value], &builtIn = squareLists[chunk][value];
            ASSERT_EQ(built.count, builtIn.count) << chunk << " " << value;
            // Only the first count entries are compared; what lies behind them has no meaning.
            for (int i = 0; i < built.count; ++i) ASSERT_EQ(built.squares[i], builtIn.squares[i]) << value;
        }
    }
    std::vector<SquareLines> lines(64);
    std::vector<RotatedAttacks> rotated(64);
    buildRotatedAttacks(lines.data(), rotated.data());
    std::vector<MagicEntry<4096>> rook(64);
    std::vector<MagicEntry<512>> bishop(64);
    buildMagicEntries(rook.data(), bishop.data());
    for (int square = 0; square < 64; ++square) {
        // The comparison covers whole entries, including attack slots that a small mask does not
        // need: a bishop mask of 5 squares has just 32 subsets for 512 slots.
        ASSERT_EQ(std::memcmp(&lines[square], &squareLines[square], sizeof(SquareLines)), 0) << square;
        ASSERT_EQ(std::memcmp(&rotated[square], &rotatedAttacks[square], sizeof(RotatedAttacks)), 0) << square;
        ASSERT_EQ(std::memcmp(&rook[square], &rookMagic[square], sizeof(MagicEntry<4096>)), 0) << square;
        ASSERT_EQ(std::memcmp(&bishop[square], &bishopMagic[square], sizeof(MagicEntry<512>)), 0) << square;
    }
    // A spot check that the comparison sees real content.
    EXPECT_EQ(squareLists[1][0x8001].count, 2);
    // List entries are board squares, not bit positions within the chunk: bit 15 of chunk 1 is 16
    // + 15 = 31, and bit 0 is 16.
    EXPECT_EQ(squareLists[1][0x8001].squares[0], 31);
    EXPECT_EQ(squareLists[1][0x8001].squares[1], 16);
}

TEST(Bitboard, InitialisingTwiceChangesNothing) {
    // A copy is needed, since the second initialisation may write to the very table being
    // compared.
    const std::vector<Bitboard> before(&rookMagic[E4].attacks[0], &rookMagic[E4].attacks[4096]);
    const Bitboard between = squaresBetween[A1][H8];
    initializeModuleBitboard();
    EXPECT_EQ(std::vector<Bitboard>(&rookMagic[E4].attacks[0], &rookMagic[E4].attacks[4096]), before);
    EXPECT_EQ(squaresBetween[A1][H8], between);
}

}  // namespace
