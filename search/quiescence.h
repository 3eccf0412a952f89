#pragma once
// Quiescence: resolves captures (and, at its first level, quiet checks) below the main search,
// with stand pat on the static evaluation and delta pruning. It keeps no table, history or
// killers; besides the node count its only lasting writes are the per-ply static-value cache
// and the gives-check flags of the ply records.

#include <cstdint>

#include "search/search.h"
#include "search/search_state.h"

// The quiescence value of the state's position. depth 0 is the first level (captures and quiet
// checks), below 0 captures only; a node in check passes its own depth on. pvNode turns delta
// pruning off; out receives the line when the state has a callback.
int searchQuiescence(SearchState* state, int alpha, int beta, int ply, int depth, bool pvNode, PrincipalVariation* out);

// The static evaluation of the state's position, cached in the ply's record until the next node
// at that ply clears it.
int getCachedEvaluation(SearchState* state, int ply);

// True when a node must return 0 at once: the search is stopped and has a best root move (the
// root search gives it the first legal move before the first iteration), so a huge first
// iteration still stops, always with a legal move.
inline bool isSearchAbandoned(const SearchState* state) {
    return loadShared(state->searchStatus) != STATUS_RUNNING &&
           (state->iteration > 1 || (state->bestMove & 0xffff) != NO_MOVE);
}

// Node entry shared with the main search: counts the node, polls the clock every 65536 nodes of
// the thread and turns a terminate request into a stop once a best root move exists. True when
// the node must return 0 (isSearchAbandoned).
inline bool countNodeAndTestStop(SearchState* state) {
    const std::uint64_t nodes = state->nodeCount + 1;
    storeShared(state->nodeCount, nodes);
    if ((nodes & 0xffff) == 0) {
        checkTime(state);
    } else if ((nodes & 0xfff) == 0) {
        const std::int64_t hardLimit = loadShared(state->hardTimeLimit);
        if (hardLimit != 0 && hardLimit < SHORT_HARD_LIMIT) checkHardTimeLimit(state);
    }
    if (loadShared(state->terminateRequest) != 0 && (state->bestMove & 0xffff) != NO_MOVE) {
        storeShared(state->searchStatus, STATUS_STOP_REQUESTED);
    }
    return isSearchAbandoned(state);
}

// True when the fifty-move rule (a clock above 100) or one earlier occurrence of the position,
// an even number of plies back and within the clock, makes the node a draw. The clock is then
// at most 100, so the scan never leaves the key history.
inline bool isDrawByRule(const SearchState* state, int ply) {
    const Position& position = state->position;
    const int clock = position.halfMoveClock;
    if (clock > 100) return true;
    for (int back = 4; back <= clock; back += 2) {
        if (state->hashHistory[ply + HASH_HISTORY_ROOT - back] == position.hashValue) return true;
    }
    return false;
}
