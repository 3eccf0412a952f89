/*
 * Fills the lookup tables behind move generation and attack tests, and answers a few set queries
 * from them. Slow but simple ray walks produce the attack sets for whole line bytes; these rotated
 * tables then serve as the source from which the magic tables are filled. All tables are globals
 * that are written during initialization and only read by the queries below, so
 * initializeModuleBitboard has to run before any of them is used.
 */
#include "board/bitboard.h"

#include <algorithm>

#include "board/io.h"

// Bit n stands for square n, counted from a1 = 0 along the ranks to h8 = 63.
Bitboard squareMask[64];
Bitboard squareClearMask[64];
// Signed, because the entry for an empty value is -1.
std::int8_t highestBit16[65536];
std::int8_t lowestBit16[65536];
std::uint8_t bitCount16[65536];
std::uint8_t fileFold16[65536];
// First index is the 16-bit chunk of the board, second the value of that chunk.
SquareList16 squareLists[4][65536];
Bitboard fileRangeSquares[8][8];
Bitboard forwardSquares[2][64];
Bitboard backwardSquares[2][64];
Bitboard westSquares[64];
Bitboard eastSquares[64];
Bitboard emptyBoardMoves[15][64];
// Both end squares are excluded, and the set is empty for two squares that share no line.
Bitboard squaresBetween[64][64];
// Indexed [near square][viewer]: the squares beyond the first one as seen from the second.
Bitboard squaresBehind[64][64];
// Indexed by colour, castling rights and the occupancy byte of the back rank.
Bitboard castlingTargets[2][16][256];
Bitboard squaresWithinDistance[8][64];
Bitboard squaresWithinTaxiDistance[15][64];
// The sizes are powers of two for the largest relevant occupancy: 12 squares for a rook on a1
// (2^12 = 4096), 9 for a bishop on d4 (2^9 = 512).
MagicEntry<4096> rookMagic[64];
MagicEntry<512> bishopMagic[64];
SquareLines squareLines[64];
RotatedAttacks rotatedAttacks[64];

