#pragma once
// Positions for the evaluation tests: set up from FEN, and collected from random legal play
// with a fixed seed, so that every run sees the same positions.

#include <cstdint>
#include <vector>

#include "board/position.h"

// The position of a FEN text that the test knows to be valid.
Position getPositionOfFen(const char* fen);
// Every position met in random legal games from each of the FEN texts, both sides to move,
// games of at most maxPlies plies, totalling about count positions.
std::vector<Position> getRandomPlayPositions(const std::vector<const char*>& fens, int count, int maxPlies,
                                             std::uint64_t seed);
// Openings, middlegames and endgames that random play starts from.
extern const std::vector<const char*> randomPlayStartFens;
// The colour-exchanged, vertically mirrored position with its derived fields.
Position getFlippedPosition(const Position& position);
