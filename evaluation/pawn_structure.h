#pragma once
// Pawn structure: the pawn sets of both colours, formed with whole-board shifts and masks that
// never wrap across the a- and h-files, and the pawn-structure value (weak, candidate, connected
// and doubled pawns). Both depend on the pawns alone, so the evaluation entry computes them only
// on a pawn-cache miss. Black sets are the vertical mirror of the white ones with the colours
// exchanged; the value is white-relative.

#include "board/encoding.h"
#include "board/position.h"
#include "evaluation/evaluation.h"

// Fills every pawn field of the record: spans, attacks, doubled, passed, candidate and
// potential passed pawns with their flags, weak pawns, barred squares, holes, potential
// attacks, connected pawns and the pawn weights by square colour.
void evaluatePawnStructure(const Position* position, EvaluationRecord* record);
// The white-relative pawn-structure value of a record that evaluatePawnStructure just filled.
PackedValue getPawnStructureValue(const Position* position, const EvaluationRecord* record);
// True when no opposing pawn stands ahead of the pawn on its file or on the adjacent files.
bool isPassedPawn(const Position* position, Square square, Color color);
// Rightmost minus leftmost file of the colour's pawns and the opposing king: 0..7.
int getPawnFileSpan(const Position* position, Color color);
// The same over the colour's passed pawns of the record and the opposing king.
int getPassedPawnFileSpan(const Position* position, const EvaluationRecord* record, Color color);
// True when the colour's king stands well enough beside and ahead of its pawn to escort it.
bool isPawnSupportedByKing(const Position* position, Square pawnSquare, Color color);
