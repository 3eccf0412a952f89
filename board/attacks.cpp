#include "board/attacks.h"

#include <algorithm>

// The first occupied square beyond the from-square, seen from the king, is one of the sliders:
// the sliding lookup from the from-square stops exactly there.
static bool isDiscoveredBehind(Square from, Square king, Bitboard occupancy, Bitboard straight, Bitboard diagonal) {
    const Bitboard behind = squaresBehind[from][king];
    if (containsSquare(emptyBoardMoves[ROOK][king], from)) {
        return (getMagicRookMoves(from, occupancy) & behind & straight) != 0;
    }
    return (getMagicBishopMoves(from, occupancy) & behind & diagonal) != 0;
}

int isCheckingMove(Move move, const Position* position) {
    const Color color = position->activeColor;
    const Square king = position->kingSquare[getOpponent(color)];
    const Square from = getFromSquare(move), to = getToSquare(move);
    const Piece piece = position->board[from];
    const Bitboard occupancy = position->allPieces;
    const Bitboard* pieces = position->piecesOfType;
    const Bitboard straight = pieces[ROOK | color] | pieces[QUEEN | color];
    const Bitboard diagonal = pieces[BISHOP | color] | pieces[QUEEN | color];

    // Discovered check: the mover is the only piece between the king and a slider behind it,
    // and it leaves the line (a move along the line keeps it closed or is not looked at).
    if (containsSquare(emptyBoardMoves[QUEEN][king], from)) {
        const Bitboard between = squaresBetween[king][from];
        if ((between & occupancy) == 0 && !containsSquare(between | squaresBehind[from][king], to) &&
            isDiscoveredBehind(from, king, occupancy, straight, diagonal)) {
            return 1;
        }
    }

    // The sliding test sees the mover still on its from-square.
    if ((piece & 2) != 0) {
        return containsSquare(emptyBoardMoves[pieceType(piece)][to], king) &&
                       (squaresBetween[king][to] & occupancy) == 0
                   ? 1
                   : 0;
    }
    switch (pieceType(piece)) {
        case KNIGHT: return containsSquare(emptyBoardMoves[KNIGHT][king], to) ? 1 : 0;
        case PAWN: {
            const int promotion = getPromotionPiece(move);
            if (promotion == 0) {
                if (containsSquare(emptyBoardMoves[piece][to], king)) return 1;
                if (to != position->enPassantSquare) return 0;
                // En passant: the captured pawn may have been the last piece on a line to the king.
                const Square captured = getSquare(getFile(to), getRank(from));
                if (!containsSquare(emptyBoardMoves[QUEEN][king], captured) ||
                    (squaresBetween[captured][king] & occupancy) != 0) {
                    return 0;
                }
                const Bitboard after = (occupancy & squareClearMask[from] & squareClearMask[captured]) | squareMask[to];
                const Bitboard behind = squaresBehind[captured][king];
                if (containsSquare(emptyBoardMoves[ROOK][king], captured)) {
                    return (getMagicRookMoves(king, after) & behind & straight) != 0 ? 1 : 0;
                }
                return (getMagicBishopMoves(king, after) & behind & diagonal) != 0 ? 1 : 0;
            }
            if (promotion == KNIGHT) return containsSquare(emptyBoardMoves[KNIGHT][king], to) ? 1 : 0;
            // Only the sliding promotion codes carry bit 1; the mask keeps any other code inside the table.
            if ((promotion & 2) == 0 || !containsSquare(emptyBoardMoves[promotion & 14][to], king)) return 0;
            return (squaresBetween[king][to] & occupancy & squareClearMask[from]) == 0 ? 1 : 0;
        }
        case KING: {
            if (to - from != 2 && from - to != 2) return 0;
            const Square rookTo = (from + to) / 2;
            if (!containsSquare(emptyBoardMoves[ROOK][rookTo], king)) return 0;
            return (squaresBetween[king][rookTo] & occupancy & squareClearMask[from]) == 0 ? 1 : 0;
        }
        default: return 0;
    }
}

// After a capture from the from-square, sliders of both colours behind it on the same line
// now reach the exchange square; only that line kind can have opened.
static void addDiagonalXrays(const Position* position, Square to, Bitboard attackers[2]) {
    const Bitboard reach = getMagicBishopMoves(to, position->allPieces) & position->allPieces;
    const Bitboard* pieces = position->piecesOfType;
    attackers[WHITE] |= reach & (pieces[WHITE_BISHOP] | pieces[WHITE_QUEEN]);
    attackers[BLACK] |= reach & (pieces[BLACK_BISHOP] | pieces[BLACK_QUEEN]);
}

static void addStraightXrays(const Position* position, Square to, Bitboard attackers[2]) {
    const Bitboard reach = getMagicRookMoves(to, position->allPieces) & position->allPieces;
    const Bitboard* pieces = position->piecesOfType;
    attackers[WHITE] |= reach & (pieces[WHITE_ROOK] | pieces[WHITE_QUEEN]);
    attackers[BLACK] |= reach & (pieces[BLACK_ROOK] | pieces[BLACK_QUEEN]);
}

