#pragma once
// Scalar encodings every module shares: squares, colours, piece codes, castling bits,
// the 32-bit move word, the value scale and the packed opening/endgame value.
// The numeric values are fixed: tables, hash keys and book files depend on them.

#include <array>
#include <cstdint>

using Bitboard = std::uint64_t;
using UINT64 = std::uint64_t;
using Square = int;
using Color = int;
using Piece = int;
using Move = std::int32_t;
using PackedValue = std::int32_t;

constexpr Square NO_SQUARE = -1;
constexpr Color WHITE = 0, BLACK = 1;

constexpr Piece NO_PIECE = 0;
constexpr Piece KING = 4, ROOK = 6, KNIGHT = 8, BISHOP = 10, PAWN = 12, QUEEN = 14;
constexpr Piece WHITE_KING = 4, BLACK_KING = 5;
constexpr Piece WHITE_ROOK = 6, BLACK_ROOK = 7;
constexpr Piece WHITE_KNIGHT = 8, BLACK_KNIGHT = 9;
constexpr Piece WHITE_BISHOP = 10, BLACK_BISHOP = 11;
constexpr Piece WHITE_PAWN = 12, BLACK_PAWN = 13;
constexpr Piece WHITE_QUEEN = 14, BLACK_QUEEN = 15;
static_assert(WHITE_QUEEN == (WHITE_ROOK | WHITE_BISHOP) && (WHITE_QUEEN & 2) != 0);
static_assert((WHITE_ROOK & 6) == 6 && (WHITE_BISHOP & 10) == 10 && (WHITE_KNIGHT & 2) == 0);
static_assert((BLACK_PAWN & 14) == PAWN && (BLACK_KING & 1) == BLACK);

constexpr int WHITE_KING_SIDE = 1, WHITE_QUEEN_SIDE = 2, BLACK_KING_SIDE = 4, BLACK_QUEEN_SIDE = 8;
// The castling bits of each colour, by colour.
inline constexpr std::array<int, 2> castlingRightsOfColor{WHITE_KING_SIDE | WHITE_QUEEN_SIDE,
                                                          BLACK_KING_SIDE | BLACK_QUEEN_SIDE};
static_assert(castlingRightsOfColor[WHITE] == 3 && castlingRightsOfColor[BLACK] == 12);

constexpr Move NO_MOVE = 1600;
constexpr Move NULL_MOVE = 0;

constexpr int MATE_VALUE = 30000;
constexpr int VALUE_MATED = -MATE_VALUE;
// Values beyond this in magnitude are mate scores carrying a distance in plies.
constexpr int MATE_SCORE_LIMIT = 29899;

// Squares by name, for tables and tests.
enum SquareName : int {
    A1,
    B1,
    C1,
    D1,
    E1,
    F1,
    G1,
    H1,
    A2,
    B2,
    C2,
    D2,
    E2,
    F2,
    G2,
    H2,
    A3,
    B3,
    C3,
    D3,
    E3,
    F3,
    G3,
    H3,
    A4,
    B4,
    C4,
    D4,
    E4,
    F4,
    G4,
    H4,
    A5,
    B5,
    C5,
    D5,
    E5,
    F5,
    G5,
    H5,
    A6,
    B6,
    C6,
    D6,
    E6,
    F6,
    G6,
    H6,
    A7,
    B7,
    C7,
    D7,
    E7,
    F7,
    G7,
    H7,
    A8,
    B8,
    C8,
    D8,
    E8,
    F8,
    G8,
    H8
};

constexpr int getFile(Square square) { return square & 7; }
constexpr int getRank(Square square) { return square >> 3; }
constexpr Square getSquare(int file, int rank) { return file + (rank << 3); }
constexpr Color getOpponent(Color color) { return 1 - color; }
constexpr Square getRelativeSquare(Square square, Color color) { return color == WHITE ? square : square ^ 56; }
constexpr Color pieceColor(Piece piece) { return piece & 1; }
constexpr Piece pieceType(Piece piece) { return piece & 14; }

