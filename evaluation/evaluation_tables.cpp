/*
 * Fills the lookup tables that the evaluation reads by square, piece code or king-attack index.
 * Some are constexpr, worked out while compiling and checked by static_assert; the others are
 * plain arrays that initializeModuleEvaluation fills at start-up. That call takes the piece values
 * from the settings, adds them to the base tables, then builds the pawn and king masks and finally
 * the material table. The settings, the Bitboard tables and the distance tables must be ready
 * before it runs. Square data is written from white's view with rank 8 first.
 */
#include "evaluation/evaluation_tables.h"

#include <algorithm>

#include "board/settings.h"
#include "evaluation/material.h"

// Static storage makes these arrays 0 until buildEvaluationMasks has run, so an earlier lookup
// yields an empty mask or a zero value, not an error.
Bitboard adjacentFiles[64];
Bitboard frontFile[2][64];
Bitboard adjacentFrontSquares[2][64];
Bitboard adjacentRearSquares[2][64];
Bitboard frontRegion[2][64];
Bitboard squareOfPawn[2][64];
Bitboard besideSquares[64];
Bitboard trappedRookPath[64];
Bitboard kingPawnAttackOrigins[64][2];
int mateDriveValue[64];
int mateDriveDarkValue[64];
int mateDriveLightValue[64];

namespace {

// Unpacked halves, so that material can be added to each half before packing.
struct ValuePair {
    int opening, endgame;
};
// Files a..d of ranks 8 down to 1; files e..h mirror them.
using BaseTable = ValuePair[8][4];

// Only the opening half varies by square, with its peak of 22 on d4 and e4. The zero rows are
// ranks 8 and 1, where no pawn can stand.
constexpr BaseTable pawnBase = {
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}},         {{-10, -3}, {-2, -3}, {1, -3}, {5, -3}},
    {{-10, -3}, {-2, -3}, {3, -3}, {5, -3}},  {{-10, -3}, {-2, -3}, {6, -3}, {14, -3}},
    {{-10, -3}, {-2, -3}, {6, -3}, {22, -3}}, {{-10, -3}, {-2, -3}, {3, -3}, {14, -3}},
    {{-10, -3}, {-2, -3}, {1, -3}, {5, -3}},  {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
};
// The endgame halves are the same from top and bottom, while the opening halves are not: a8 costs
// 75 and a1 only 52.
constexpr BaseTable knightBase = {
    {{-75, -40}, {-26, -30}, {-15, -21}, {-9, -16}}, {{-20, -30}, {-9, -21}, {0, -11}, {5, -6}},
    {{-4, -21}, {5, -11}, {16, -2}, {21, 1}},        {{-4, -16}, {5, -6}, {16, 1}, {21, 7}},
    {{-9, -16}, {0, -6}, {10, 1}, {16, 7}},          {{-20, -21}, {-9, -11}, {0, -2}, {5, 1}},
    {{-36, -30}, {-26, -21}, {-15, -11}, {-9, -6}},  {{-52, -40}, {-41, -30}, {-31, -21}, {-26, -16}},
};
constexpr BaseTable bishopBase = {
    {{-6, -23}, {-6, -16}, {-5, -13}, {-3, -10}}, {{-6, -16}, {0, -10}, {-1, -7}, {0, -4}},
    {{-5, -13}, {-1, -7}, {3, -4}, {1, -1}},      {{-3, -10}, {0, -4}, {1, -1}, {6, 1}},
    {{-3, -10}, {0, -4}, {1, -1}, {6, 1}},        {{-5, -13}, {-1, -7}, {3, -4}, {1, -1}},
    {{-6, -16}, {0, -10}, {-1, -7}, {0, -4}},     {{-15, -23}, {-15, -16}, {-13, -13}, {-11, -10}},
};
// One row serves all eight ranks, so a rook's base value depends on its file alone.
constexpr ValuePair rookRow[4] = {{-4, 1}, {-2, 1}, {0, 1}, {0, 1}};
constexpr BaseTable rookBase = {
    {rookRow[0], rookRow[1], rookRow[2], rookRow[3]}, {rookRow[0], rookRow[1], rookRow[2], rookRow[3]},
    {rookRow[0], rookRow[1], rookRow[2], rookRow[3]}, {rookRow[0], rookRow[1], rookRow[2], rookRow[3]},
    {rookRow[0], rookRow[1], rookRow[2], rookRow[3]}, {rookRow[0], rookRow[1], rookRow[2], rookRow[3]},
    {rookRow[0], rookRow[1], rookRow[2], rookRow[3]}, {rookRow[0], rookRow[1], rookRow[2], rookRow[3]},
};
// The opening half is 3 everywhere; only the endgame half draws the queen to the centre.
constexpr BaseTable queenBase = {
    {{3, -31}, {3, -21}, {3, -16}, {3, -11}}, {{3, -21}, {3, -11}, {3, -7}, {3, -2}},
    {{3, -16}, {3, -7}, {3, -2}, {3, 2}},     {{3, -11}, {3, -2}, {3, 2}, {3, 7}},
    {{3, -11}, {3, -2}, {3, 2}, {3, 7}},      {{3, -16}, {3, -7}, {3, -2}, {3, 2}},
    {{3, -21}, {3, -11}, {3, -7}, {3, -2}},   {{3, -31}, {3, -21}, {3, -16}, {3, -11}},
};
// The halves pull in opposite directions: the opening peaks at 121 on b1 and g1, the endgame at 98
// on the four centre squares. The phase blend decides which one wins.
constexpr BaseTable kingBase = {
    {{36, 7}, {46, 30}, {26, 41}, {8, 52}},     {{46, 30}, {55, 52}, {36, 64}, {17, 75}},
    {{55, 41}, {65, 64}, {46, 75}, {26, 86}},   {{65, 52}, {74, 75}, {55, 86}, {36, 98}},
    {{74, 52}, {83, 75}, {65, 86}, {46, 98}},   {{83, 41}, {92, 64}, {74, 75}, {55, 86}},
    {{102, 30}, {112, 52}, {92, 64}, {74, 75}}, {{112, 7}, {121, 30}, {102, 41}, {83, 52}},
};

