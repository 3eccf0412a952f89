#pragma once
// Plain-text forms of whole positions and move lists, written through the log functions (the
// line of a search record: reportSearchStateAndHalt in search/search_state.h).

#include "board/movegen.h"
#include "board/position.h"

constexpr int POSITION_TEXT_SIZE = 86;

// 8 lines of board symbols, rank 8 first, then "White to move" or "Black to move".
void getPositionText(const Position* position, char buffer[POSITION_TEXT_SIZE]);
void reportPosition(const Position* position);
void reportPositionAndHalt(const Position* position);
// The list's moves and deferred captures with their values, through logDebug.
void dumpMoveList(const MoveList* list);