// Found by a trial search for the fixed shifts: no two subsets of a mask with different
// attack sets share an index.
const std::array<std::uint64_t, 64> rookMagicNumbers = {
    0x8080102040008000ULL, 0x042002000800d020ULL, 0x00a0180301200040ULL, 0x9200200a00080442ULL, 0x6010100400016211ULL,
    0x00a00100a0040058ULL, 0x822001804200010cULL, 0x2480044880002100ULL, 0xc000088040102100ULL, 0x8e08040020884202ULL,
    0x003c080209008480ULL, 0x130080020c008204ULL, 0x0200081028840604ULL, 0x8041100080040045ULL, 0x4040104001861110ULL,
    0x0283400082440560ULL, 0x20104004c0082010ULL, 0x20008b1000102000ULL, 0x001820026000e04cULL, 0x0002000810044082ULL,
    0x8010152002080020ULL, 0x5440200801008040ULL, 0x800200900cc00814ULL, 0x0100018000423100ULL, 0x1001004048008200ULL,
    0x0012800801240800ULL, 0x0011010020812840ULL, 0x000140b200061060ULL, 0x6200020028100410ULL, 0x100001004001ec40ULL,
    0x0020010280840402ULL, 0x4002240801100022ULL, 0x004010a100088100ULL, 0x0240160800118400ULL, 0x0120014060020804ULL,
    0x1100020004100800ULL, 0x900c810412000220ULL, 0x4a00a90048201020ULL, 0x004a029c00400101ULL, 0x21002300800c0c42ULL,
    0xa000631410002001ULL, 0x0400101804003000ULL, 0x200048042a400800ULL, 0x04c2001000b00300ULL, 0x32101100c148c800ULL,
    0x0084150000801a08ULL, 0x0000848801502200ULL, 0x0290110040002c80ULL, 0x1000480020108080ULL, 0x0c80413021006a00ULL,
    0x1001040812248600ULL, 0x0002800400106010ULL, 0x0000c1000200b230ULL, 0x020400490000a100ULL, 0x2021801488402003ULL,
    0x459000400c002008ULL, 0x2001001600a24082ULL, 0x01414044a0100882ULL, 0x00010b2a02400582ULL, 0x0000400422000a02ULL,
    0x1220512030085422ULL, 0x8010b0a086000102ULL, 0x0440010200b04804ULL, 0x440a040100402082ULL,
};
const std::array<std::uint64_t, 64> bishopMagicNumbers = {
    0xc01008c011284280ULL, 0x4001100200c00519ULL, 0x00040800810808a0ULL, 0x0021203004190200ULL, 0x0950809200002040ULL,
    0x0200160020041004ULL, 0x0140208820100210ULL, 0x1102089402008883ULL, 0x00a8030414041011ULL, 0x2000140016220424ULL,
    0x04003000200820e0ULL, 0x1802020821000000ULL, 0x0482020084009c10ULL, 0x0880004908004410ULL, 0x28120054a0200400ULL,
    0x2011108010412008ULL, 0x0100492545040c00ULL, 0x4040480414005200ULL, 0x804800150100050eULL, 0x1208001008440420ULL,
    0x1024020480a01400ULL, 0x3600c00823020330ULL, 0x0820400144401201ULL, 0x0000b00004000800ULL, 0x001004194a880040ULL,
    0x1000103020602180ULL, 0x4445004404081808ULL, 0x0101004024040002ULL, 0x0019010008104000ULL, 0x49101080000a0040ULL,
    0x00c8014801104400ULL, 0x48800a00080900c0ULL, 0x1002008200620068ULL, 0x0c0084804c100040ULL, 0x6440080408020021ULL,
    0x0009010800310040ULL, 0x2c34180200002008ULL, 0x000080ec10420107ULL, 0x1001202160044300ULL, 0x0080d00a40040280ULL,
    0x020202a000c00280ULL, 0x1001801050000203ULL, 0x000008a400801000ULL, 0x0045010080812008ULL, 0x8100024140c09010ULL,
    0x48400106a0200700ULL, 0x1201020801044208ULL, 0x48080044400408c0ULL, 0x0200c14028080000ULL, 0x8000020890a00000ULL,
    0x8c500008a010000aULL, 0x012c840004043000ULL, 0x200000103a009100ULL, 0x8002046000214000ULL, 0x0004005000620018ULL,
    0x1080886084080400ULL, 0x4105010080109240ULL, 0x0000008040501202ULL, 0x0400801004808940ULL, 0x44100020204008b8ULL,
    0x8000280024501408ULL, 0x018008042000d900ULL, 0x2050ac01c1880010ULL, 0x000041080204006cULL,
};

// Set before the build starts, not after it, so the first call must have returned before another
// thread calls the initializer or reads a table.
static bool bitboardTablesBuilt = false;

// File and rank are tested separately because a square number alone cannot show a wrap: h1 + 1 is
// a2, a valid square but not a neighbour.
static bool isOnBoard(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

// Sliding attacks by walking the rays: every square up to and including the first occupied one.
static Bitboard walkRays(Square square, Bitboard occupancy, const int (*directions)[2], int directionCount) {
    Bitboard attacks = 0;
    for (int d = 0; d < directionCount; ++d) {
        // The walk starts one step out, so the square itself is never part of its own attacks and
        // its own occupancy bit has no effect.
        int file = getFile(square) + directions[d][0], rank = getRank(square) + directions[d][1];
        while (isOnBoard(file, rank)) {
            const Bitboard target = Bitboard{1} << getSquare(file, rank);
            attacks |= target;
            // The blocker was added before this test, so it counts as attacked whatever its
            // colour; callers remove their own pieces.
            if ((occupancy & target) != 0) break;
            file += directions[d][0];
            rank += directions[d][1];
        }
    }
    return attacks;
}

// Each pair is a file step and a rank step.
constexpr int rookDirections[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int bishopDirections[4][2] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}};