// The pawn's material does not follow its settings: the search uses those only as margins.
constexpr PackedValue pawnMaterial = packValues(88, 112);

// Square weights as written, rank 8 first.
constexpr int pawnWeightRows[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 2, 2, 2, 2, 1, 1}, {1, 2, 3, 3, 3, 3, 2, 1}, {1, 2, 3, 5, 5, 3, 2, 1},
    {1, 2, 3, 5, 5, 3, 2, 1}, {1, 2, 3, 3, 3, 3, 2, 1}, {1, 1, 2, 2, 2, 2, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0},
};
constexpr int shelterWeightRows[8][8] = {
    {15, 15, 15, 15, 15, 15, 15, 15}, {15, 15, 15, 15, 15, 15, 15, 15}, {15, 15, 15, 15, 15, 15, 15, 15},
    {15, 15, 15, 15, 15, 15, 15, 15}, {15, 15, 15, 15, 15, 15, 15, 15}, {7, 10, 12, 12, 12, 12, 10, 7},
    {2, 2, 4, 8, 8, 4, 2, 2},         {2, 0, 2, 5, 5, 2, 0, 2},
};

// Row 0 of the source is rank 8, hence the 7 - row: row 7, file 6 lands on G1.
constexpr std::array<int, 64> turnOver(const int (&rows)[8][8]) {
    std::array<int, 64> weights{};
    for (int row = 0; row < 8; ++row) {
        for (int file = 0; file < 8; ++file) weights[getSquare(file, 7 - row)] = rows[row][file];
    }
    return weights;
}

// Here acting is the slider or attacker and other is the piece in between or the victim. List
// white acting pieces only: buildPieceTable overwrites every black row from rook to queen or king
// with the mirrored white one.
struct PieceEntry {
    Piece acting, other;
    int opening, endgame;
};

// The white rows as listed; each black row is the white row with the other piece's colour flipped.
template <std::size_t Count>
constexpr PieceTable buildPieceTable(const PieceEntry (&whiteEntries)[Count]) {
    // Zero-initialised, so a pair missing from the list scores 0.
    PieceTable table{};
    for (const PieceEntry& entry : whiteEntries) {
        table[entry.acting][entry.other] = packValues(entry.opening, entry.endgame);
    }
    // Colour is the low bit of a piece code, so a step of 2 visits the white codes, | 1 gives the
    // black piece and ^ 1 swaps the other piece's colour. The value keeps its sign: rook against
    // black queen (10, 20) is also (10, 20) for a black rook against a white queen.
    for (Piece acting = WHITE_KING; acting <= WHITE_QUEEN; acting += 2) {
        for (Piece other = 0; other < 16; ++other) table[acting | 1][other ^ 1] = table[acting][other];
    }
    return table;
}

