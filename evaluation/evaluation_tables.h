#pragma once
// Evaluation tables: packed piece-square values (material included) and the masks, curves
// and patterns of the evaluation, built once by initializeModuleEvaluation.

#include "board/encoding.h"

// Packed (opening, endgame) value of a piece code on a square, material included;
// a black row is the vertical mirror of the white one (same sign).
extern PackedValue pieceSquareValue[16][64];
