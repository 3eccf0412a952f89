/*
 * Finds legal moves by brute force, and gives tests ready-made states and readable comparisons.
 * Candidates are gathered from the attack tables first; then each is played on the caller's own
 * state, judged and taken back, so the state changes during the call and is restored before it
 * returns.
 */
#include "tests/board/reference_moves.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "board/attacks.h"
#include "board/encoding.h"
#include "board/fen.h"

// Expects a position in which the move has just been made: activeColor is then the opponent, and
// the mover is the other of the colours 0 and 1.
static bool moverKingSafe(const Position& position) {
    const Color mover = 1 - position.activeColor;
    return getAttackers(&position, position.kingSquare[mover], position.activeColor, position.allPieces) == 0;
}

std::vector<Move> getReferenceLegalMoves(BoardState* state) {
    std::vector<Move> candidates;
    const Position& position = state->position;
    const Color us = position.activeColor;
    for (int from = 0; from < 64; ++from) {
        const Piece piece = position.board[from];
        if (piece == NO_PIECE || pieceColor(piece) != us) continue;
        Bitboard targets = getPieceMoves(from, piece, position.allPieces) & ~position.piecesOfColor[us];
        // The en passant square is empty, so it is added separately, and only for a pawn whose
        // capture squares contain it.
        if (pieceType(piece) == PAWN && position.enPassantSquare != NO_SQUARE &&
            containsSquare(emptyBoardMoves[piece][from], position.enPassantSquare)) {
            targets |= squareMask[position.enPassantSquare];
        }
        if (pieceType(piece) == KING) targets |= getCastlingMoves(us, position.castlingRights, position.allPieces);
        for (int to = 0; to < 64; ++to) {
            if (!containsSquare(targets, to)) continue;
            const bool promotion = pieceType(piece) == PAWN && (getRank(to) == 0 || getRank(to) == 7);
            if (promotion) {
                // Promotion pieces carry their white codes for either colour.
                for (Piece promoted : {WHITE_QUEEN, WHITE_ROOK, WHITE_BISHOP, WHITE_KNIGHT}) {
                    candidates.push_back(getPackedMove(from, to, promoted));
                }
            } else {
                candidates.push_back(getPackedMove(from, to, 0));
            }
        }
    }
    std::vector<Move> legal;
    for (Move move : candidates) {
        // Must be worked out before makeMove, because position refers to the live state and the
        // from square is vacated by the move. A king move of distance 2, such as e1 to g1, can
        // only be castling.
        const bool castles = pieceType(position.board[getFromSquare(move)]) == KING &&
                             distance[getFromSquare(move)][getToSquare(move)] == 2;
        // The result counts for castling alone: testing only the king's final square would miss a
        // king that started in check or crossed an attacked square.
        const int crossesAttack = makeMove(state, move);
        const bool ok = moverKingSafe(state->position) && !(castles && crossesAttack);
        unmakeMove(state);
        if (ok) legal.push_back(move);
    }
    return legal;
}

std::string describePositionDifference(const Position& a, const Position& b) {
    std::ostringstream out;
    // Unary plus widens small integer types, so the stream prints numbers instead of characters.
    const auto field = [&out](const char* name, auto x, auto y) {
        if (x != y) out << name << ": " << +x << " vs " << +y << "\n";
    };
    for (int square = 0; square < 64; ++square) field("board", a.board[square], b.board[square]);
    field("activeColor", a.activeColor, b.activeColor);
    field("castlingRights", a.castlingRights, b.castlingRights);
    field("enPassantSquare", a.enPassantSquare, b.enPassantSquare);
    field("moveNumber", a.moveNumber, b.moveNumber);
    field("halfMoveClock", a.halfMoveClock, b.halfMoveClock);
    field("allPieces", a.allPieces, b.allPieces);
    for (int c = 0; c < 2; ++c) {
        field("piecesOfColor", a.piecesOfColor[c], b.piecesOfColor[c]);
        field("kingSquare", a.kingSquare[c], b.kingSquare[c]);
        field("numberOfPieces", a.numberOfPieces[c], b.numberOfPieces[c]);
        field("numberOfPawns", a.numberOfPawns[c], b.numberOfPawns[c]);
    }
    for (int piece = 0; piece < 16; ++piece) field("piecesOfType", a.piecesOfType[piece], b.piecesOfType[piece]);
    field("materialSignature", a.materialSignature, b.materialSignature);
    field("phaseWeightSum", a.phaseWeightSum, b.phaseWeightSum);
    field("phase", a.phase, b.phase);
    field("balance", a.balance, b.balance);
    field("hashValue", a.hashValue, b.hashValue);
    field("pawnHashValue", a.pawnHashValue, b.pawnHashValue);
    return out.str();
}

BoardState* makeTestState(const char* fen) {
    // Eight states per thread are handed out in turn, so a returned pointer keeps its contents for
    // seven further calls and the eighth reuses its slot. The caller must not free it.
    static thread_local BoardState states[8];
    static thread_local int next = 0;
    BoardState* state = &states[next++ % 8];
    std::memset(state, 0, sizeof *state);
    clearPosition(&state->position);
    const int result = setStartPositionFromFen(state, fen);
    EXPECT_EQ(result, 0) << fen;
    return state;
}
