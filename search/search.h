#pragma once
// Search: the driver of one search thread. Iterative deepening over the legal root moves with
// an aspiration window, the root moves' principal-variation search, the registration of new
// best moves, the time and stop rules between iterations and the clock poll inside them.
// The initialiser builds the late-move-reduction tables and the move-count limits.

#include <atomic>
#include <cstdint>

#include "board/movegen.h"
#include "search/search_state.h"

constexpr int MAX_ITERATIONS = 64;

extern int pvReductionTable[64][64];
extern int nonPvReductionTable[64][64];
extern int moveCountLimit[32];
// Clock polls of all threads since start-up.
extern std::atomic<int> timeCheckCount;
// The last iteration a search runs; MAX_ITERATIONS but in tests and benchmarks, which fix the depth.
extern std::atomic<int> iterationLimit;

// Builds the reduction tables and moveCountLimit.
int initializeModuleSearch();
// Iterative deepening on the state; solutions (or none) give the test-suite stop rules.
// Returns the final best move word with its value in bits 16-31.
Move iterateSearch(SearchState* state, const MoveList* solutions);
// The principal-variation search of one root move, with fail-high widening of beta.
int searchRootMove(SearchState* state, Move* move, int alpha, int beta, bool fullWindow, int tries, int delta,
                   PrincipalVariation* out);
// Stores a new best root move with its line and raises the new-best-move event.
void registerBestMove(SearchState* state, Move* moveWord, int value, const PrincipalVariation* child);
void setDrawValue(SearchState* state, int value, Color color);
// The clock poll: hard limit (not while pondering) and the periodic statistics event.
void checkTime(SearchState* state);
// The hard-limit part of the clock poll alone.
void checkHardTimeLimit(SearchState* state);
// Below this hard limit the nodes also poll the hard limit between the regular clock polls:
// a short clock must not be overrun by a poll interval's worth of nodes.
constexpr std::int64_t SHORT_HARD_LIMIT = 1000;
// Half the spread of the last three iteration values, at least 10.
int getAspirationDelta(int latest, int previous, int oldest);
