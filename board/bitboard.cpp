#include "board/bitboard.h"

#include <algorithm>

#include "board/io.h"

Bitboard squareMask[64];
Bitboard squareClearMask[64];
std::int8_t highestBit16[65536];
std::int8_t lowestBit16[65536];
std::uint8_t bitCount16[65536];
std::uint8_t fileFold16[65536];
Bitboard fileRangeSquares[8][8];
Bitboard forwardSquares[2][64];
Bitboard backwardSquares[2][64];
Bitboard westSquares[64];
Bitboard eastSquares[64];
Bitboard emptyBoardMoves[15][64];
Bitboard squaresBetween[64][64];
Bitboard squaresBehind[64][64];
Bitboard castlingTargets[2][16][256];
Bitboard squaresWithinDistance[8][64];
Bitboard squaresWithinTaxiDistance[15][64];

static bool bitboardTablesBuilt = false;

static void buildBitScanTables() {
    for (int square = 0; square < 64; ++square) {
        squareMask[square] = Bitboard{1} << square;
        squareClearMask[square] = ~squareMask[square];
    }
    highestBit16[0] = lowestBit16[0] = -1;
    bitCount16[0] = fileFold16[0] = 0;
    for (int value = 1; value < 65536; ++value) {
        const auto bits = static_cast<std::uint16_t>(value);
        highestBit16[value] = static_cast<std::int8_t>(15 - std::countl_zero(bits));
        lowestBit16[value] = static_cast<std::int8_t>(std::countr_zero(bits));
        bitCount16[value] = static_cast<std::uint8_t>(std::popcount(bits));
        fileFold16[value] = static_cast<std::uint8_t>((value | (value >> 8)) & 255);
    }
}

static void buildMasks() {
    for (int d = 0; d < 8; ++d) {
        for (int square = 0; square < 64; ++square) {
            squaresWithinDistance[d][square] = 0;
            for (int other = 0; other < 64; ++other) {
                if (distance[square][other] <= d) squaresWithinDistance[d][square] |= squareMask[other];
            }
        }
    }
    for (int d = 0; d < 15; ++d) {
        for (int square = 0; square < 64; ++square) {
            squaresWithinTaxiDistance[d][square] = 0;
            for (int other = 0; other < 64; ++other) {
                if (taxiDistance[square][other] <= d) squaresWithinTaxiDistance[d][square] |= squareMask[other];
            }
        }
    }
    for (int a = 0; a < 8; ++a) {
        for (int b = 0; b < 8; ++b) {
            fileRangeSquares[a][b] = 0;
            for (int k = std::min(a, b); k <= std::max(a, b); ++k) fileRangeSquares[a][b] |= fileSquares[k];
        }
    }
}

static void buildEmptyBoardMoves() {
    for (auto& row : emptyBoardMoves) {
        for (Bitboard& moves : row) moves = 0;
    }
    constexpr int kingOffsets[8] = {1, -1, 7, -7, 8, -8, 9, -9};
    constexpr int knightOffsets[8] = {6, -6, 10, -10, 15, -15, 17, -17};
    for (int square = 0; square < 64; ++square) {
        for (int i = 0; i < 8; ++i) {
            const int king = square + kingOffsets[i], knight = square + knightOffsets[i];
            if (king >= 0 && king <= 63 && distance[square][king] == 1)
                emptyBoardMoves[KING][square] |= squareMask[king];
            if (knight >= 0 && knight <= 63 && distance[square][knight] <= 2) {
                emptyBoardMoves[KNIGHT][square] |= squareMask[knight];
            }
        }
        emptyBoardMoves[ROOK][square] = getMagicRookMoves(square, 0);
        emptyBoardMoves[BISHOP][square] = getMagicBishopMoves(square, 0);
        emptyBoardMoves[QUEEN][square] = emptyBoardMoves[ROOK][square] | emptyBoardMoves[BISHOP][square];
        const bool fileA = getFile(square) == 0, fileH = getFile(square) == 7;
        if (!fileA && square + 7 <= 63) emptyBoardMoves[WHITE_PAWN][square] |= squareMask[square + 7];
        if (!fileH && square + 9 <= 63) emptyBoardMoves[WHITE_PAWN][square] |= squareMask[square + 9];
        if (!fileA && square - 9 >= 0) emptyBoardMoves[BLACK_PAWN][square] |= squareMask[square - 9];
        if (!fileH && square - 7 >= 0) emptyBoardMoves[BLACK_PAWN][square] |= squareMask[square - 7];
    }
}

