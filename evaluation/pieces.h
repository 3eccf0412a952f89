#pragma once
// Piece terms: every knight, bishop, rook and queen is scored for mobility, outposts, holes,
// threats, pins and discovered-check lines, files, the seventh rank and trapped pieces. On the
// way the scan fills the attack sets and counters that king safety and the positional terms read
// afterwards. The sum goes into the record's positionalSum, white-relative; black is scored as
// the mirror of white. Reads only the position and the record; writes only the record.

#include <array>

#include "board/encoding.h"
#include "board/position.h"
#include "evaluation/evaluation.h"
#include "evaluation/evaluation_trace.h"

// Mobility values by the number of counted squares; each table covers the piece's largest reach.
extern const std::array<PackedValue, 9> knightMobility;
extern const std::array<PackedValue, 14> bishopMobility;
extern const std::array<PackedValue, 15> rookMobility;
extern const std::array<PackedValue, 28> queenMobility;

// Scores the pieces of both colours into positionalSum and fills knightAttacks, bishopAttacks,
// rookAttacks, queenAttacks, kingAttackUnits, kingAttackSquares, threatCount and invaderCount.
// The caller has set mobilityArea, pawnlessPieces, kingZone and kingSafetyActive, zeroed the
// sets and counters just named, and left valid pawn-structure fields. Trace is NoTrace or TermTrace.
template <class Trace>
void evaluatePieces(const Position* position, EvaluationRecord* record, Trace& trace);
// The engine's form: no trace.
inline void evaluatePieces(const Position* position, EvaluationRecord* record) {
    NoTrace trace;
    evaluatePieces(position, record, trace);
}
// 650 per queen, 200 per rook and 300 per piece other than the king and the pawns of the colour.
int getPieceWeight(const Position* position, Color color);
