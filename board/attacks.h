#pragma once
// Attacks: which pieces attack or can reach a square, king safety, the two check tests for a
// move not yet made (a complete one and a fast one), the pseudo-legality test that guards hash
// and killer moves, and the static exchange. Nothing here keeps state or allocates: every
// operation reads the position's bitboards and the bitboard tables. Only the exchange writes to
// the position while it runs (board[to], enPassantSquare, allPieces); getStaticExchangeValue
// puts them back. Moves are read for their from-square, to-square and promotion piece only.
//
// Both check tests miss some checks on purpose (the search tests the real attack after each
// move): a slider moving away from the king along its own line, and for the fast test also
// promotions, castling and the pawn removed by an en passant capture.

#include "board/bitboard.h"
#include "board/encoding.h"
#include "board/position.h"

// The squares of the colour's pieces that attack the square. The pieces are those of the
// position; the occupancy only decides which lines are blocked.
inline Bitboard getAttackers(const Position* position, Square square, Color color, Bitboard occupancy) {
    const Bitboard* pieces = position->piecesOfType;
    const Bitboard straight = pieces[ROOK | color] | pieces[QUEEN | color];
    const Bitboard diagonal = pieces[BISHOP | color] | pieces[QUEEN | color];
    return (pieces[PAWN | color] & emptyBoardMoves[PAWN | getOpponent(color)][square]) |
           (pieces[KING | color] & emptyBoardMoves[KING][square]) |
           (pieces[KNIGHT | color] & emptyBoardMoves[KNIGHT][square]) |
           (straight & getMagicRookMoves(square, occupancy)) | (diagonal & getMagicBishopMoves(square, occupancy));
}

// 1 when the side to move is not in check, else 0.
inline int isActiveKingSafe(const Position* position) {
    const Color color = position->activeColor;
    return getAttackers(position, position->kingSquare[color], getOpponent(color), position->allPieces) == 0 ? 1 : 0;
}

// 1 when the king of the side not to move is not attacked (the move just made was legal), else 0.
inline int isPassiveKingSafe(const Position* position) {
    const Color color = position->activeColor;
    return getAttackers(position, position->kingSquare[getOpponent(color)], color, position->allPieces) == 0 ? 1 : 0;
}

// The colour's pieces that can move onto the empty square: king, knights, sliders and pawn
// pushes (single, or double over an empty square); no pawn captures, pins not considered.
inline Bitboard getPiecesReachingSquare(const Position* position, Square square, Color color) {
    const Bitboard* pieces = position->piecesOfType;
    const Bitboard target = squareMask[square], empty = ~position->allPieces;
    // Shifts instead of square arithmetic: a square on the colour's first rank has no push origin.
    // The single-step origin is kept on the double-step rank too: when it is empty it holds no pawn.
    const Bitboard pushOrigins = color == WHITE ? (target >> 8) | ((((target & rankSquares[3]) >> 8) & empty) >> 8)
                                                : (target << 8) | ((((target & rankSquares[4]) << 8) & empty) << 8);
    const Bitboard straight = pieces[ROOK | color] | pieces[QUEEN | color];
    const Bitboard diagonal = pieces[BISHOP | color] | pieces[QUEEN | color];
    return (pieces[KING | color] & emptyBoardMoves[KING][square]) |
           (pieces[KNIGHT | color] & emptyBoardMoves[KNIGHT][square]) |
           (straight & getMagicRookMoves(square, position->allPieces)) |
           (diagonal & getMagicBishopMoves(square, position->allPieces)) | (pieces[PAWN | color] & pushOrigins);
}

// 1 when the move, not yet made, gives check; castling, en passant and promotions included.
// Misses a slider that moves away from the king along the line through its from-square, and a
// rank opened by an en passant capture whose capturing pawn stood between the king and the
// captured pawn.
int isCheckingMove(Move move, const Position* position);

// 1 when the piece on the from-square, put on the to-square, attacks the enemy king (a king
// never counts), or when leaving the from-square uncovers a slider of the mover's colour.
// Reads the mover as the piece on the from-square with the occupancy before the move, so it
// misses promotions, castling rooks, the pawn taken en passant and sliders moving away from
// the king along their line.
inline int givesDirectOrDiscoveredCheck(const Position* position, Move move) {
    const Color color = position->activeColor;
    const Square king = position->kingSquare[getOpponent(color)];
    const Square from = getFromSquare(move), to = getToSquare(move);
    const Piece piece = position->board[from];
    const Bitboard occupancy = position->allPieces;
    Bitboard direct = 0;
    switch (pieceType(piece)) {
        case KNIGHT: direct = emptyBoardMoves[KNIGHT][to]; break;
        case ROOK: direct = getMagicRookMoves(to, occupancy); break;
        case BISHOP: direct = getMagicBishopMoves(to, occupancy); break;
        case QUEEN: direct = getMagicQueenMoves(to, occupancy); break;
        // Pushes never reach the occupied king square, so only the capture row matters.
        case PAWN: direct = emptyBoardMoves[piece][to]; break;
        default: break;
    }
    if (containsSquare(direct, king)) return 1;
    // Discovered: the from-square must be the first piece on a line from the king; then the
    // slider behind it checks when the line to the king is open once the mover stands on the
    // to-square instead.
    const Bitboard fromMask = squareMask[from];
    if ((emptyBoardMoves[QUEEN][king] & fromMask) == 0 || (squaresBetween[king][from] & occupancy) != 0) return 0;
    const Bitboard* pieces = position->piecesOfType;
    const Bitboard after = (occupancy | squareMask[to]) & squareClearMask[from];
    const Bitboard behind = squaresBehind[from][king];
    if ((emptyBoardMoves[ROOK][king] & fromMask) != 0) {
        return (getMagicRookMoves(king, after) & behind & (pieces[ROOK | color] | pieces[QUEEN | color])) != 0 ? 1 : 0;
    }
    return (getMagicBishopMoves(king, after) & behind & (pieces[BISHOP | color] | pieces[QUEEN | color])) != 0 ? 1 : 0;
}

// The exchange value on the move's to-square for the side making the move, from its first
// capture on: each side may stop after any capture, the result is at least bound. Works on
// the attacker pair (each colour's pieces attacking the to-square), which it consumes, and
// changes board[to], enPassantSquare and allPieces; the caller restores those three fields.
int evaluateExchange(Position* position, Move move, Bitboard attackers[2], int bound);

// The static exchange value of the move (its first capture is always made); the position is
// the same again on return. A quiet move scores 0 unless the opponent wins material on its square.
int getStaticExchangeValue(Position* position, Move move);

// 1 when the move fits the position: a piece of the side to move on the from-square, a
// promotion piece exactly for pawns leaving their seventh rank, and a target the piece can
// reach (castling by rights and empty squares between). King safety is not tested.
int isPseudoLegalMove(const Position* position, Move move);