static void buildBitScanTables() {
    for (int square = 0; square < 64; ++square) {
        squareMask[square] = Bitboard{1} << square;
        squareClearMask[square] = ~squareMask[square];
    }
    // Zero is set by hand and the loop starts at 1, since countr_zero of a 16-bit zero gives 16
    // instead of -1.
    highestBit16[0] = lowestBit16[0] = -1;
    bitCount16[0] = fileFold16[0] = 0;
    for (int value = 1; value < 65536; ++value) {
        const auto bits = static_cast<std::uint16_t>(value);
        // The 16-bit type matters, as the leading zeros are counted from bit 15. For 0x0014 there
        // are 11 of them, so the highest bit is 15 - 11 = 4; the lowest is 2 and the count is 2.
        highestBit16[value] = static_cast<std::int8_t>(15 - std::countl_zero(bits));
        lowestBit16[value] = static_cast<std::int8_t>(std::countr_zero(bits));
        bitCount16[value] = static_cast<std::uint8_t>(std::popcount(bits));
        // Lays two neighbouring ranks over each other, leaving the files occupied on either:
        // 0x0180 becomes 0x81.
        fileFold16[value] = static_cast<std::uint8_t>((value | (value >> 8)) & 255);
    }
}

// Reads distance, taxiDistance and fileSquares, which must already hold their values.
static void buildMasks() {
    for (int d = 0; d < 8; ++d) {
        for (int square = 0; square < 64; ++square) {
            squaresWithinDistance[d][square] = 0;
            for (int other = 0; other < 64; ++other) {
                // The sets are cumulative: d = 0 holds just the square itself, and each larger d
                // contains the smaller ones. The distance queries at the end of the file depend on
                // that.
                if (distance[square][other] <= d) squaresWithinDistance[d][square] |= squareMask[other];
            }
        }
    }
    // Fifteen sets, because the taxi distance between opposite corners is 7 + 7 = 14.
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
            // Taking min and max makes the table symmetric: [2][5] and [5][2] both give files c to
            // f, and equal indices give one file.
            for (int k = std::min(a, b); k <= std::max(a, b); ++k) fileRangeSquares[a][b] |= fileSquares[k];
        }
    }
}

static void buildEmptyBoardMoves() {
    // The entries are built up with |=, so they have to start empty; rows of codes that are not
    // filled below stay empty.
    for (auto& row : emptyBoardMoves) {
        for (Bitboard& moves : row) moves = 0;
    }
    constexpr int kingOffsets[8] = {1, -1, 7, -7, 8, -8, 9, -9};
    constexpr int knightOffsets[8] = {6, -6, 10, -10, 15, -15, 17, -17};
    for (int square = 0; square < 64; ++square) {
        for (int i = 0; i < 8; ++i) {
            const int king = square + kingOffsets[i], knight = square + knightOffsets[i];
            // The distance test rejects offsets that wrap around the board edge: from h1, 7 + 1 =
            // 8 is a2, which is 7 files away. The range test comes first to keep the index inside
            // the table.
            if (king >= 0 && king <= 63 && distance[square][king] == 1)
                emptyBoardMoves[KING][square] |= squareMask[king];
            // A true knight jump has distance 2, while a wrapped one lands far away: h1 + 10 = 17
            // is b3, at distance 6.
            if (knight >= 0 && knight <= 63 && distance[square][knight] <= 2) {
                emptyBoardMoves[KNIGHT][square] |= squareMask[knight];
            }
        }
        emptyBoardMoves[ROOK][square] = walkRays(square, 0, rookDirections, 4);
        emptyBoardMoves[BISHOP][square] = walkRays(square, 0, bishopDirections, 4);
        emptyBoardMoves[QUEEN][square] = emptyBoardMoves[ROOK][square] | emptyBoardMoves[BISHOP][square];
        const bool fileA = getFile(square) == 0, fileH = getFile(square) == 7;
        // Pawn rows hold captures, not pushes. They are filled on every rank, even where no pawn
        // can stand, because getAttackers finds pawns by looking up the other colour's row from
        // the attacked square: black pawns attacking e1 are found through the white row of e1, d2
        // and f2.
        if (!fileA && square + 7 <= 63) emptyBoardMoves[WHITE_PAWN][square] |= squareMask[square + 7];
        if (!fileH && square + 9 <= 63) emptyBoardMoves[WHITE_PAWN][square] |= squareMask[square + 9];
        if (!fileA && square - 9 >= 0) emptyBoardMoves[BLACK_PAWN][square] |= squareMask[square - 9];
        if (!fileH && square - 7 >= 0) emptyBoardMoves[BLACK_PAWN][square] |= squareMask[square - 7];
    }
}

