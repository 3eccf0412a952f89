#pragma once
// BoardState: the part of a search record on which moves are made and taken back: the current
// and the root position, one PlyRecord per ply with what each move changed, the keys of the
// game before the root and of the current line (for repetitions), and the history values that
// the move picker orders quiet moves by. The search's own record, SearchState
// (search/search_state.h), derives from it. The full make saves everything it changes; the
// light makes save only the per-move fields because the search stores the per-node fields once
// per node. One unmake serves both. The record owns no memory and is copied whole.

#include <atomic>
#include <cstdint>

#include "board/encoding.h"
#include "board/position.h"

constexpr int MAX_PLY_RECORDS = 66;
constexpr int HASH_HISTORY_SIZE = 166;
// Entry HASH_HISTORY_ROOT + p keys the position in which the move at ply p was made;
// the entries below it hold the game before the root, the most recent last.
constexpr int HASH_HISTORY_ROOT = 100;

struct PlyRecord {
    int killerMove[4];
    Move currentMove;
    std::uint8_t moveGivesCheck;
    Piece capturedPiece;
    Piece restorePiece;
    Piece rookTargetPiece;
    int enPassantSquare;
    Square restoreSquare;
    Square rookTargetSquare;
    int kingSquare;
    std::uint8_t castlingRights;
    int halfMoveClock;
    Bitboard allPieces;
    Bitboard piecesOfColor[2];
    std::uint64_t hashValue;
    std::uint64_t pawnHashValue;
    PackedValue balance;
    int staticValue;
    std::uint8_t staticValueValid;
};

struct BoardState {
    int ply;
    Position position;
    Position startPosition;
    PlyRecord plyRecords[MAX_PLY_RECORDS];
    std::uint64_t hashHistory[HASH_HISTORY_SIZE];
    // The thread's history values (search/history.h), or none.
    std::uint16_t* historyValue;
};

// Whole-word access to a field that another thread reads or writes at the same time (stop
// flags, status, node counts, time limits). Relaxed: no ordering beyond the word itself.
template <class T>
inline T loadShared(const T& field) {
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}
template <class T>
inline void storeShared(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

// The position's derived fields, killers empty.
void initializeBoardState(BoardState* state);
// Ply 0; the position becomes both the current and the root position.
void setStartPosition(BoardState* state, const Position* position);
// Full make of a pseudo-legal move or NULL_MOVE; 1 when castling leaves or crosses an attacked square.
int makeMove(BoardState* state, Move move);
// Writes the per-node fields of the current position into the current PlyRecord (before light makes).
void storePlyState(BoardState* state);
// Light makes for the given mover, after storePlyState at this ply; results as makeMove.
int makeWhiteMoveFast(BoardState* state, Move move);
int makeBlackMoveFast(BoardState* state, Move move);
inline int makeMoveFast(BoardState* state, Move move) {
    return state->position.activeColor == WHITE ? makeWhiteMoveFast(state, move) : makeBlackMoveFast(state, move);
}
// Takes back the move of the previous ply, whichever make made it.
void unmakeMove(BoardState* state);
// makeMove of the packed move; the castling result is dropped.
int makeMoveFromSquares(int from, int to, int promotionPiece, BoardState* state);

// The Position module's self-tests: move sequences from the start position on
// positionSelfTestState, which keeps the last one's end; 0 when they ran.
extern BoardState positionSelfTestState;
int testModulePosition();
int testPositionCapturesAndPromotions();
int testPositionKingsideCastling();
int testPositionQueensideCastling();
int testPositionUnmakeMove();
