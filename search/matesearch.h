#pragma once
// Matesearch: proves forced mates. Given n moves it finds every move of the side to move that
// mates within n moves whatever the defence. Iteration j searches 2j - 1 plies with one null
// window at the mate bound of that depth, so a mate in n moves shows in iteration n; there is
// no evaluation, quiescence or pruning. At the attacker's last move only checks are tried and
// mate is decided from bitboards by hasEscapeFromCheck, without making the replies.
// The search reads neither the clock nor stop requests: it ends when its last iteration does.
// It uses the thread's own ply records, killers and history values and the state's table,
// which it empties at its start (whole words, so other threads may probe it meanwhile).

#include "board/movegen.h"
#include "board/position.h"
#include "search/search_state.h"

// 2n - 1 plies must fit the ply records and principal variations.
constexpr int MAX_MATE_SEARCH_MOVES = MAX_PLY_RECORDS / 2;
static_assert(MAX_MATE_SEARCH_MOVES == 33 && 2 * MAX_MATE_SEARCH_MOVES - 1 <= MAX_PLY_RECORDS - 1);

// Runs iterations 1..n (n cut to MAX_MATE_SEARCH_MOVES) and raises the search-finished event.
// Each mating root move is appended to mateMoves as move | value << 16 while the list has room.
void iterateMateSearch(SearchState* state, MoveList* mateMoves, int n);
// One iteration over the root moves with the window (alpha, beta); never raises alpha, so
// every move above alpha is recorded (unless a higher one came first) with a new-best event.
int searchMateRoot(SearchState* state, int alpha, int beta, int depth, MoveList* mateMoves);
// The value of the position at ply for its side to move; out receives the best line found.
int searchMateNode(SearchState* state, int alpha, int beta, int ply, int depth, PrincipalVariation* out);
// For a side to move in check: whether a king step, a capture of the checker (en passant
// included) or an interposition by a piece that is not pinned exists. An en passant capture
// that uncovers the king along its rank counts as an escape.
bool hasEscapeFromCheck(const Position* position);