// Needs the queen rows of emptyBoardMoves, which name the squares that share a line with a.
static void buildLinesBetweenAndBehind() {
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) squaresBetween[a][b] = squaresBehind[b][a] = 0;
        Bitboard targets = emptyBoardMoves[QUEEN][a];
        for (int b = popHighestSquare(&targets); b >= 0; b = popHighestSquare(&targets)) {
            // The division is exact because b lies on a queen line from a, and distance is not 0
            // because a is not among its own moves. From a1 to d4 the step is 27 / 3 = 9, so b2
            // and c3 lie between and e5 to h8 behind.
            const int step = (b - a) / distance[a][b];
            for (int s = a + step; s != b; s += step) squaresBetween[a][b] |= squareMask[s];
            // The bounds are tested before distance is indexed; the distance test then ends the
            // walk where the step would wrap to the other side.
            for (int s = b; s + step >= 0 && s + step <= 63 && distance[s][s + step] == 1; s += step) {
                squaresBehind[b][a] |= squareMask[s + step];
            }
        }
    }
}

// Bit position of a square inside each of its four line bytes.
static void buildRotatedTables() {
    for (int square = 0; square < 64; ++square) {
        const int file = getFile(square), rank = getRank(square);
        SquareLines& lines = squareLines[square];
        lines.rankLine = rank;
        lines.fileLine = 8 + file;
        lines.diagonalLine = 23 + file - rank;
        lines.antiDiagonalLine = 31 + file + rank;
        // In the rank byte the a-file is bit 7, the reverse of the bitboard order. Diagonals can
        // use the rank as bit number because they cross each rank at most once.
        lines.lineBit[0] = static_cast<std::uint8_t>(1 << (7 - file));
        lines.lineBit[1] = static_cast<std::uint8_t>(1 << (7 - rank));
        lines.lineBit[2] = static_cast<std::uint8_t>(1 << (7 - rank));
        lines.lineBit[3] = static_cast<std::uint8_t>(1 << rank);
        for (int i = 0; i < 4; ++i) lines.lineClearBit[i] = static_cast<std::uint8_t>(~lines.lineBit[i]);
    }
    // A second pass, because the table of one square reads the squareLines of all the others.
    for (int square = 0; square < 64; ++square) {
        RotatedAttacks& table = rotatedAttacks[square];
        const SquareLines& lines = squareLines[square];
        table.rankLine = lines.rankLine;
        table.fileLine = lines.fileLine;
        table.diagonalLine = lines.diagonalLine;
        table.antiDiagonalLine = lines.antiDiagonalLine;
        const int lineOfKind[4] = {lines.rankLine, lines.fileLine, lines.diagonalLine, lines.antiDiagonalLine};
        // The order rank, file, diagonal, antidiagonal must match in lineOfKind, targets,
        // otherLine and lineBit, since all are indexed by kind. The diagonal keeps file - rank
        // constant, the antidiagonal file + rank.
        const int directions[4][2][2] = {{{1, 0}, {-1, 0}}, {{0, 1}, {0, -1}}, {{1, 1}, {-1, -1}}, {{1, -1}, {-1, 1}}};
        Bitboard* targets[4] = {table.rankAttacks, table.fileAttacks, table.diagonalAttacks, table.antiDiagonalAttacks};
        for (int kind = 0; kind < 4; ++kind) {
            // The squares of this line with their bits in its byte.
            int lineSquares[8], lineBits[8], count = 0;
            for (int other = 0; other < 64; ++other) {
                const SquareLines& otherLines = squareLines[other];
                const int otherLine[4] = {otherLines.rankLine, otherLines.fileLine, otherLines.diagonalLine,
                                          otherLines.antiDiagonalLine};
                if (otherLine[kind] == lineOfKind[kind]) {
                    lineSquares[count] = other;
                    lineBits[count++] = otherLines.lineBit[kind];
                }
            }
            // All 256 bytes get an entry. On a diagonal shorter than eight squares the bits that
            // belong to no square are ignored, so several bytes share the same attacks.
            for (int byte = 0; byte < 256; ++byte) {
                Bitboard occupancy = 0;
                for (int i = 0; i < count; ++i) {
                    if ((byte & lineBits[i]) != 0) occupancy |= squareMask[lineSquares[i]];
                }
                targets[kind][byte] = walkRays(square, occupancy, directions[kind], 2);
            }
        }
    }
}

