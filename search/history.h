#pragma once
// History tables: per search thread, the ordering values of quiet moves and the tried and
// success counters that the pruning of late quiet moves reads. Twelve blocks of 4096 entries,
// one block per piece, indexed by a bucket of both sides' piece counts and the target square.

#include <cstdint>

#include "board/encoding.h"
#include "board/position.h"
#include "board/search_state.h"
#include "frontend/entry.h"

constexpr int HISTORY_SIZE = 49152;
constexpr int HISTORY_MAX = 16384;

// The index of a move in the position before it.
inline int getHistoryIndex(Move move, const Position* position) {
    const auto capped = [](int count) { return count < 8 ? count : 8; };
    const int white = capped(position->numberOfPieces[WHITE] - position->numberOfPawns[WHITE]);
    const int black = capped(position->numberOfPieces[BLACK] - position->numberOfPawns[BLACK]);
    return historyPieceIndex[position->board[getFromSquare(move)]] + 64 * ((white - 1) + 8 * (black - 1)) +
           getToSquare(move);
}

// Every historyValue entry 0.
void clearHistoryValues(SearchState* state);
// Every historyTried and historySuccess entry 1.
void resetHistoryCounters(SearchState* state);
// Both counter tables halved, rounding up, so no counter falls below 1.
void halveHistoryCounters(SearchState* state);
// The value table halved, rounding up.
void halveHistoryValues(SearchState* state);
