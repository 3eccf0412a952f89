#pragma once
// SearchState: the record on which moves are made, taken back and searched. It holds the
// current and the root position, one PlyRecord per ply with what each move changed, the keys
// of the game before the root and of the current line (for repetitions), and the search's
// bookkeeping. The full make saves everything it changes; the light makes save only the
// per-move fields because the search stores the per-node fields once per node. One unmake
// serves both. The record owns no memory and is copied whole.

#include <atomic>
#include <cstdint>

#include "board/encoding.h"
#include "board/position.h"

struct HashTable;
struct PawnHashEntry;
struct KingSafetyHashEntry;
struct SearchState;

// Receiver of search events, called by the searching thread; none means a silent search.
using SearchCallback = void (*)(int event, SearchState* state);

constexpr int MAX_PLY_RECORDS = 66;
constexpr int HASH_HISTORY_SIZE = 166;
// Entry HASH_HISTORY_ROOT + p keys the position in which the move at ply p was made;
// the entries below it hold the game before the root, the most recent last.
constexpr int HASH_HISTORY_ROOT = 100;

constexpr int STATUS_RUNNING = 0, STATUS_STOP_REQUESTED = 1, STATUS_FINISHED = 3;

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

struct PrincipalVariation {
    std::uint16_t moves[MAX_PLY_RECORDS];
    int length;
};

// Words that other threads read while the owner writes them are 8-byte aligned on both
// targets, so that they can be accessed whole.
struct SearchState {
    int ply;
    int iteration;
    int selDepth;
    int numberOfRootMoves;
    int rootMoveIndex;
    Move currentRootMove;
    Move bestMove;
    Position position;
    Position startPosition;
    PlyRecord plyRecords[MAX_PLY_RECORDS];
    PrincipalVariation pv;
    int bestValue;
    HashTable* hashTable;
    PawnHashEntry* pawnHashTable;
    KingSafetyHashEntry* kingSafetyHashTable;
    std::uint64_t hashHistory[HASH_HISTORY_SIZE];
    alignas(8) std::uint64_t nodeCount;
    std::uint16_t* historyValue;
    std::uint16_t* historyTried;
    std::uint16_t* historySuccess;
    alignas(8) std::int64_t startTime;
    alignas(8) std::int64_t timeTarget;
    alignas(8) std::int64_t hardTimeLimit;
    alignas(8) std::int64_t finishTime;
    alignas(8) std::int64_t timestamp;
    alignas(8) std::int64_t startTimeProcess;
    alignas(8) std::int64_t finishTimeProcess;
    alignas(8) std::uint64_t tbHits;
    SearchCallback callback;
    int searchStatus;
    int drawValue[2];
    std::uint8_t easyMove;
    std::uint8_t bestMoveChanged;
    std::uint8_t terminateRequest;
    std::uint8_t ponderMode;
    std::uint8_t timeIsUpWhilePondering;
    std::uint8_t failLow;
    int previousIterationValue;
    int previousSearchValue;
    alignas(8) std::uint64_t numberOfPvLinesSent;
    int threadNumber;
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

// Node count 0, the position's derived fields, the default table, draw values 0, killers empty.
void initializeSearchState(SearchState* state);
// Ply 0; the position becomes both the current and the root position.
void setStartPosition(SearchState* state, const Position* position);
// Full make of a pseudo-legal move or NULL_MOVE; 1 when castling leaves or crosses an attacked square.
int makeMove(SearchState* state, Move move);
// Writes the per-node fields of the current position into the current PlyRecord (before light makes).
void storePlyState(SearchState* state);
// Light makes for the given mover, after storePlyState at this ply; results as makeMove.
int makeWhiteMoveFast(SearchState* state, Move move);
int makeBlackMoveFast(SearchState* state, Move move);
inline int makeMoveFast(SearchState* state, Move move) {
    return state->position.activeColor == WHITE ? makeWhiteMoveFast(state, move) : makeBlackMoveFast(state, move);
}
// Takes back the move of the previous ply, whichever make made it.
void unmakeMove(SearchState* state);
// makeMove of the packed move; the castling result is dropped.
int makeMoveFromSquares(int from, int to, int promotionPiece, SearchState* state);

// The Position module's self-tests: move sequences from the start position on
// positionSelfTestState, which keeps the last one's end; 0 when they ran.
extern SearchState positionSelfTestState;
int testModulePosition();
int testPositionCapturesAndPromotions();
int testPositionKingsideCastling();
int testPositionQueensideCastling();
int testPositionUnmakeMove();
