#pragma once
// SearchState: the record a search runs on, one per search thread plus the front end's root
// record. It is the BoardState on which the moves are made (board/search_state.h) with the
// search's bookkeeping: iteration and root-move counters, the principal variation, the
// thread's tables, node and tablebase counts, clocks, status and flags, and the callback.
// The record owns no memory and is copied whole.

#include <cstdint>
#include <type_traits>

#include "board/encoding.h"
#include "board/search_state.h"

struct HashTable;
struct PawnHashEntry;
struct KingSafetyHashEntry;
struct SearchState;

// Receiver of search events, called by the searching thread; none means a silent search.
using SearchCallback = void (*)(int event, SearchState* state);

constexpr int STATUS_RUNNING = 0, STATUS_STOP_REQUESTED = 1, STATUS_FINISHED = 3;

struct PrincipalVariation {
    std::uint16_t moves[MAX_PLY_RECORDS];
    int length;
};

// Words that other threads read while the owner writes them are 8-byte aligned on both
// targets, so that they can be accessed whole.
struct SearchState : BoardState {
    int iteration;
    int selDepth;
    int numberOfRootMoves;
    int rootMoveIndex;
    Move currentRootMove;
    Move bestMove;
    PrincipalVariation pv;
    int bestValue;
    HashTable* hashTable;
    PawnHashEntry* pawnHashTable;
    KingSafetyHashEntry* kingSafetyHashTable;
    alignas(8) std::uint64_t nodeCount;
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

static_assert(std::is_trivially_copyable_v<SearchState>, "search threads start from a plain copy of the root record");

// Node count 0, the position's derived fields, the default table, draw values 0, killers empty.
void initializeSearchState(SearchState* state);
// The board part's setStartPositionFromFen (board/fen.h), then, unless the text was refused,
// the search part as initializeSearchState leaves it.
int setStartPositionFromFen(SearchState* state, const char* fen);
// The board and the moves of the current line with node count and key, then halts.
void reportSearchStateAndHalt(const SearchState* state);