// The piece in between may belong to either side. Absent pairs, such as a rook with its own pawn
// in between, stay 0.
constexpr PieceEntry pinEntries[] = {
    {WHITE_ROOK, WHITE_KING, 3, 5},     {WHITE_ROOK, WHITE_KNIGHT, 3, 5},   {WHITE_ROOK, WHITE_BISHOP, 3, 5},
    {WHITE_ROOK, BLACK_PAWN, 2, 5},     {WHITE_ROOK, BLACK_KNIGHT, 2, 5},   {WHITE_ROOK, BLACK_BISHOP, 2, 5},
    {WHITE_ROOK, BLACK_QUEEN, 10, 20},  {WHITE_BISHOP, WHITE_KING, 3, 5},   {WHITE_BISHOP, WHITE_ROOK, 3, 5},
    {WHITE_BISHOP, WHITE_KNIGHT, 3, 5}, {WHITE_BISHOP, WHITE_PAWN, 3, 5},   {WHITE_BISHOP, BLACK_PAWN, 2, 5},
    {WHITE_BISHOP, BLACK_KNIGHT, 2, 5}, {WHITE_BISHOP, BLACK_ROOK, 15, 25}, {WHITE_BISHOP, BLACK_QUEEN, 10, 20},
    {WHITE_QUEEN, WHITE_PAWN, 1, 2},    {WHITE_QUEEN, WHITE_KING, 2, 4},    {WHITE_QUEEN, WHITE_ROOK, 2, 4},
    {WHITE_QUEEN, WHITE_KNIGHT, 2, 4},  {WHITE_QUEEN, WHITE_BISHOP, 2, 4},  {WHITE_QUEEN, BLACK_ROOK, 2, 5},
    {WHITE_QUEEN, BLACK_KNIGHT, 2, 5},  {WHITE_QUEEN, BLACK_BISHOP, 2, 5},
};
// Attacks on a piece of the same kind and attacks by or on a king are left out and so count 0.
constexpr PieceEntry threatEntries[] = {
    {WHITE_PAWN, BLACK_KNIGHT, -6, -8},  {WHITE_PAWN, BLACK_BISHOP, -6, -8},  {WHITE_PAWN, BLACK_ROOK, -10, -12},
    {WHITE_PAWN, BLACK_QUEEN, -10, -12}, {WHITE_KNIGHT, BLACK_PAWN, 3, 5},    {WHITE_KNIGHT, BLACK_BISHOP, 5, 6},
    {WHITE_KNIGHT, BLACK_ROOK, 10, 12},  {WHITE_KNIGHT, BLACK_QUEEN, 10, 12}, {WHITE_BISHOP, BLACK_PAWN, 3, 5},
    {WHITE_BISHOP, BLACK_KNIGHT, 6, 6},  {WHITE_BISHOP, BLACK_ROOK, 10, 12},  {WHITE_BISHOP, BLACK_QUEEN, 10, 12},
    {WHITE_ROOK, BLACK_PAWN, 2, 3},      {WHITE_ROOK, BLACK_KNIGHT, 5, 6},    {WHITE_ROOK, BLACK_BISHOP, 5, 6},
    {WHITE_ROOK, BLACK_QUEEN, 10, 12},   {WHITE_QUEEN, BLACK_PAWN, 1, 1},     {WHITE_QUEEN, BLACK_KNIGHT, 2, 2},
    {WHITE_QUEEN, BLACK_BISHOP, 2, 2},   {WHITE_QUEEN, BLACK_ROOK, 2, 2},
};

}  // namespace