using SquareTable = std::array<std::array<int, 64>, 64>;

// A table of f(a, b) over every pair of squares.
template <class Function>
constexpr SquareTable makeSquareTable(Function function) {
    SquareTable table{};
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) table[a][b] = function(a, b);
    }
    return table;
}

constexpr int absoluteDifference(int a, int b) { return a < b ? b - a : a - b; }

// Distances between two squares, by square pair: in files, in ranks, in king steps (the larger
// of the two) and in rook steps on an empty board (their sum).
inline constexpr SquareTable fileDistance =
    makeSquareTable([](Square a, Square b) { return absoluteDifference(getFile(a), getFile(b)); });
inline constexpr SquareTable rankDistance =
    makeSquareTable([](Square a, Square b) { return absoluteDifference(getRank(a), getRank(b)); });
inline constexpr SquareTable distance = makeSquareTable([](Square a, Square b) {
    return fileDistance[a][b] > rankDistance[a][b] ? fileDistance[a][b] : rankDistance[a][b];
});
inline constexpr SquareTable taxiDistance =
    makeSquareTable([](Square a, Square b) { return fileDistance[a][b] + rankDistance[a][b]; });
static_assert(fileDistance[A1][H8] == 7 && rankDistance[A1][H1] == 0 && fileDistance[C3][C7] == 0);
static_assert(distance[A1][H8] == 7 && distance[E1][G1] == 2 && distance[B2][C4] == 2 && distance[D4][D4] == 0);
static_assert(taxiDistance[A1][H8] == 14 && taxiDistance[B2][C4] == 3 && taxiDistance[H8][A1] == 14);

constexpr int getFromSquare(Move move) { return move & 0x3f; }
constexpr int getToSquare(Move move) { return (move >> 6) & 0x3f; }
constexpr int getPromotionPiece(Move move) { return (move >> 12) & 0x0f; }
// The carried value as an unsigned 16-bit number; read it as std::int16_t for the signed value.
constexpr int getMoveValue(Move move) { return static_cast<int>(static_cast<std::uint32_t>(move) >> 16); }
constexpr Move getFromTo(int from, int to) { return from | (to << 6); }
constexpr Move getPackedMove(int from, int to, int promotionPiece) { return from | (to << 6) | (promotionPiece << 12); }
constexpr Move getMove(int from, int to, int promotionPiece, int value) {
    return getPackedMove(from, to, promotionPiece) | (value << 16);
}
constexpr void setMoveValue(Move* move, int value) { *move = (*move & 0xffff) | (value << 16); }
constexpr bool isSameMove(Move a, Move b) { return ((a ^ b) & 0xffff) == 0; }

static_assert(getFromSquare(NO_MOVE) == 0 && getToSquare(NO_MOVE) == 25 && getPromotionPiece(NO_MOVE) == 0);
static_assert(getMove(12, 28, 0, -1) < 0 && getMoveValue(getMove(12, 28, 0, -1)) == 65535);
static_assert(isSameMove(getMove(12, 28, 0, 500), getPackedMove(12, 28, 0)));

constexpr PackedValue packValues(int opening, int endgame) { return opening + (endgame << 16); }
constexpr int getOpeningValue(PackedValue value) { return static_cast<std::int16_t>(value); }
constexpr int getEndgameValue(PackedValue value) { return (value + 32768) >> 16; }
static_assert(getOpeningValue(packValues(-5, 10)) == -5 && getEndgameValue(packValues(-5, 10)) == 10);
static_assert(getEndgameValue(packValues(-5, 10) + packValues(3, -20)) == -10);

// Writes the square's name ("e4") and a NUL into a buffer of at least 3 characters.
inline void getSquareName(Square square, char buffer[3]) {
    buffer[0] = static_cast<char>('a' + getFile(square));
    buffer[1] = static_cast<char>('1' + getRank(square));
    buffer[2] = '\0';
}
