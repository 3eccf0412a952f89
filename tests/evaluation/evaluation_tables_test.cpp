/*
 * Compares the evaluation's precomputed tables and masks with values that are written out or
 * worked out again by simpler means. Two small helpers build the expected square sets, one from a
 * list of squares and one from a condition on file and rank. Hand-picked examples stand beside
 * loops over all squares, which check symmetry, bounds and full definitions. One test changes
 * shared settings and puts them back at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>

#include "board/bitboard.h"
#include "board/encoding.h"
#include "board/settings.h"
#include "evaluation/evaluation_tables.h"
#include "tests/support.h"

namespace {

// Squares are bit numbers from a1 = 0 to h8 = 63; a square named twice does no harm, since bits
// are only set.
Bitboard setOf(std::initializer_list<int> squares) {
    Bitboard set = 0;
    for (int square : squares) set |= Bitboard{1} << square;
    return set;
}

// Every square whose file and rank satisfy the predicate; an independent reference for the masks.
template <typename Predicate>
Bitboard squaresWhere(Predicate predicate) {
    Bitboard set = 0;
    for (int square = 0; square < 64; ++square) {
        // File and rank both run from 0 to 7: e4 is 28, which gives file 4 and rank 3.
        if (predicate(square % 8, square / 8)) set |= Bitboard{1} << square;
    }
    return set;
}

// One row of expected values, with the two halves of the packed value kept apart so that a failure
// shows which one is off.
struct PieceSquareCase {
    Piece piece;
    Square square;
    int opening, endgame;
};

TEST(EvaluationTables, PieceSquareValuesWithDefaultMaterial) {
    // Sums are written as material plus the bonus of the square: a knight on e4 has 353 + 16 = 369
    // in the opening. Black rows use the mirrored square, so a black knight on e5 has the same
    // value. King rows have no material part, and a pawn on a8 gets no bonus.
    const PieceSquareCase cases[] = {
        {WHITE_KNIGHT, E4, 353 + 16, 352 + 7},
        {BLACK_KNIGHT, E5, 353 + 16, 352 + 7},
        {WHITE_PAWN, D4, 88 + 22, 112 - 3},
        {BLACK_PAWN, E5, 88 + 22, 112 - 3},
        {WHITE_PAWN, H2, 88 - 10, 112 - 3},
        {WHITE_PAWN, A8, 88, 112},
        {WHITE_KNIGHT, A8, 353 - 75, 352 - 40},
        {WHITE_KNIGHT, H1, 353 - 52, 352 - 40},
        {WHITE_BISHOP, C1, 329 - 13, 352 - 13},
        {BLACK_BISHOP, F8, 329 - 13, 352 - 13},
        {WHITE_ROOK, A4, 528 - 4, 560 + 1},
        {WHITE_ROOK, G7, 528 - 2, 560 + 1},
        {WHITE_QUEEN, A1, 1078 + 3, 1120 - 31},
        {BLACK_QUEEN, D5, 1078 + 3, 1120 + 7},
        {WHITE_KING, G1, 121, 30},
        {BLACK_KING, G8, 121, 30},
        {WHITE_KING, E5, 36, 98},
        {BLACK_KING, A1, 36, 7},
    };
    for (const PieceSquareCase& c : cases) {
        const PackedValue value = pieceSquareValue[c.piece][c.square];
        EXPECT_EQ(getOpeningValue(value), c.opening) << c.piece << " on " << c.square;
        EXPECT_EQ(getEndgameValue(value), c.endgame) << c.piece << " on " << c.square;
    }
    // Codes below WHITE_KING stand for no piece, so a lookup with an empty square's code adds
    // nothing.
    for (Piece piece = 0; piece < WHITE_KING; ++piece) {
        for (Square square = 0; square < 64; ++square) EXPECT_EQ(pieceSquareValue[piece][square], 0);
    }
}

TEST(EvaluationTables, BlackRowsMirrorWhiteRowsAndFilesAreSymmetric) {
    for (Piece piece = WHITE_KING; piece <= WHITE_QUEEN; piece += 2) {
        for (Square square = 0; square < 64; ++square) {
            // The low bit of a piece code is the colour. Exclusive or with 56 mirrors the rank, e2
            // (12) to e7 (52), and with 7 it mirrors the file, b1 (1) to g1 (6).
            EXPECT_EQ(pieceSquareValue[piece | 1][square], pieceSquareValue[piece][square ^ 56]) << piece << square;
            EXPECT_EQ(pieceSquareValue[piece][square], pieceSquareValue[piece][square ^ 7]) << piece << square;
        }
    }
}

// The builder adds exactly the given material per kind; pawns and kings take none of it.
TEST(EvaluationTables, BuilderAddsTheGivenMaterial) {
    // A table of its own, so the shared start-up table that other tests read stays unchanged.
    static PackedValue table[16][64];
    const PieceMaterial material{packValues(900, 1000), packValues(500, 520), packValues(300, 310),
                                 packValues(280, 290)};
    buildPieceSquareValues(material, table);
    // The bonus of the square is the same in both tables and cancels out, which leaves the
    // difference in material. For the queen's opening value that is 900 - 1078 = -178 on each
    // square and for either colour.
    const struct {
        Piece piece;
        int opening, endgame;
    } added[] = {
        {WHITE_QUEEN, 900 - 1078, 1000 - 1120},
        {WHITE_ROOK, 500 - 528, 520 - 560},
        {WHITE_BISHOP, 300 - 329, 310 - 352},
        {WHITE_KNIGHT, 280 - 353, 290 - 352},
        {WHITE_PAWN, 0, 0},
        {WHITE_KING, 0, 0},
    };
    for (const auto& kind : added) {
        for (Color color = WHITE; color <= BLACK; ++color) {
            for (Square square = 0; square < 64; ++square) {
                const PackedValue built = table[kind.piece | color][square];
                const PackedValue startup = pieceSquareValue[kind.piece | color][square];
                EXPECT_EQ(getOpeningValue(built) - getOpeningValue(startup), kind.opening) << kind.piece << square;
                EXPECT_EQ(getEndgameValue(built) - getEndgameValue(startup), kind.endgame) << kind.piece << square;
            }
        }
    }
}

TEST(EvaluationTables, SettingsChangedAfterStartupChangeNoTable) {
    // The settings are shared by the whole test program, so the old values are kept for the end.
    // The three table entries are copied by value, as a reference would follow a changed table and
    // hide the change.
    const int knightOpening = readSetting(valueKnightOpening);
    const int queenEndgame = readSetting(valueQueenEndgame);
    const int pawnOpening = readSetting(valuePawnOpening), pawnEndgame = readSetting(valuePawnEndgame);
    const PackedValue knightOnE4 = pieceSquareValue[WHITE_KNIGHT][E4];
    const PackedValue queenOnD1 = pieceSquareValue[BLACK_QUEEN][D1];
    const PackedValue pawnOnD4 = pieceSquareValue[WHITE_PAWN][D4];

    // The new values differ from the defaults 353, 1120, 88 and 112, so a table that followed them
    // would be noticed.
    writeSetting(valueKnightOpening, 400);
    writeSetting(valueQueenEndgame, 1200);
    writeSetting(valuePawnOpening, 120);
    writeSetting(valuePawnEndgame, 140);
    // The settings themselves change, and a fresh build would see them ...
    static PackedValue fresh[16][64];
    // readPieceMaterial takes the settings as they are at this moment, while the square bonuses
    // stay the same: 16 for the knight on e4 and -11 for the queen on d1.
    buildPieceSquareValues(readPieceMaterial(), fresh);
    EXPECT_EQ(getOpeningValue(fresh[WHITE_KNIGHT][E4]), 400 + 16);
    EXPECT_EQ(getEndgameValue(fresh[BLACK_QUEEN][D1]), 1200 - 11);
    // ... but the pawn entries follow no setting,
    EXPECT_EQ(fresh[WHITE_PAWN][D4], pawnOnD4);
    // and a second run of the initialiser leaves the start-up tables alone.
    EXPECT_EQ(initializeModuleEvaluation(), 0);
    EXPECT_EQ(pieceSquareValue[WHITE_KNIGHT][E4], knightOnE4);
    EXPECT_EQ(pieceSquareValue[BLACK_QUEEN][D1], queenOnD1);
    EXPECT_EQ(getOpeningValue(pieceSquareValue[WHITE_KNIGHT][E4]), 369);

    // Later tests rely on the defaults. The checks above are EXPECT, not ASSERT, so a failure
    // among them does not skip this restoring.
    writeSetting(valueKnightOpening, knightOpening);
    writeSetting(valueQueenEndgame, queenEndgame);
    writeSetting(valuePawnOpening, pawnOpening);
    writeSetting(valuePawnEndgame, pawnEndgame);
}

TEST(EvaluationTables, PawnMaskExamples) {
    // File 0 is the a-file and file 7 the h-file.
    const Bitboard filesAToG = ~fileSquares[7], filesBToH = ~fileSquares[0];
    // A white pawn on a2 has six ranks to go, so its square reaches six files to the right, a to
    // g, and covers everything from its own rank upwards.
    EXPECT_EQ(squareOfPawn[WHITE][A2], filesAToG & ~rankSquares[0]);
    EXPECT_EQ(squareOfPawn[BLACK][H7], filesBToH & ~rankSquares[7]);
    EXPECT_EQ(squareOfPawn[WHITE][E7], setOf({D7, E7, F7, D8, E8, F8}));
    // A black pawn on c4 has three ranks to go: files up to c + 3 = f, and on the left the board's
    // edge cuts the square off.
    EXPECT_EQ(squareOfPawn[BLACK][C4], squaresWhere([](int f, int r) { return r <= 3 && f <= 5; }));
    EXPECT_EQ(frontRegion[WHITE][A7], setOf({A7, B7, A8, B8}));
    EXPECT_EQ(frontRegion[BLACK][E2], setOf({D2, E2, F2, D1, E1, F1}));
    // The rear masks include the pawn's own rank, which is why b1 appears for a1; the front masks
    // leave it out.
    EXPECT_EQ(adjacentRearSquares[WHITE][A1], setOf({B1}));
    EXPECT_EQ(adjacentRearSquares[BLACK][H7], setOf({G7, G8}));
    EXPECT_EQ(adjacentFrontSquares[WHITE][B6], setOf({A7, A8, C7, C8}));
    EXPECT_EQ(frontFile[BLACK][D3], setOf({D2, D1}));
    EXPECT_EQ(adjacentFiles[H5], fileSquares[6]);
    EXPECT_EQ(besideSquares[A4], setOf({B4}));
    EXPECT_EQ(besideSquares[E4], setOf({D4, F4}));
    // The path runs from the rook towards the centre and ends on the c- or f-file. It is empty for
    // the squares c to f of the back rank and for a square such as d5 away from it.
    const struct {
        Square square;
        Bitboard path;
    } rookPaths[] = {
        {A1, setOf({B1, C1})},
        {B1, setOf({C1})},
        {C1, 0},
        {D1, 0},
        {E1, 0},
        {F1, 0},
        {G1, setOf({F1})},
        {H1, setOf({G1, F1})},
        {A8, setOf({B8, C8})},
        {H8, setOf({G8, F8})},
        {D5, 0},
    };
    for (const auto& c : rookPaths) EXPECT_EQ(trappedRookPath[c.square], c.path) << c.square;
}

// Each mask against its definition in coordinates, for every square and colour.
TEST(EvaluationTables, PawnMasksMatchTheirDefinitions) {
    for (Square s = 0; s < 64; ++s) {
        const int file = s % 8, rank = s / 8;
        EXPECT_EQ(adjacentFiles[s], squaresWhere([&](int f, int) { return std::abs(f - file) == 1; }));
        EXPECT_EQ(besideSquares[s], squaresWhere([&](int f, int r) { return r == rank && std::abs(f - file) == 1; }));
        for (Color c = WHITE; c <= BLACK; ++c) {
            // Ranks counted from the colour's own side.
            const auto ahead = [&](int r) { return c == WHITE ? r > rank : r < rank; };
            EXPECT_EQ(frontFile[c][s], squaresWhere([&](int f, int r) { return f == file && ahead(r); }));
            EXPECT_EQ(adjacentFrontSquares[c][s],
                      squaresWhere([&](int f, int r) { return std::abs(f - file) == 1 && ahead(r); }));
            // Not ahead means behind or level, so the front and rear masks together make up the
            // two adjacent files without overlapping.
            EXPECT_EQ(adjacentRearSquares[c][s],
                      squaresWhere([&](int f, int r) { return std::abs(f - file) == 1 && !ahead(r); }));
            EXPECT_EQ(frontRegion[c][s],
                      squaresWhere([&](int f, int r) { return std::abs(f - file) <= 1 && (ahead(r) || r == rank); }));
            // Ranks left until promotion: 7 - rank for White, rank for Black, and 0 on the last
            // rank.
            const int toGo = c == WHITE ? 7 - rank : rank;
            // A square belongs when it is not behind the pawn and no more king steps away than the
            // pawn has ranks to go. For a white pawn on e5 that is 3, which gives the files b to h
            // on ranks 5 to 8.
            EXPECT_EQ(squareOfPawn[c][s], squaresWhere([&](int f, int r) {
                          return (ahead(r) || r == rank) && std::max(std::abs(f - file), std::abs(r - rank)) <= toGo;
                      }));
        }
        // Black masks are white ones seen from the other side.
        EXPECT_EQ(frontRegion[BLACK][s], getFlippedBitboard(frontRegion[WHITE][s ^ 56]));
        EXPECT_EQ(squareOfPawn[BLACK][s], getFlippedBitboard(squareOfPawn[WHITE][s ^ 56]));
    }
}

TEST(EvaluationTables, KingAttackCurve) {
    // The value is i * i * 12 / 100 rounded down, but it rises by at most 12 per step and stops at
    // 500. At 52 the square gives 324; at 53 it would give 337, so the step limit holds it at 336.
    // Thirteen more steps reach 492 at 66, and the cap takes over at 67.
    const struct {
        int index, value;
    } cases[] = {{0, 0},    {1, 0},    {3, 1},    {5, 3},    {9, 9},    {10, 12},  {49, 288},
                 {50, 300}, {51, 312}, {52, 324}, {53, 336}, {66, 492}, {67, 500}, {99, 500}};
    for (const auto& c : cases) EXPECT_EQ(kingAttackCurve[c.index], c.value) << c.index;
    // Holds for the whole curve what the examples show for single points: it does not fall, does
    // not jump by more than 12 and does not exceed the quadratic. The loop starts at 1 because
    // each entry is compared with the one before it.
    for (int i = 1; i < 100; ++i) {
        EXPECT_GE(kingAttackCurve[i], kingAttackCurve[i - 1]) << i;
        EXPECT_LE(kingAttackCurve[i], kingAttackCurve[i - 1] + 12) << i;
        EXPECT_LE(kingAttackCurve[i], i * i * 12 / 100) << i;
    }
}

TEST(EvaluationTables, KingPawnAttackOrigins) {
    // Black pawns that attack d1, f1, d2, e2 or f2.
    EXPECT_EQ(kingPawnAttackOrigins[E1][BLACK], setOf({C2, E2, G2, C3, D3, E3, F3, G3}));
    // White pawns that attack f8, h8, f7, g7 or h7.
    EXPECT_EQ(kingPawnAttackOrigins[G8][WHITE], setOf({E7, G7, E6, F6, G6, H6}));
    for (Square king = 0; king < 64; ++king) {
        for (Color c = WHITE; c <= BLACK; ++c) {
            Bitboard origins = 0;
            for (Square w = 0; w < 64; ++w) {
                // A pawn square counts when its capture squares meet the squares around the king.
                // The king's own square is not among those: a white pawn on f7 attacks only e8 and
                // g8, so it is missing from the set for g8.
                if ((emptyBoardMoves[PAWN | c][w] & emptyBoardMoves[KING][king]) != 0) origins |= setOf({w});
            }
            EXPECT_EQ(kingPawnAttackOrigins[king][c], origins) << king << " " << c;
        }
    }
}

TEST(EvaluationTables, MateDriveValues) {
    // The plain drive is 9 in all four corners and 0 on d4 and e5. The other two tables tell the
    // corners apart: the dark one gives 24 on a1 and h8 but 3 on h1 and a8, and the light one has
    // these the other way round.
    const struct {
        Square square;
        int drive, dark, light;
    } cases[] = {
        {A1, 9, 24, 3}, {H8, 9, 24, 3},  {H1, 9, 3, 24}, {A8, 9, 3, 24}, {D4, 0, 3, 0},
        {E5, 0, 3, 0},  {A4, 6, 15, 12}, {B2, 6, 17, 2}, {G7, 6, 17, 2}, {E1, 6, 12, 15},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mateDriveValue[c.square], c.drive) << c.square;
        EXPECT_EQ(mateDriveDarkValue[c.square], c.dark) << c.square;
        EXPECT_EQ(mateDriveLightValue[c.square], c.light) << c.square;
    }
}

TEST(EvaluationTables, SquareWeights) {
    // Rows are ranks from 1 to 8. The weights are the same seen from either side and from left or
    // right, and the first and last ranks have none.
    const int pawnRanks[8][8] = {{0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 2, 2, 2, 2, 1, 1}, {1, 2, 3, 3, 3, 3, 2, 1},
                                 {1, 2, 3, 5, 5, 3, 2, 1}, {1, 2, 3, 5, 5, 3, 2, 1}, {1, 2, 3, 3, 3, 3, 2, 1},
                                 {1, 1, 2, 2, 2, 2, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0}};
    // Only the first three ranks have rows of their own. From the fourth rank on the weight is 15,
    // and the rank test below also keeps the index inside the three rows.
    const int shelterRanks[3][8] = {{2, 0, 2, 5, 5, 2, 0, 2}, {2, 2, 4, 8, 8, 4, 2, 2}, {7, 10, 12, 12, 12, 12, 10, 7}};
    for (Square s = 0; s < 64; ++s) {
        EXPECT_EQ(pawnSquareWeight[s], pawnRanks[getRank(s)][getFile(s)]) << s;
        EXPECT_EQ(shelterWeight[s], getRank(s) < 3 ? shelterRanks[getRank(s)][getFile(s)] : 15) << s;
    }
    EXPECT_EQ(pawnSquareWeight[E4], 5);
    EXPECT_EQ(shelterWeight[G1], 0);
}

TEST(EvaluationTables, ThreatAndPinTables) {
    // The table is part of each row, so one list serves both. The first index is the acting piece
    // and the second the other one. Pins may involve a piece of the same colour, as a white rook
    // with its own king gives 3 and 5, whereas threats between pieces of one colour are 0.
    const struct {
        const PieceTable& table;
        Piece acting, other;
        int opening, endgame;
    } cases[] = {
        {threatValue, WHITE_KNIGHT, BLACK_ROOK, 10, 12}, {threatValue, BLACK_KNIGHT, WHITE_QUEEN, 10, 12},
        {threatValue, WHITE_BISHOP, BLACK_KNIGHT, 6, 6}, {threatValue, WHITE_QUEEN, BLACK_ROOK, 2, 2},
        {threatValue, BLACK_PAWN, WHITE_KNIGHT, -6, -8}, {threatValue, WHITE_PAWN, BLACK_QUEEN, -10, -12},
        {threatValue, WHITE_KNIGHT, WHITE_ROOK, 0, 0},   {threatValue, WHITE_ROOK, BLACK_ROOK, 0, 0},
        {threatValue, WHITE_QUEEN, BLACK_QUEEN, 0, 0},   {threatValue, WHITE_KING, BLACK_QUEEN, 0, 0},
        {pinValue, WHITE_ROOK, WHITE_KING, 3, 5},        {pinValue, WHITE_ROOK, BLACK_QUEEN, 10, 20},
        {pinValue, BLACK_BISHOP, WHITE_ROOK, 15, 25},    {pinValue, WHITE_BISHOP, WHITE_PAWN, 3, 5},
        {pinValue, WHITE_QUEEN, WHITE_PAWN, 1, 2},       {pinValue, WHITE_QUEEN, BLACK_BISHOP, 2, 5},
        {pinValue, BLACK_QUEEN, BLACK_KNIGHT, 2, 4},     {pinValue, WHITE_QUEEN, BLACK_QUEEN, 0, 0},
        {pinValue, WHITE_ROOK, BLACK_ROOK, 0, 0},        {pinValue, WHITE_KNIGHT, BLACK_ROOK, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.table[c.acting][c.other], packValues(c.opening, c.endgame)) << c.acting << " " << c.other;
    }
    for (const PieceTable* table : {&threatValue, &pinValue}) {
        for (Piece acting = 0; acting < 16; ++acting) {
            for (Piece other = 0; other < 16; ++other) {
                // Swapping both colours must not change a value: a black knight against a white
                // rook equals a white knight against a black rook. acting & 14 clears the colour
                // bit, so the white row is the reference for both codes of a pair.
                EXPECT_EQ((*table)[acting | 1][other ^ 1], (*table)[acting & 14][other]) << acting << " " << other;
                // Nothing for empty codes or for a king acting.
                if (acting < WHITE_ROOK || other < WHITE_KING) {
                    // The first bound works because king codes are the lowest real ones, with
                    // those of the other kinds from WHITE_ROOK upwards.
                    EXPECT_EQ((*table)[acting][other], 0);
                }
            }
        }
    }
    // A piece threatens only enemy pieces, never its own.
    for (Piece acting = WHITE_KING; acting < 16; ++acting) {
        for (Piece other = WHITE_KING; other < 16; ++other) {
            // Equal low bits mean equal colours.
            if ((acting & 1) == (other & 1)) {
                EXPECT_EQ(threatValue[acting][other], 0) << acting << " " << other;
            }
        }
    }
}

TEST(EvaluationTables, FixedMasks) {
    // Files 2 to 5 are c to f, and ranks count from 0: White's set is c3 to f4 and Black's c5 to
    // f6, its mirror image.
    EXPECT_EQ(holeSquares[WHITE], squaresWhere([](int f, int r) { return f >= 2 && f <= 5 && (r == 2 || r == 3); }));
    EXPECT_EQ(holeSquares[BLACK], squaresWhere([](int f, int r) { return f >= 2 && f <= 5 && (r == 4 || r == 5); }));
    // One rank deeper than the sets above: c2 to f4 for White and c5 to f7 for Black.
    EXPECT_EQ(spaceArea[WHITE], squaresWhere([](int f, int r) { return f >= 2 && f <= 5 && r >= 1 && r <= 3; }));
    EXPECT_EQ(spaceArea[BLACK], squaresWhere([](int f, int r) { return f >= 2 && f <= 5 && r >= 4 && r <= 6; }));
    EXPECT_EQ(centreFiles, squaresWhere([](int f, int) { return f == 3 || f == 4; }));
    EXPECT_EQ(upperHalf, squaresWhere([](int, int r) { return r >= 4; }));
    EXPECT_EQ(lowerHalf, squaresWhere([](int, int r) { return r <= 3; }));
    // Five squares at each corner, three on the back rank and two in front of them.
    EXPECT_EQ(rookTrapCorners[BLACK], setOf({A8, B8, C8, A7, B7, F8, G8, H8, G7, H7}));
    // Not a plain half of the board: on the b- and g-files the region starts only at the sixth
    // rank, on the other files at the fourth. Black's set below is the mirror image, so a change
    // to one needs the same change in the other.
    EXPECT_EQ(twoKnightsRegion[WHITE], setOf({A4, A5, A6, A7, A8, B6, B7, B8, C4, C5, C6, C7, C8, D4, D5, D6, D7, D8,
                                              E4, E5, E6, E7, E8, F4, F5, F6, F7, F8, G6, G7, G8, H4, H5, H6, H7, H8}));
    EXPECT_EQ(twoKnightsRegion[BLACK], setOf({A5, A4, A3, A2, A1, B3, B2, B1, C5, C4, C3, C2, C1, D5, D4, D3, D2, D1,
                                              E5, E4, E3, E2, E1, F5, F4, F3, F2, F1, G3, G2, G1, H5, H4, H3, H2, H1}));
    // The file patterns compare with the occupied files of a set.
    EXPECT_EQ(static_cast<Bitboard>(getOccupiedFiles(setOf({A5, B3}))), filesAB);
    EXPECT_EQ(static_cast<Bitboard>(getOccupiedFiles(setOf({G2, H7, H6}))), filesGH);
    EXPECT_EQ(static_cast<Bitboard>(getOccupiedFiles(setOf({A4, C6}))), filesAC);
    EXPECT_EQ(static_cast<Bitboard>(getOccupiedFiles(setOf({F3, H3}))), filesFH);
    EXPECT_EQ(rookAndKnightFiles, squaresWhere([](int f, int) { return f <= 1 || f >= 6; }));
}

}  // namespace
