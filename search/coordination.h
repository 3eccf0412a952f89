#pragma once
// Coordination: runs a search on up to eight threads. A caller fills a SearchJob with a root
// SearchState and starts the threads; each copies the root into its own slot and runs the
// same search, sharing one transposition table. Only thread 0 reports through its callback;
// when it ends it asks the others to stop. The slots with their caches and history tables
// are static and outlive the threads, so starting a search allocates nothing.

#include <atomic>
#include <cstdint>

#include "board/movegen.h"
#include "search/search_state.h"

constexpr int SEARCH_JOB_SEARCH = 0, SEARCH_JOB_SOLVE = 1, SEARCH_JOB_MATE = 2, SEARCH_JOB_MATE_SOLVE = 3;
constexpr int EVENT_SEARCH_FINISHED = 1, EVENT_NEW_BEST_MOVE = 3, EVENT_CURRENT_MOVE = 4, EVENT_STATISTICS = 5;
constexpr int MAX_SEARCH_THREADS = 8;

// The outputs are written by the search threads: read them whole (loadShared) while threads run.
struct SearchJob {
    int type;
    SearchState* searchState;
    int mateDepth;
    MoveList solutions;
    MoveList mateMoves;
    Move bestMove;
    alignas(8) std::uint64_t totalNodes;
};

extern std::atomic<SearchJob*> currentSearchJob;
// Raised by a new game; the first search thread that sees it empties the shared table and its caches.
extern std::atomic<bool> newGameFlag;

// Builds the shared table of 2^18 entries and marks every slot finished.
int initializeModuleCoordination();
// Stops and joins every earlier thread, then starts numberOfThreads threads on the job; returns at once.
void startSearchThreads(SearchJob* job);
// The body of a search thread on its slot's record.
void runSearchThread(SearchState* state);
// Returns when every search thread has ended; each is joined exactly once.
void waitForSearchThreads();
// startSearchThreads, then waitForSearchThreads.
void runSearchJob(SearchJob* job);
// Asks every slot's search to stop as soon as it has a best move; does not wait.
void requestSearchStop();
SearchState* getMainSearchState();
// The slot's record (0..7), for tests and the front end's reports.
SearchState* getSearchThreadState(int slot);
// The pondering searches go on as timed searches.
void clearPonderMode();
void setTimeLimits(std::int64_t timeTarget, std::int64_t hardTimeLimit);
// numberOfThreads = 1 for n <= 0, else min(n, 8).
void setNumberOfThreads(int n);
std::uint64_t getTotalNodeCount();
// Empties the shared table and the caches of slot 0 (the thread that would clear them at the
// next search's start) and lowers newGameFlag: a new game cleared off the clock. Only while no
// search thread runs.
void clearTablesForNewGame();
// True from clearTablesForNewGame until the next search starts: the tables are still empty.
bool areTablesClearedForNewGame();
