#pragma once
// Bitboard: square sets and every precomputed square-set table of the engine. All tables
// are static arrays filled once by initializeModuleBitboard and read-only afterwards. Sliding
// attacks in play come from fixed-shift magic tables (shift 52 for rooks, 55 for bishops); the
// rotated line-occupancy tables fill them.

#include <array>
#include <bit>
#include <cstdint>

#include "board/encoding.h"

struct SquareList16 {
    int count;
    std::uint8_t squares[16];  // absolute squares, highest first
};

template <int Size>
struct MagicEntry {
    Bitboard mask;
    std::uint64_t magic;
    Bitboard attacks[Size];
};

constexpr int ROOK_MAGIC_SHIFT = 52, BISHOP_MAGIC_SHIFT = 55;

// One byte per line: ranks 0-7, files 8-15, diagonals 16-30, anti-diagonals 31-45.
struct LineOccupancy {
    std::uint8_t lines[46];
};

struct SquareLines {
    int rankLine, fileLine, diagonalLine, antiDiagonalLine;
    std::uint8_t lineBit[4];
    std::uint8_t lineClearBit[4];
};

struct RotatedAttacks {
    int rankLine, fileLine, diagonalLine, antiDiagonalLine;
    Bitboard rankAttacks[256], fileAttacks[256], diagonalAttacks[256], antiDiagonalAttacks[256];
};

constexpr auto fileSquares = [] {
    std::array<Bitboard, 8> table{};
    for (int file = 0; file < 8; ++file) table[file] = 0x0101010101010101ULL << file;
    return table;
}();
constexpr auto rankSquares = [] {
    std::array<Bitboard, 8> table{};
    for (int rank = 0; rank < 8; ++rank) table[rank] = 0xffULL << (8 * rank);
    return table;
}();
static_assert(fileSquares[7] == 0x8080808080808080ULL && rankSquares[7] == 0xff00000000000000ULL);

constexpr Bitboard notFileA = 0xfefefefefefefefeULL;
constexpr Bitboard notFileH = 0x7f7f7f7f7f7f7f7fULL;
constexpr Bitboard borderSquares = 0xff818181818181ffULL;
constexpr Bitboard darkSquares = 0xaa55aa55aa55aa55ULL;
constexpr Bitboard lightSquares = ~darkSquares;
constexpr std::array<Bitboard, 2> seventhRank = {0x00ff000000000000ULL, 0x000000000000ff00ULL};
static_assert((darkSquares & 1) != 0 && (lightSquares & 2) != 0 && (darkSquares >> 63) == 1);

extern Bitboard squareMask[64];
extern Bitboard squareClearMask[64];
extern std::int8_t highestBit16[65536];
extern std::int8_t lowestBit16[65536];
extern std::uint8_t bitCount16[65536];
extern std::uint8_t fileFold16[65536];
extern SquareList16 squareLists[4][65536];
extern Bitboard fileRangeSquares[8][8];
extern Bitboard forwardSquares[2][64];
extern Bitboard backwardSquares[2][64];
extern Bitboard westSquares[64];
extern Bitboard eastSquares[64];
extern Bitboard emptyBoardMoves[15][64];
extern Bitboard squaresBetween[64][64];
extern Bitboard squaresBehind[64][64];
extern Bitboard castlingTargets[2][16][256];
extern Bitboard squaresWithinDistance[8][64];
extern Bitboard squaresWithinTaxiDistance[15][64];
extern MagicEntry<4096> rookMagic[64];
extern MagicEntry<512> bishopMagic[64];
extern const std::array<std::uint64_t, 64> rookMagicNumbers;
extern const std::array<std::uint64_t, 64> bishopMagicNumbers;
extern SquareLines squareLines[64];
extern RotatedAttacks rotatedAttacks[64];

// Builds every table; runs once, later calls change nothing.
int initializeModuleBitboard();
// Builds every table from the distance tables, unconditionally (for the initialiser and benchmarks).
void buildBitboardTables();

