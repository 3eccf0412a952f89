// Checks the shipped king-and-pawn table against the engine's own legal-move generator: every
// legal entry whose moves all stay inside the table must hold the negamax of its successors.
// A double step that an enemy pawn can take en passant leads to a position the table does not
// hold; it is valued by its replies, the en passant capture among them. Bare kings are a draw
// (their stored slot holds 1 on purpose and is not checked here). Exhaustive in optimised
// builds, a sample under the sanitizers.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/search_state.h"
#include "evaluation/kpkp_bitbase.h"

namespace {

constexpr int DRAW = 0, WINS = 1, LOSES = 2;
constexpr int OUTSIDE = -1;  // a move leaves the table (a promotion)

int getStoredEntry(int index) { return static_cast<int>(kpkpBitbase[index >> 5] >> (2 * (index & 31))) & 3; }

Square getOnlyPawn(const Position& position, Color color) {
    const Bitboard pawns = position.piecesOfType[PAWN | color];
    return pawns == 0 ? KPKP_NO_PAWN : std::countr_zero(pawns);
}

bool hasPromotion(const MoveList& list) {
    for (int i = 0; i < list.numberOfMoves; ++i) {
        if (getPromotionPiece(list.moves[i]) != 0) return true;
    }
    return false;
}

// The negamax result of the side to move from its successors' results (from their mover's view).
int combine(bool anyMove, bool inCheck, bool opponentLoses, bool opponentDraws) {
    if (!anyMove) return inCheck ? LOSES : DRAW;
    return opponentLoses ? WINS : opponentDraws ? DRAW : LOSES;
}

// The result of the side to move in the state's current position, which the table holds unless it
// has an en passant square that a pawn can use.
int getTableResult(const Position& position) {
    if (position.piecesOfType[WHITE_PAWN] == 0 && position.piecesOfType[BLACK_PAWN] == 0) return DRAW;
    return getKpkpValue(position.kingSquare[WHITE], getOnlyPawn(position, WHITE), position.kingSquare[BLACK],
                        getOnlyPawn(position, BLACK), position.activeColor);
}

int getResultBySuccessors(BoardState* state, bool allowEnPassantReplies);

int getSuccessorResult(BoardState* state) {
    const Position& position = state->position;
    const int square = position.enPassantSquare;
    const Color mover = position.activeColor;
    // Pawns of the side to move that could take on the en passant square.
    const Bitboard takers =
        square == NO_SQUARE ? 0
                            : position.piecesOfType[PAWN | mover] & emptyBoardMoves[PAWN | getOpponent(mover)][square];
    if (takers != 0) return getResultBySuccessors(state, false);
    return getTableResult(position);
}

int getResultBySuccessors(BoardState* state, bool allowEnPassantReplies) {
    MoveList list;
    getLegalMoves(state, &list);
    if (hasPromotion(list)) return OUTSIDE;
    bool opponentLoses = false, opponentDraws = false;
    for (int i = 0; i < list.numberOfMoves; ++i) {
        makeMove(state, list.moves[i] & 0xffff);
        const int result = allowEnPassantReplies ? getSuccessorResult(state) : getTableResult(state->position);
        unmakeMove(state);
        if (result == OUTSIDE) return OUTSIDE;
        opponentLoses |= result == LOSES;
        opponentDraws |= result == DRAW;
    }
    return combine(list.numberOfMoves > 0, isActiveKingSafe(&state->position) == 0, opponentLoses, opponentDraws);
}

TEST(KpkpMoves, StoredEntriesAgreeWithTheirMoves) {
#if defined(QUILLMARE_SANITIZED)
    constexpr int stride = 13;
#else
    constexpr int stride = 1;
#endif
    static BoardState state;
    std::memset(&state, 0, sizeof state);
    initializeBoardState(&state);
    long checked = 0, outside = 0, wrong = 0;
    constexpr int entries = KPKP_BITBASE_WORDS * 32;
    constexpr int bareKings = 48 * 49 + 48;
    for (int index = 0; index < entries; index += stride) {
        const Square whiteKing = getSquare(index & 3, (index >> 2) & 7);
        const Square blackKing = (index >> 5) & 63;
        const int pawnSlot = index >> 11;
        if (pawnSlot == bareKings) continue;
        const Square whitePawn = pawnSlot % 49 == 48 ? NO_SQUARE : pawnSlot % 49 + 8;
        const Square blackPawn = pawnSlot / 49 == 48 ? NO_SQUARE : pawnSlot / 49 + 8;
        if (whiteKing == blackKing || whiteKing == whitePawn || whiteKing == blackPawn || blackKing == whitePawn ||
            blackKing == blackPawn || (whitePawn != NO_SQUARE && whitePawn == blackPawn)) {
            continue;
        }
        if (std::max(std::abs(getFile(whiteKing) - getFile(blackKing)),
                     std::abs(getRank(whiteKing) - getRank(blackKing))) < 2) {
            continue;
        }
        // Black, not to move, may not be in check: only the white pawn can give it.
        if (whitePawn != NO_SQUARE && containsSquare(emptyBoardMoves[WHITE_PAWN][whitePawn], blackKing)) continue;

        Position position;
        clearPosition(&position);
        position.board[whiteKing] = WHITE_KING;
        position.board[blackKing] = BLACK_KING;
        if (whitePawn != NO_SQUARE) position.board[whitePawn] = WHITE_PAWN;
        if (blackPawn != NO_SQUARE) position.board[blackPawn] = BLACK_PAWN;
        initializePosition(&position);
        setStartPosition(&state, &position);

        const int expected = getResultBySuccessors(&state, true);
        if (expected == OUTSIDE) {
            ++outside;
            continue;
        }
        ++checked;
        const int stored = getStoredEntry(index);
        if (stored != expected && ++wrong <= 10) {
            ADD_FAILURE() << "entry " << index << ": white king " << whiteKing << ", pawn " << whitePawn
                          << ", black king " << blackKing << ", pawn " << blackPawn << ": stored " << stored
                          << ", moves give " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(checked, 3 * outside) << "most entries have no promotion";
    RecordProperty("checked", static_cast<int>(checked));
}

}  // namespace
