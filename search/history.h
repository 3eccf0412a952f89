#pragma once
// History tables: per search thread, the ordering values of quiet moves and the tried and
// success counters that the pruning of late quiet moves reads. Twelve blocks of 4096 entries,
// one block per piece, indexed by a bucket of both sides' piece counts and the target square.

#include <cstdint>

#include "board/encoding.h"
#include "board/movegen.h"
#include "board/position.h"
#include "search/search_state.h"

// HISTORY_SIZE, the index function getHistoryIndex and the block table historyPieceIndex are
// in board/movegen.h, because the quiet-move stage reads the values too.
constexpr int HISTORY_MAX = 16384;

// Every historyValue entry 0.
void clearHistoryValues(SearchState* state);
// Every historyTried and historySuccess entry 1.
void resetHistoryCounters(SearchState* state);
// Both counter tables halved, rounding up, so no counter falls below 1.
void halveHistoryCounters(SearchState* state);
// The value table halved, rounding up.
void halveHistoryValues(SearchState* state);