// The highest square of the set, removed from it; -1 and the set unchanged when empty.
inline int popHighestSquare(Bitboard* set) {
    if (*set == 0) return NO_SQUARE;
    const int square = 63 - std::countl_zero(*set);
    *set &= squareClearMask[square];
    return square;
}
// The lowest square of the set, removed from it; -1 and the set unchanged when empty.
inline int popLowestSquare(Bitboard* set) {
    if (*set == 0) return NO_SQUARE;
    const int square = std::countr_zero(*set);
    *set &= *set - 1;
    return square;
}
inline int getNumberOfSetSquares(Bitboard set) { return std::popcount(set); }
// Writes the squares, chunk 0 first and each 16-square chunk highest first; returns their number.
int getSquares(Bitboard set, unsigned char squares[]);
constexpr bool containsSquare(Bitboard set, Square square) { return ((set >> square) & 1) != 0; }
constexpr Bitboard getFlippedBitboard(Bitboard set) { return __builtin_bswap64(set); }
constexpr Bitboard getSquaresOfFile(int file) { return fileSquares[file]; }
constexpr Bitboard getSquaresOfRank(int rank) { return rankSquares[rank]; }
inline int getOccupiedFiles(Bitboard set) {
    return fileFold16[set & 0xffff] | fileFold16[(set >> 16) & 0xffff] | fileFold16[(set >> 32) & 0xffff] |
           fileFold16[set >> 48];
}
inline int getFileSpan(Bitboard set) {
    const unsigned files = static_cast<unsigned>(getOccupiedFiles(set));
    return files == 0 ? 0 : (31 - std::countl_zero(files)) - std::countr_zero(files);
}
constexpr Bitboard shiftWest(Bitboard set) { return (set & notFileA) >> 1; }
constexpr Bitboard shiftEast(Bitboard set) { return (set & notFileH) << 1; }
constexpr Bitboard getHorizontalNeighbors(Bitboard set) { return shiftWest(set) | shiftEast(set); }
constexpr Bitboard getWhitePawnAttacks(Bitboard pawns) { return ((pawns & notFileA) << 7) | ((pawns & notFileH) << 9); }
constexpr Bitboard getBlackPawnAttacks(Bitboard pawns) { return ((pawns & notFileA) >> 9) | ((pawns & notFileH) >> 7); }
// Replaces the set by every square one king step from one of its squares.
constexpr void replaceWithKingMoves(Bitboard* set) {
    const Bitboard a = *set & notFileA, h = *set & notFileH;
    *set = (*set << 8) | (*set >> 8) | (a >> 1) | (a << 7) | (a >> 9) | (h << 1) | (h << 9) | (h >> 7);
}
inline Bitboard getKingMoves(Square square) { return emptyBoardMoves[KING][square]; }
inline Bitboard getKnightMoves(Square square) { return emptyBoardMoves[KNIGHT][square]; }
inline Bitboard getMovesMasked(Piece piece, Square square, Bitboard mask) {
    return emptyBoardMoves[piece][square] & mask;
}
inline Bitboard getMagicRookMoves(Square square, Bitboard occupancy) {
    const MagicEntry<4096>& entry = rookMagic[square];
    return entry.attacks[((occupancy & entry.mask) * entry.magic) >> ROOK_MAGIC_SHIFT];
}
inline Bitboard getMagicBishopMoves(Square square, Bitboard occupancy) {
    const MagicEntry<512>& entry = bishopMagic[square];
    return entry.attacks[((occupancy & entry.mask) * entry.magic) >> BISHOP_MAGIC_SHIFT];
}
inline Bitboard getMagicQueenMoves(Square square, Bitboard occupancy) {
    return getMagicBishopMoves(square, occupancy) | getMagicRookMoves(square, occupancy);
}
// White: the square in front when empty, and the double step from rank 2; black alike.
inline Bitboard getPawnPushTargets(Color color, Square square, Bitboard occupancy) {
    if (color == WHITE) {
        const Bitboard one = squareMask[square + 8] & ~occupancy;
        return (getRank(square) == 1 && one != 0) ? one | (squareMask[square + 16] & ~occupancy) : one;
    }
    const Bitboard one = squareMask[square - 8] & ~occupancy;
    return (getRank(square) == 6 && one != 0) ? one | (squareMask[square - 16] & ~occupancy) : one;
}
// The square a pawn of the colour would push from to reach the square; no check that a pawn stands there.
inline Bitboard getPawnPushOrigins(Color color, Square square, Bitboard occupancy) {
    if (color == WHITE) {
        return (getRank(square) == 3 && (occupancy & squareMask[square - 8]) == 0) ? squareMask[square - 16]
                                                                                   : squareMask[square - 8];
    }
    return (getRank(square) == 4 && (occupancy & squareMask[square + 8]) == 0) ? squareMask[square + 16]
                                                                               : squareMask[square + 8];
}
// Attacked squares of the piece; a pawn's only where they are occupied.
inline Bitboard getPieceAttacks(Square square, Piece piece, Bitboard occupancy) {
    switch (piece & 14) {
        case KING: return emptyBoardMoves[KING][square];
        case KNIGHT: return emptyBoardMoves[KNIGHT][square];
        case ROOK: return getMagicRookMoves(square, occupancy);
        case BISHOP: return getMagicBishopMoves(square, occupancy);
        case PAWN: return emptyBoardMoves[piece][square] & occupancy;
        default: return getMagicQueenMoves(square, occupancy);
    }
}
inline Bitboard getPieceMoves(Square square, Piece piece, Bitboard occupancy) {
    if ((piece & 14) == PAWN) {
        return (emptyBoardMoves[piece][square] & occupancy) | getPawnPushTargets(piece & 1, square, occupancy);
    }
    return getPieceAttacks(square, piece, occupancy);
}
inline Bitboard getCastlingMoves(Color color, int rights, Bitboard occupancy) {
    const int row = color == WHITE ? static_cast<int>(occupancy & 0xff) : static_cast<int>(occupancy >> 56);
    return castlingTargets[color][rights][row];
}
inline Bitboard getSquaresBetween(Square a, Square b) { return squaresBetween[a][b]; }
inline Bitboard getSquaresBehind(Square target, Square viewer) { return squaresBehind[target][viewer]; }
inline Bitboard getUnionOfLines(Square square, Bitboard set) {
    Bitboard lines = set;
    for (int target = popHighestSquare(&set); target >= 0; target = popHighestSquare(&set)) {
        lines |= squaresBetween[square][target];
    }
    return lines;
}
// The smallest king distance 1..7 at which the set is met (1 for the square itself); 0 when empty.
int getMinimalDistance(Bitboard set, Square square);
// The largest king distance 1..7 from the square to the set; 0 when nothing lies at distance 1 or more.
int getMaximalDistance(Bitboard set, Square square);
// King steps needed to reach the targets while moving only over allowed squares.
int getKingStepCount(Square square, Bitboard targets, Bitboard allowed);
inline void setLineOccupancySquare(Square square, LineOccupancy* occupancy) {
    const SquareLines& lines = squareLines[square];
    occupancy->lines[lines.rankLine] |= lines.lineBit[0];
    occupancy->lines[lines.fileLine] |= lines.lineBit[1];
    occupancy->lines[lines.diagonalLine] |= lines.lineBit[2];
    occupancy->lines[lines.antiDiagonalLine] |= lines.lineBit[3];
}
inline void clearLineOccupancySquare(Square square, LineOccupancy* occupancy) {
    const SquareLines& lines = squareLines[square];
    occupancy->lines[lines.rankLine] &= lines.lineClearBit[0];
    occupancy->lines[lines.fileLine] &= lines.lineClearBit[1];
    occupancy->lines[lines.diagonalLine] &= lines.lineClearBit[2];
    occupancy->lines[lines.antiDiagonalLine] &= lines.lineClearBit[3];
}
void getLineOccupancy(Bitboard set, LineOccupancy* occupancy);
inline Bitboard getRotatedRookMoves(Square square, const LineOccupancy* occupancy) {
    const RotatedAttacks& table = rotatedAttacks[square];
    return table.rankAttacks[occupancy->lines[table.rankLine]] | table.fileAttacks[occupancy->lines[table.fileLine]];
}
inline Bitboard getRotatedBishopMoves(Square square, const LineOccupancy* occupancy) {
    const RotatedAttacks& table = rotatedAttacks[square];
    return table.diagonalAttacks[occupancy->lines[table.diagonalLine]] |
           table.antiDiagonalAttacks[occupancy->lines[table.antiDiagonalLine]];
}
// Writes an 8-line grid (rank 8 first, '*' in the set, '0' outside) through logDebug.
void dumpBitboard(Bitboard set);