int evaluateExchange(Position* position, Move move, Bitboard attackers[2], int bound) {
    const Square from = getFromSquare(move), to = getToSquare(move);
    const Piece victim = position->board[to];
    int value = pieceValue[victim];
    if (pieceType(victim) == KING) return value;

    // The mover's from-square stays on the board: only board[to] and the occupancy say it left.
    const Piece mover = position->board[from];
    const Color color = pieceColor(mover);
    position->board[to] = mover;
    position->allPieces &= squareClearMask[from];
    attackers[color] &= squareClearMask[from];
    if (fileDistance[to][from] == rankDistance[to][from]) {
        addDiagonalXrays(position, to, attackers);
    } else {
        addStraightXrays(position, to, attackers);
    }
    if (to == position->enPassantSquare && pieceType(mover) == PAWN) {
        const Square captured = getSquare(getFile(to), getRank(from));
        position->allPieces &= squareClearMask[captured];
        addDiagonalXrays(position, to, attackers);
        addStraightXrays(position, to, attackers);
        value += pieceValue[position->board[captured]];
    }
    const int promotion = getPromotionPiece(move);
    if (promotion != 0) {
        position->board[to] = color | promotion;
        value += pieceValue[color | promotion] - pieceValue[PAWN | color];
    }

    const Color opponent = getOpponent(color);
    if (attackers[opponent] == 0) return value;
    position->enPassantSquare = NO_SQUARE;
    // The least valuable attacker recaptures; the king only when nothing else attacks.
    const Bitboard* pieces = position->piecesOfType;
    Bitboard candidates = 0;
    for (const Piece kind : {PAWN, KNIGHT, BISHOP, ROOK, QUEEN}) {
        candidates = attackers[opponent] & pieces[kind | opponent];
        if (candidates != 0) break;
    }
    if (candidates == 0) candidates = attackers[opponent];
    const Square attacker = popHighestSquare(&candidates);
    const bool promotes = position->board[attacker] == (PAWN | opponent) && getRank(to) == (opponent == WHITE ? 7 : 0);
    const Move recapture = getPackedMove(attacker, to, promotes ? QUEEN : 0);
    return std::max(value - evaluateExchange(position, recapture, attackers, 0), bound);
}

int getStaticExchangeValue(Position* position, Move move) {
    const Square to = getToSquare(move);
    const Piece savedPiece = position->board[to];
    const int savedEnPassant = position->enPassantSquare;
    const Bitboard savedOccupancy = position->allPieces;
    // One pair of sliding lookups serves both colours.
    const Bitboard* pieces = position->piecesOfType;
    const Bitboard straight = getMagicRookMoves(to, savedOccupancy), diagonal = getMagicBishopMoves(to, savedOccupancy);
    const Bitboard shared =
        (emptyBoardMoves[KING][to] & (pieces[WHITE_KING] | pieces[BLACK_KING])) |
        (emptyBoardMoves[KNIGHT][to] & (pieces[WHITE_KNIGHT] | pieces[BLACK_KNIGHT])) |
        (straight & (pieces[WHITE_ROOK] | pieces[WHITE_QUEEN] | pieces[BLACK_ROOK] | pieces[BLACK_QUEEN])) |
        (diagonal & (pieces[WHITE_BISHOP] | pieces[WHITE_QUEEN] | pieces[BLACK_BISHOP] | pieces[BLACK_QUEEN]));
    Bitboard attackers[2] = {
        (shared & position->piecesOfColor[WHITE]) | (pieces[WHITE_PAWN] & emptyBoardMoves[BLACK_PAWN][to]),
        (shared & position->piecesOfColor[BLACK]) | (pieces[BLACK_PAWN] & emptyBoardMoves[WHITE_PAWN][to]),
    };
    const int value = evaluateExchange(position, move, attackers, -MATE_VALUE);
    position->board[to] = savedPiece;
    position->enPassantSquare = savedEnPassant;
    position->allPieces = savedOccupancy;
    return value;
}

int isPseudoLegalMove(const Position* position, Move move) {
    const Square from = getFromSquare(move), to = getToSquare(move);
    const int promotion = getPromotionPiece(move);
    const Piece piece = position->board[from];
    const Color color = position->activeColor;
    if (piece == NO_PIECE || pieceColor(piece) != color) return 0;

    const Piece kind = pieceType(piece);
    // Queen, rook, bishop and knight as white codes.
    constexpr unsigned promotionCodes = (1u << QUEEN) | (1u << ROOK) | (1u << BISHOP) | (1u << KNIGHT);
    const bool promotes = kind == PAWN && (seventhRank[color] & squareMask[from]) != 0;
    if (promotes ? ((promotionCodes >> promotion) & 1) == 0 : promotion != 0) return 0;

    const Bitboard occupancy = position->allPieces;
    Bitboard targets;
    switch (kind) {
        case KING:
            targets = emptyBoardMoves[KING][from];
            if ((position->castlingRights & castlingRightsOfColor[color]) != 0) {
                targets |= getCastlingMoves(color, position->castlingRights, occupancy);
            }
            break;
        case KNIGHT: targets = emptyBoardMoves[KNIGHT][from]; break;
        case ROOK: targets = getMagicRookMoves(from, occupancy); break;
        case BISHOP: targets = getMagicBishopMoves(from, occupancy); break;
        case QUEEN: targets = getMagicQueenMoves(from, occupancy); break;
        case PAWN: {
            // The en passant square counts as occupied for captures; pushes by shifts, which
            // fall off the board instead of indexing past it.
            const Bitboard enPassant =
                position->enPassantSquare == NO_SQUARE ? 0 : squareMask[position->enPassantSquare];
            const Bitboard empty = ~occupancy, start = squareMask[from];
            Bitboard pushes;
            if (color == WHITE) {
                pushes = (start << 8) & empty;
                pushes |= ((pushes & rankSquares[2]) << 8) & empty;
            } else {
                pushes = (start >> 8) & empty;
                pushes |= ((pushes & rankSquares[5]) >> 8) & empty;
            }
            targets = (emptyBoardMoves[piece][from] & (occupancy | enPassant)) | pushes;
            break;
        }
        default: return 0;
    }
    return containsSquare(targets & ~position->piecesOfColor[color], to) ? 1 : 0;
}