static void buildLinesBetweenAndBehind() {
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) squaresBetween[a][b] = squaresBehind[b][a] = 0;
        Bitboard targets = emptyBoardMoves[QUEEN][a];
        for (int b = popHighestSquare(&targets); b >= 0; b = popHighestSquare(&targets)) {
            const int step = (b - a) / distance[a][b];
            for (int s = a + step; s != b; s += step) squaresBetween[a][b] |= squareMask[s];
            for (int s = b; s + step >= 0 && s + step <= 63 && distance[s][s + step] == 1; s += step) {
                squaresBehind[b][a] |= squareMask[s + step];
            }
        }
    }
}

static void buildCastlingAndDirectionalMasks() {
    for (int rights = 0; rights < 16; ++rights) {
        for (int row = 0; row < 256; ++row) {
            Bitboard white = 0, black = 0;
            const bool kingSideFree = (row & 0x60) == 0, queenSideFree = (row & 0x0e) == 0;
            if ((rights & WHITE_KING_SIDE) != 0 && kingSideFree) white |= squareMask[G1];
            if ((rights & WHITE_QUEEN_SIDE) != 0 && queenSideFree) white |= squareMask[C1];
            if ((rights & BLACK_KING_SIDE) != 0 && kingSideFree) black |= squareMask[G8];
            if ((rights & BLACK_QUEEN_SIDE) != 0 && queenSideFree) black |= squareMask[C8];
            castlingTargets[WHITE][rights][row] = white;
            castlingTargets[BLACK][rights][row] = black;
        }
    }
    for (int square = 0; square < 64; ++square) {
        const int file = getFile(square), rank = getRank(square);
        forwardSquares[WHITE][square] = backwardSquares[BLACK][square] =
            rank == 7 ? 0 : ~Bitboard{0} << (8 * (rank + 1));
        backwardSquares[WHITE][square] = forwardSquares[BLACK][square] = (Bitboard{1} << (8 * rank)) - 1;
        westSquares[square] = eastSquares[square] = 0;
        for (int other = 0; other < 8; ++other) {
            if (other < file) westSquares[square] |= fileSquares[other];
            if (other > file) eastSquares[square] |= fileSquares[other];
        }
    }
}

void buildBitboardTables() {
    buildBitScanTables();
    buildMasks();
    buildEmptyBoardMoves();
    buildLinesBetweenAndBehind();
    buildCastlingAndDirectionalMasks();
}

int initializeModuleBitboard() {
    if (bitboardTablesBuilt) return 0;
    bitboardTablesBuilt = true;
    buildBitboardTables();
    return 0;
}

int getSquares(Bitboard set, unsigned char squares[]) {
    int count = 0;
    for (int chunk = 0; chunk < 4; ++chunk) {
        const SquareList16& list = squareLists[chunk][(set >> (16 * chunk)) & 0xffff];
        for (int i = 0; i < list.count; ++i) squares[count++] = list.squares[i];
    }
    return count;
}

int getMinimalDistance(Bitboard set, Square square) {
    if (set == 0) return 0;
    for (int d = 1; d <= 7; ++d) {
        if ((squaresWithinDistance[d][square] & set) != 0) return d;
    }
    return 0;
}

int getMaximalDistance(Bitboard set, Square square) {
    for (int d = 7; d >= 1; --d) {
        if ((set & ~squaresWithinDistance[d - 1][square]) != 0) return d;
    }
    return 0;
}

int getKingStepCount(Square square, Bitboard targets, Bitboard allowed) {
    Bitboard region = emptyBoardMoves[KING][square] & allowed;
    if ((region & targets) != 0) return 1;
    int steps = 1;
    for (;;) {
        ++steps;
        Bitboard grown = region;
        replaceWithKingMoves(&grown);
        const Bitboard next = (region | grown) & allowed;
        if ((next & targets) != 0 || next == region) return steps;
        region = next;
    }
}

void getLineOccupancy(Bitboard set, LineOccupancy* occupancy) {
    for (std::uint8_t& line : occupancy->lines) line = 0;
    for (int square = popHighestSquare(&set); square >= 0; square = popHighestSquare(&set)) {
        setLineOccupancySquare(square, occupancy);
    }
}

void dumpBitboard(Bitboard set) {
    char grid[8 * 9 + 1];
    int length = 0;
    for (int rank = 7; rank >= 0; --rank) {
        for (int file = 0; file < 8; ++file) grid[length++] = containsSquare(set, getSquare(file, rank)) ? '*' : '0';
        grid[length++] = '\n';
    }
    grid[length] = '\0';
    logDebug("\n%s\n\n", grid);
}
