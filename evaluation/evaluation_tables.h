#pragma once
// Evaluation tables: packed piece-square values (material included), pawn and king masks by
// square, the king-attack curve, king-driving values, square weights, the threat and pin
// tables and a handful of fixed masks. Tables given as fixed data are constexpr; those
// derived from the settings, the Bitboard tables and the distance tables are built
// once by initializeModuleEvaluation and read-only afterwards, by all search threads at once.
// Per-colour tables are [2] = white first; a black table is the vertical mirror (s ^ 56) of the
// white one, with the same sign, unless said otherwise.

#include <array>
#include <initializer_list>

#include "board/bitboard.h"
#include "board/encoding.h"
#include "board/position.h"

// pieceSquareValue, which initializeModuleEvaluation fills, is in board/position.h: the
// position's balance is kept from it.

// Pawn masks by square.
// The squares of the files left and right of the square's file.
extern Bitboard adjacentFiles[64];
// White: the squares of the file on higher ranks; black: on lower ranks.
extern Bitboard frontFile[2][64];
// The squares of the adjacent files on higher ranks (white) / lower ranks (black).
extern Bitboard adjacentFrontSquares[2][64];
// The squares of the adjacent files on the same or lower ranks (white) / same or higher (black).
extern Bitboard adjacentRearSquares[2][64];
// Files within one of the square's, ranks from the square's on forwards; the square included.
extern Bitboard frontRegion[2][64];
// The square of a pawn (without the double step): squares ahead of or level with it within the
// king distance that the pawn still has to go.
extern Bitboard squareOfPawn[2][64];
// The one or two squares directly left and right of the square.
extern Bitboard besideSquares[64];
// Files a, b: the squares of the rank right of the square up to file c; files g, h: left of it
// down to file f; empty on files c to f.
extern Bitboard trappedRookPath[64];

// King tables.
// [king square][colour]: squares from which a pawn of the colour attacks a square next to the king.
extern Bitboard kingPawnAttackOrigins[64][2];
// Weak-king values for won endings against a bare king: high in the corners.
extern int mateDriveValue[64];
// As mateDriveValue, high in the dark corners a1 and h8 (a bishop on dark squares mates there).
extern int mateDriveDarkValue[64];
// As mateDriveValue, high in the light corners h1 and a8.
extern int mateDriveLightValue[64];

// King-attack index to penalty: quadratic, rising by at most 12 a step, capped at 500.
extern const std::array<int, 100> kingAttackCurve;

// Square weights, indexed by square; both are symmetric left-right.
// Central pawns weigh more: the bishop judges its own and the enemy's pawns by colour with them.
extern const std::array<int, 64> pawnSquareWeight;
// Read at the white king's square and at the mirrored black king's square.
extern const std::array<int, 64> shelterWeight;

using PieceTable = std::array<std::array<PackedValue, 16>, 16>;
// [slider code][code of the single piece between it and the enemy king]. Black rows are the white
// rows with the other piece's colour exchanged, so both colours read them with their own codes.
extern const PieceTable pinValue;
// [attacker code][victim code]; black rows as in pinValue. The pawn rows are negative: they are
// added for the owner of the attacked piece.
extern const PieceTable threatValue;

// Fixed masks.
constexpr Bitboard maskOf(std::initializer_list<int> squares) {
    Bitboard set = 0;
    for (int square : squares) set |= Bitboard{1} << square;
    return set;
}
inline constexpr std::array<Bitboard, 2> holeSquares = {maskOf({C3, D3, E3, F3, C4, D4, E4, F4}),
                                                        maskOf({C5, D5, E5, F5, C6, D6, E6, F6})};
inline constexpr std::array<Bitboard, 2> spaceArea = {maskOf({C2, D2, E2, F2, C3, D3, E3, F3, C4, D4, E4, F4}),
                                                      maskOf({C5, D5, E5, F5, C6, D6, E6, F6, C7, D7, E7, F7})};
inline constexpr Bitboard centreFiles = fileSquares[3] | fileSquares[4];
inline constexpr Bitboard upperHalf = 0xffffffff00000000ULL;
inline constexpr Bitboard lowerHalf = 0x00000000ffffffffULL;
inline constexpr std::array<Bitboard, 2> rookTrapCorners = {maskOf({A1, B1, C1, A2, B2, F1, G1, H1, G2, H2}),
                                                            maskOf({A8, B8, C8, A7, B7, F8, G8, H8, G7, H7})};
// White: the squares in front of a3, b5, c3, d3, e3, f3, g5 and h3 on their files.
inline constexpr std::array<Bitboard, 2> twoKnightsRegion = [] {
    constexpr int rankBelowRegion[8] = {2, 4, 2, 2, 2, 2, 4, 2};
    std::array<Bitboard, 2> region{};
    for (int file = 0; file < 8; ++file) {
        for (int rank = rankBelowRegion[file] + 1; rank < 8; ++rank) {
            region[WHITE] |= Bitboard{1} << getSquare(file, rank);
            region[BLACK] |= Bitboard{1} << (getSquare(file, rank) ^ 56);
        }
    }
    return region;
}();
// File patterns in first-rank form, to compare with getOccupiedFiles of a set of pawns.
inline constexpr Bitboard filesAB = maskOf({A1, B1});
inline constexpr Bitboard filesGH = maskOf({G1, H1});
inline constexpr Bitboard filesAC = maskOf({A1, C1});
inline constexpr Bitboard filesFH = maskOf({F1, H1});
// Files a, b, g and h, whole.
inline constexpr Bitboard rookAndKnightFiles = fileSquares[0] | fileSquares[1] | fileSquares[6] | fileSquares[7];

static_assert(getFlippedBitboard(holeSquares[WHITE]) == holeSquares[BLACK]);
static_assert(getFlippedBitboard(spaceArea[WHITE]) == spaceArea[BLACK]);
static_assert(getFlippedBitboard(rookTrapCorners[WHITE]) == rookTrapCorners[BLACK]);
static_assert(getFlippedBitboard(twoKnightsRegion[WHITE]) == twoKnightsRegion[BLACK]);
static_assert(getFlippedBitboard(upperHalf) == lowerHalf && (upperHalf & lowerHalf) == 0);

// The material of the four piece kinds whose values are settings, as packed pairs.
struct PieceMaterial {
    PackedValue queen, rook, bishop, knight;
};

// The queen, rook, bishop and knight values of the engine settings as they stand now.
PieceMaterial readPieceMaterial();
// Fills a piece-square table from the base values and the given material; pawns always carry
// (88, 112) and kings nothing.
void buildPieceSquareValues(const PieceMaterial& material, PackedValue table[16][64]);
// Fills the pawn masks, king tables and king-driving values, unconditionally; needs the
// Bitboard tables.
void buildEvaluationMasks();
// Builds the tables once, from the settings as they stand then; later calls change nothing. Returns 0.
int initializeModuleEvaluation();