// Each entry is capped first by the previous one plus 12, then by 500.
constexpr std::array<int, 100> kingAttackCurve = [] {
    // Entry 0 stays 0 and is the base for the step limit, so the loop starts at 1 and must run
    // upwards.
    std::array<int, 100> curve{};
    for (int i = 1; i < 100; ++i) curve[i] = std::min({i * i * 12 / 100, curve[i - 1] + 12, 500});
    return curve;
}();
// At 53 the step limit first takes hold: 53 * 53 * 12 / 100 is 337, but the previous entry 324
// plus 12 allows only 336.
static_assert(kingAttackCurve[10] == 12 && kingAttackCurve[50] == 300 && kingAttackCurve[53] == 336);
// From there the curve is a straight line: 336 + 13 * 12 = 492 at 66, and the next step, 504, is
// cut to 500.
static_assert(kingAttackCurve[66] == 492 && kingAttackCurve[67] == 500 && kingAttackCurve[99] == 500);

// The header's extern declarations give these definitions external linkage; without them, a
// constexpr at namespace scope would be local to this file.
constexpr std::array<int, 64> pawnSquareWeight = turnOver(pawnWeightRows);
constexpr std::array<int, 64> shelterWeight = turnOver(shelterWeightRows);
static_assert(pawnSquareWeight[E4] == 5 && pawnSquareWeight[B2] == 1 && pawnSquareWeight[A1] == 0);
// The pawn weights read the same upside down, so only this check would catch a wrong rank order:
// unturned, G1 would give 15.
static_assert(shelterWeight[G1] == 0 && shelterWeight[D2] == 8 && shelterWeight[B3] == 10 && shelterWeight[H4] == 15);

constexpr PieceTable pinValue = buildPieceTable(pinEntries);
constexpr PieceTable threatValue = buildPieceTable(threatEntries);
static_assert(pinValue[BLACK_ROOK][WHITE_QUEEN] == pinValue[WHITE_ROOK][BLACK_QUEEN]);
static_assert(threatValue[BLACK_PAWN][WHITE_ROOK] == packValues(-10, -12));

PieceMaterial readPieceMaterial() {
    // The initialisers go by position and must follow the member order of PieceMaterial: queen,
    // rook, bishop, knight.
    return {packValues(readSetting(valueQueenOpening), readSetting(valueQueenEndgame)),
            packValues(readSetting(valueRookOpening), readSetting(valueRookEndgame)),
            packValues(readSetting(valueBishopOpening), readSetting(valueBishopEndgame)),
            packValues(readSetting(valueKnightOpening), readSetting(valueKnightEndgame))};
}

void buildPieceSquareValues(const PieceMaterial& material, PackedValue table[16][64]) {
    const struct {
        Piece piece;
        const BaseTable& base;
        PackedValue material;
    } kinds[] = {
        {WHITE_KING, kingBase, 0},
        {WHITE_ROOK, rookBase, material.rook},
        {WHITE_KNIGHT, knightBase, material.knight},
        {WHITE_BISHOP, bishopBase, material.bishop},
        {WHITE_PAWN, pawnBase, pawnMaterial},
        {WHITE_QUEEN, queenBase, material.queen},
    };
    // The codes below WHITE_KING get zero rows, as the list of kinds does not cover them.
    for (Piece piece = 0; piece < WHITE_KING; ++piece) std::fill_n(table[piece], 64, 0);
    for (const auto& kind : kinds) {
        for (Square square = 0; square < 64; ++square) {
            const int file = getFile(square);
            // Files e to h fold onto d to a. A white pawn on e4 reads row 4, column 3, which is
            // (22, -3), and with its material becomes (110, 109); a black pawn on e5 gets the same
            // value.
            const ValuePair& base = kind.base[7 - getRank(square)][std::min(file, 7 - file)];
            const PackedValue value = packValues(base.opening + getOpeningValue(kind.material),
                                                 base.endgame + getEndgameValue(kind.material));
            table[kind.piece][square] = value;
            table[kind.piece | 1][square ^ 56] = value;
        }
    }
}

// The king distance from the square to the nearest of the four centre squares.
static int getCentreDistance(Square square) {
    // Ranges from 0 on the centre squares to 3 on the board's edge.
    return std::min({distance[square][D4], distance[square][E4], distance[square][D5], distance[square][E5]});
}

