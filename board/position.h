#pragma once
// Position: the board with the side to move, castling rights, en passant square and clocks,
// plus derived fields (bitboards, king squares, counts, material signature, phase, balance,
// hash keys) that make and unmake keep incrementally. A Position holds no pointers and is
// copied whole.

#include <array>
#include <cstdint>

#include "board/bitboard.h"
#include "board/encoding.h"

struct Position {
    int board[64];
    int activeColor;
    std::uint8_t castlingRights;
    int enPassantSquare;
    int moveNumber;
    int halfMoveClock;
    Bitboard allPieces;
    Bitboard piecesOfColor[2];
    Bitboard piecesOfType[16];
    int kingSquare[2];
    int numberOfPieces[2];
    int numberOfPawns[2];
    std::uint32_t materialSignature;
    int phaseWeightSum;
    int phase;
    PackedValue balance;
    std::uint64_t hashValue;
    std::uint64_t pawnHashValue;
};

// Keys by piece code and square; row 0 also keys castling rights (0..15) and en passant squares.
extern const std::array<std::uint64_t, 1024> zobristKeys;

// Packed (opening, endgame) value of a piece code on a square, material included; codes 0..3
// are 0. A black row is the vertical mirror of the white one (same sign): position balances
// add the white men's entries and subtract the black men's. Filled from the settings by the
// evaluation's initialiser (evaluation/evaluation_tables.h).
extern PackedValue pieceSquareValue[16][64];

extern std::uint8_t castlingMask[64];
extern int rookFromForKingTo[64];
extern int pieceValue[16];
extern int materialShift[16];
extern int materialIncrement[16];
extern int phaseWeight[16];
constexpr int MAX_PHASE_WEIGHT = 88;
extern int phaseTable[MAX_PHASE_WEIGHT + 1];
extern int materialIndexTable[10 + 16 * 10 + 256 * 10 + 4096 * 8 + 1];

// Builds the module tables; piece values come from the settings as they stand now.
int initializeModulePosition();
// Empty board, white to move, no rights, no en passant, move 1, clock 0; derived fields untouched.
void clearPosition(Position* position);
// Derives every derived field from the board and the state fields, dropping impossible
// castling rights and en passant squares first.
void initializePosition(Position* position);
// Phase 0 (full material) .. 256 (pawns and kings only) from the counts.
int getPhase(const Position* position);
// The 18-bit key of the material table.
int getMaterialIndex(const Position* position);
// Mirrors vertically and exchanges the colours; the caller runs initializePosition afterwards.
void flipPosition(Position* position);
// 1 when every invariant of the record holds, else 0.
int isConsistentPosition(const Position* position);
// 1 when state fields and boards agree; logs the first difference.
int isSamePosition(const Position* a, const Position* b);

// The phase of a weight; weights beyond any reachable material count as full material.
inline int getPhaseOfWeight(int weight) { return phaseTable[weight < MAX_PHASE_WEIGHT ? weight : MAX_PHASE_WEIGHT]; }
inline void addToBalance(PackedValue value, Position* position, Color color) {
    position->balance += color == WHITE ? value : -value;
}
inline int getPieceCount(const Position* position, Piece piece) {
    return static_cast<int>((position->materialSignature >> materialShift[piece]) & 15);
}
inline bool hasPiece(const Position* position, Piece piece) { return position->piecesOfType[piece] != 0; }
inline bool hasQueen(const Position* position, Color color) { return position->piecesOfType[QUEEN | color] != 0; }
inline Bitboard getOrthogonalSliders(const Position* position, Color color) {
    return position->piecesOfType[ROOK | color] | position->piecesOfType[QUEEN | color];
}
inline bool hasOrthogonalSlider(const Position* position, Color color) {
    return getOrthogonalSliders(position, color) != 0;
}
inline Bitboard getPiecesWithoutPawns(const Position* position, Color color) {
    return position->piecesOfColor[color] & ~position->piecesOfType[PAWN | color];
}
inline Bitboard getPiecesWithoutKingAndPawns(const Position* position, Color color) {
    return getPiecesWithoutPawns(position, color) & squareClearMask[position->kingSquare[color]];
}
inline int getNumberOfNonPawns(const Position* position, Color color) {
    return position->numberOfPieces[color] - position->numberOfPawns[color];
}
inline int getPhaseWeight(const Position* position, Color color) {
    return getPieceCount(position, KNIGHT | color) + getPieceCount(position, BISHOP | color) +
           2 * getPieceCount(position, ROOK | color) + 4 * getPieceCount(position, QUEEN | color);
}
// The smallest king distance 1..7 at which a piece of the code stands; 8 when there is none.
inline int getMinimalDistanceToPiece(const Position* position, Square square, Piece piece) {
    const Bitboard pieces = position->piecesOfType[piece];
    for (int d = 1; d <= 7; ++d) {
        if ((squaresWithinDistance[d][square] & pieces) != 0) return d;
    }
    return 8;
}
// The smallest taxi distance 1..14 at which a piece of the code stands; 15 when there is none.
inline int getMinimalTaxiDistanceToPiece(const Position* position, Square square, Piece piece) {
    const Bitboard pieces = position->piecesOfType[piece];
    for (int d = 1; d <= 14; ++d) {
        if ((squaresWithinTaxiDistance[d][square] & pieces) != 0) return d;
    }
    return 15;
}
inline Bitboard getBishopAttacksBehind(const Position* position, Square square, Square viewer) {
    return getMagicBishopMoves(square, position->allPieces) & squaresBehind[square][viewer];
}
inline Bitboard getRookAttacksBehind(const Position* position, Square square, Square viewer) {
    return getMagicRookMoves(square, position->allPieces) & squaresBehind[square][viewer];
}
constexpr int packMaterialIndexPart(int queenPresent, int rooks, int bishopOnLight, int bishopOnDark, int knights,
                                    int pawns) {
    const auto cap = [](int count) { return count < 3 ? count : 3; };
    return (queenPresent != 0 ? 1 : 0) + cap(rooks) * 2 + (bishopOnLight != 0 ? 8 : 0) + (bishopOnDark != 0 ? 16 : 0) +
           cap(knights) * 32 + cap(pawns) * 128;
}
constexpr void unpackMaterialIndexPart(int part, int* queenPresent, int* rooks, int* bishopOnLight, int* bishopOnDark,
                                       int* knights, int* pawns) {
    *queenPresent = part & 1;
    *rooks = (part >> 1) & 3;
    *bishopOnLight = (part >> 3) & 1;
    *bishopOnDark = (part >> 4) & 1;
    *knights = (part >> 5) & 3;
    *pawns = (part >> 7) & 3;
}
static_assert(packMaterialIndexPart(1, 2, 1, 1, 2, 8) == 477);