static void buildCastlingAndDirectionalMasks() {
    for (int rights = 0; rights < 16; ++rights) {
        for (int row = 0; row < 256; ++row) {
            Bitboard white = 0, black = 0;
            // Here the a-file is bit 0: 0x60 covers f and g, 0x0e covers b, c and d. The b-file
            // must be empty too, because the rook passes over it. Attacks on the king's path are
            // not considered.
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
        // The last rank is a separate case because its shift would be 64, which is undefined for a
        // 64-bit value. For rank 3 the shift is 32, leaving ranks 4 to 7.
        forwardSquares[WHITE][square] = backwardSquares[BLACK][square] =
            rank == 7 ? 0 : ~Bitboard{0} << (8 * (rank + 1));
        // Rank 0 needs no such case: 1 - 1 gives the empty set.
        backwardSquares[WHITE][square] = forwardSquares[BLACK][square] = (Bitboard{1} << (8 * rank)) - 1;
        westSquares[square] = eastSquares[square] = 0;
        for (int other = 0; other < 8; ++other) {
            if (other < file) westSquares[square] |= fileSquares[other];
            if (other > file) eastSquares[square] |= fileSquares[other];
        }
    }
}

static void buildSquareLists() {
    for (int chunk = 0; chunk < 4; ++chunk) {
        for (int value = 0; value < 65536; ++value) {
            SquareList16& list = squareLists[chunk][value];
            list.count = 0;
            // Shifting the value to its place on the board makes the stored numbers real squares:
            // chunk 1 with value 5 lists 18, then 16.
            Bitboard set = static_cast<Bitboard>(value) << (16 * chunk);
            for (int square = popHighestSquare(&set); square >= 0; square = popHighestSquare(&set)) {
                list.squares[list.count++] = static_cast<std::uint8_t>(square);
            }
        }
    }
}

// The relevant occupancy: the rays without the last square of each.
static Bitboard getRelevantOccupancy(Square square, const int (*directions)[2]) {
    // The last square of a ray is attacked whether it is occupied or not, so its occupancy cannot
    // change the result. Leaving it out halves the number of subsets for each such square.
    Bitboard mask = 0;
    for (int d = 0; d < 4; ++d) {
        int file = getFile(square) + directions[d][0], rank = getRank(square) + directions[d][1];
        // Looks one step ahead: the current square is added when another one follows it on the
        // ray.
        while (isOnBoard(file + directions[d][0], rank + directions[d][1])) {
            mask |= squareMask[getSquare(file, rank)];
            file += directions[d][0];
            rank += directions[d][1];
        }
    }
    return mask;
}

// Stores the attacks for each possible occupancy of the mask, taken from the rotated tables.
// Subsets may meet in one slot, but with fitting magic numbers they then have equal attacks, so
// overwriting does no harm.
template <int Size>
static void fillMagicEntry(MagicEntry<Size>& entry, Square square, Bitboard mask, std::uint64_t magic, int shift,
                           bool rook) {
    entry.mask = mask;
    entry.magic = magic;
    for (Bitboard& attacks : entry.attacks) attacks = 0;
    // Every subset of the mask, by the carry-rippler walk.
    Bitboard subset = 0;
    do {
        LineOccupancy occupancy;
        getLineOccupancy(subset, &occupancy);
        // The product wraps modulo 2^64 and the shift keeps its top bits as the index. A lookup
        // must use the same mask, magic number and shift to reach this slot.
        entry.attacks[(subset * magic) >> shift] =
            rook ? getRotatedRookMoves(square, &occupancy) : getRotatedBishopMoves(square, &occupancy);
        // Subtracting the mask carries through the bits outside it, which gives the next larger
        // subset. Mask 1010 yields 0000, 0010, 1000, 1010 and then 0000 again. As the walk begins
        // and ends at zero, the test has to come after the body.
        subset = (subset - mask) & mask;
    } while (subset != 0);
}

static void buildMagicTables() {
    for (int square = 0; square < 64; ++square) {
        fillMagicEntry(rookMagic[square], square, getRelevantOccupancy(square, rookDirections),
                       rookMagicNumbers[square], ROOK_MAGIC_SHIFT, true);
        fillMagicEntry(bishopMagic[square], square, getRelevantOccupancy(square, bishopDirections),
                       bishopMagicNumbers[square], BISHOP_MAGIC_SHIFT, false);
    }
}

// The order matters: squareMask is needed by later steps, the lines between and behind need the
// queen moves, and the magic tables need finished rotated tables.
void buildBitboardTables() {
    buildBitScanTables();
    buildMasks();
    buildEmptyBoardMoves();
    buildLinesBetweenAndBehind();
    buildRotatedTables();
    buildCastlingAndDirectionalMasks();
    buildSquareLists();
    buildMagicTables();
}

// Repeated calls do nothing; the result is 0 either way.
int initializeModuleBitboard() {
    if (bitboardTablesBuilt) return 0;
    bitboardTablesBuilt = true;
    buildBitboardTables();
    return 0;
}

// The caller's array needs room for every square in the set, up to 64, and gets no end marker.
// Chunks go upwards but squares within a chunk downwards, so a1, c1 and a3 come out as 2, 0, 16.
int getSquares(Bitboard set, unsigned char squares[]) {
    int count = 0;
    for (int chunk = 0; chunk < 4; ++chunk) {
        const SquareList16& list = squareLists[chunk][(set >> (16 * chunk)) & 0xffff];
        for (int i = 0; i < list.count; ++i) squares[count++] = list.squares[i];
    }
    return count;
}

// An empty set gives 0. The smallest radius tried is 1 and includes the square itself, so a set
// that contains the square gives 1.
int getMinimalDistance(Bitboard set, Square square) {
    if (set == 0) return 0;
    for (int d = 1; d <= 7; ++d) {
        if ((squaresWithinDistance[d][square] & set) != 0) return d;
    }
    return 0;
}

// The first radius from the top with a member outside d - 1 is the greatest distance. From a1 with
// c2 and a6 in the set, d = 5 is returned because a6 lies outside radius 4. An empty set, or one
// with just the square itself, gives 0.
int getMaximalDistance(Bitboard set, Square square) {
    for (int d = 7; d >= 1; --d) {
        if ((set & ~squaresWithinDistance[d - 1][square]) != 0) return d;
    }
    return 0;
}

// Floods outwards from the square, one king move per round, through allowed squares. Targets count
// only where they are allowed too. With everything allowed, a1 to a4 takes three rounds: the
// second rank, the third, then the target.
int getKingStepCount(Square square, Bitboard targets, Bitboard allowed) {
    Bitboard region = emptyBoardMoves[KING][square] & allowed;
    if ((region & targets) != 0) return 1;
    int steps = 1;
    for (;;) {
        ++steps;
        Bitboard grown = region;
        replaceWithKingMoves(&grown);
        // Joining the old region means it can only grow, so an unchanged region proves that
        // nothing more can be reached and the loop ends.
        const Bitboard next = (region | grown) & allowed;
        // Both endings return the round number, so a target that is out of reach also yields a
        // count, at least 2, and not a special value.
        if ((next & targets) != 0 || next == region) return steps;
        region = next;
    }
}

void getLineOccupancy(Bitboard set, LineOccupancy* occupancy) {
    // The lines are cleared first, so callers may pass an uninitialized structure, as
    // fillMagicEntry does.
    for (std::uint8_t& line : occupancy->lines) line = 0;
    for (int square = popHighestSquare(&set); square >= 0; square = popHighestSquare(&set)) {
        setLineOccupancySquare(square, occupancy);
    }
}

void dumpBitboard(Bitboard set) {
    // Eight characters and a line break for each rank, plus the terminator: 73 in all.
    char grid[8 * 9 + 1];
    int length = 0;
    // The eighth rank is written first, so the board appears from White's side.
    for (int rank = 7; rank >= 0; --rank) {
        for (int file = 0; file < 8; ++file) grid[length++] = containsSquare(set, getSquare(file, rank)) ? '*' : '0';
        grid[length++] = '\n';
    }
    grid[length] = '\0';
    logDebug("\n%s\n\n", grid);
}