static void buildPawnMasks() {
    for (Square square = 0; square < 64; ++square) {
        const int file = getFile(square), rank = getRank(square);
        // The file tests keep the index within 0 to 7; an a-file or h-file square has just one
        // adjacent file.
        adjacentFiles[square] = (file > 0 ? fileSquares[file - 1] : 0) | (file < 7 ? fileSquares[file + 1] : 0);
        besideSquares[square] = getHorizontalNeighbors(squareMask[square]);
        for (Color color = WHITE; color <= BLACK; ++color) {
            const Bitboard ahead = forwardSquares[color][square];
            frontFile[color][square] = fileSquares[file] & ahead;
            adjacentFrontSquares[color][square] = adjacentFiles[square] & ahead;
            // The complement of the squares ahead includes the square's own rank, so neighbours
            // level with the pawn count as rear squares.
            adjacentRearSquares[color][square] = adjacentFiles[square] & ~ahead;
            frontRegion[color][square] = (fileSquares[file] | adjacentFiles[square]) & (ahead | rankSquares[rank]);
            // The king must reach the promotion square no later than the pawn.
            const int stepsToGo = color == WHITE ? 7 - rank : rank;
            squareOfPawn[color][square] = 0;
            for (Square other = 0; other < 64; ++other) {
                const bool levelOrAhead = color == WHITE ? getRank(other) >= rank : getRank(other) <= rank;
                // A white pawn on e5 has 3 steps to go, so its region is ranks 5 to 8 on files b
                // to h: b5 is in, a5 is 4 king moves away and out.
                if (levelOrAhead && distance[square][other] <= stepsToGo) {
                    squareOfPawn[color][square] |= squareMask[other];
                }
            }
        }
        trappedRookPath[square] = 0;
        if (file <= 1) {
            // From a1 this gives b1 and c1, from b1 only c1.
            for (int f = file + 1; f <= 2; ++f) trappedRookPath[square] |= squareMask[getSquare(f, rank)];
        } else if (file >= 6) {
            for (int f = file - 1; f >= 5; --f) trappedRookPath[square] |= squareMask[getSquare(f, rank)];
        }
    }
}

static void buildKingTables() {
    constexpr Square corners[4] = {A1, H1, A8, H8};
    for (Square square = 0; square < 64; ++square) {
        // A pawn of one colour on w attacks n exactly when a pawn of the other colour on n attacks w.
        for (Color color = WHITE; color <= BLACK; ++color) {
            Bitboard neighbours = emptyBoardMoves[KING][square], origins = 0;
            for (Square next = popHighestSquare(&neighbours); next >= 0; next = popHighestSquare(&neighbours)) {
                // For white pawns and a king on g8, the neighbour f7 adds e6 and g6, the squares a
                // black pawn on f7 would attack. The union may include the king's own square.
                origins |= emptyBoardMoves[PAWN | getOpponent(color)][next];
            }
            kingPawnAttackOrigins[square][color] = origins;
        }
        // 14 is the largest taxi distance on the board, a1 to h8, so the first corner can only
        // lower or equal it.
        int nearestCorner = 14;
        for (Square corner : corners) nearestCorner = std::min(nearestCorner, taxiDistance[square][corner]);
        const int centre = getCentreDistance(square);
        // No square is more than 6 from its nearest corner, so this is never negative: 0 + 6 - 6 =
        // 0 on d4, 3 + 6 - 0 = 9 on a1.
        mateDriveValue[square] = centre + 6 - nearestCorner;
        // The nearer of two opposite corners is at most 7 away, which keeps the product at 0 or
        // more. The result is 24 on a1 but 3 on h1, so the wrong corner gains nothing beyond its
        // edge distance.
        mateDriveDarkValue[square] = centre + 3 * (7 - std::min(taxiDistance[square][A1], taxiDistance[square][H8]));
        mateDriveLightValue[square] = centre + 3 * (7 - std::min(taxiDistance[square][H1], taxiDistance[square][A8]));
    }
}

void buildEvaluationMasks() {
    // The two builders do not read each other's tables, so their order is free.
    buildPawnMasks();
    buildKingTables();
}

static bool evaluationTablesBuilt = false;

int initializeModuleEvaluation() {
    if (evaluationTablesBuilt) return 0;
    evaluationTablesBuilt = true;
    // The piece values are read here only: setting them later leaves every table as it is.
    buildPieceSquareValues(readPieceMaterial(), pieceSquareValue);
    // Unlike this function, the two fill functions ignore the flag and do their work on every
    // call.
    buildEvaluationMasks();
    // The material table needs none of the tables above.
    initializeMaterialTable(0, 0, 0);
    return 0;
}
