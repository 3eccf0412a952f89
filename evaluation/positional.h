#pragma once
// Positional terms: the body of the evaluation beyond material, piece-square values and pawn
// structure. It prepares the record's scratch fields for the piece terms and king safety, runs
// both, and adds what needs the whole attack picture: blocked pawns, passed pawns (with the rule
// of the square), the mating drive of pawnless endings, the occupation of the enemy half, space
// and multiple threats. It leaves in kingSafetyMargin, per colour, the largest danger figure
// against that colour (its king-safety penalty, each half of each enemy passer bonus), which the
// quiescence search adds to its pruning margin.

#include "board/encoding.h"
#include "board/position.h"
#include "evaluation/evaluation.h"
#include "evaluation/evaluation_trace.h"

// Adds the positional terms to positionalSum and raises kingSafetyMargin. Needs positionalSum
// holding the pawn-structure value, kingSafetyMargin zeroed, kingSafetyHashTable set and the
// pawn fields valid; reports each addition to the trace.
template <class Trace>
void evaluatePositionalTerms(const Position* position, EvaluationRecord* record, Trace& trace);
// The same without a trace: the engine's call.
void evaluatePositionalTerms(const Position* position, EvaluationRecord* record);

// Endgame points of a passer that the lone enemy king cannot stop, by relative rank.
int getUnstoppablePasserValue(int relativeRank);
