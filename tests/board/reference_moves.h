#pragma once
// A deliberately plain legal-move lister for tests: every pseudo-legal target from the
// bitboard tables, each tried with the full make and kept when the mover's king is safe.
// It shares no code with the engine's move generator, so the two can check each other.

#include <string>
#include <vector>

#include "board/position.h"
#include "board/search_state.h"

std::vector<Move> getReferenceLegalMoves(BoardState* state);
// Every field of two positions, as a readable difference ("" when equal).
std::string describePositionDifference(const Position& a, const Position& b);
// A state set up from a FEN that the test knows to be valid.
BoardState* makeTestState(const char* fen);
