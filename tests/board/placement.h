#pragma once
// Test set-ups that FEN would refuse (touching kings, overfull boards): a board field, rank 8
// first, placed square by square.

#include "board/position.h"

// Empties the board and places the pieces of the field.
void placePieces(Position* position, const char* placement);
