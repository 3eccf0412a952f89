#pragma once
// Alpha-beta: the principal-variation search of one node below the root, with its move loop.
// A node keeps nothing beyond its activation: its move list, lines and working values are
// locals, so the recursion allocates nothing. What lasts is written to the thread's own
// SearchState (ply records, killers, history tables, counters) and to the shared
// transposition table, which is read and written word by word without a lock: every entry
// is decoded from one copy and its move checked against the position before use.
//
// Node kinds by excludedMove: NO_MOVE a normal node; NULL_MOVE an internal re-search (null-move
// verification, internal iterative deepening) that neither prunes nor reduces; any real move
// a singular test node that searches every other move and touches neither table nor history.

#include <array>

#include "board/encoding.h"
#include "board/position.h"
#include "search/search.h"
#include "search/search_state.h"

// Razoring margins by remaining plies (depth / 2); razoring needs at least one ply.
constexpr std::array<int, 4> razorMargin = {0, 200, 225, 250};

// The depth of the null-move search below a node of the depth; one more ply less when the static
// value lies more than the endgame pawn value above beta (from depth 14), and deep nodes
// are reduced further.
constexpr int getNullMoveDepth(int depth, bool farAboveBeta) {
    const int nullDepth = depth >= 14 && farAboveBeta ? depth - 8 : depth - 6;
    return depth >= 10 ? nullDepth - 2 * (depth / 8) : nullDepth;
}
static_assert(getNullMoveDepth(8, false) == 2 && getNullMoveDepth(10, false) == 2 && getNullMoveDepth(12, true) == 4);

// Whether a late quiet move, with the given number of moves searched before it in the node, may
// be pruned: beyond the move-count limit of its depth, or at a shallow depth with a poor record of
// cutoffs (success / tried from the history counters, tried at least 1).
inline bool isLateMovePruningCandidate(int depth, int moveCount, int success, int tried) {
    const int plies = depth / 2;
    return moveCount > moveCountLimit[depth < 31 ? depth : 31] ||
           (depth <= 12 && moveCount >= plies + (plies & 1) && success * 100 / tried < 70 / ((plies + 1) / 2));
}

// The value of the node from the side to move's view. depth is in half-plies; out receives
// the node's line when the state has a callback (length 0 otherwise).
int searchNode(SearchState* state, int alpha, int beta, int ply, int depth, bool pvNode, bool reduced,
               PrincipalVariation* out, Move excludedMove);

// Knight, bishop, rook and queen targets of the colour not holding its own pieces, pinned pieces
// left out; stops counting once the sum reaches the limit.
int getMobilityCount(const Position* position, Color color, int limit);

// line = the move followed by the child's line (at most 65 child moves).
void updatePrincipalVariation(const PrincipalVariation* child, PrincipalVariation* line, Move move);
