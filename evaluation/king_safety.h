#pragma once
// King safety: the penalty of one colour's king, in opening points. Two halves: the pawn shelter
// and storm in front of the king, which depends only on the pawns, the king square and that
// colour's castling rights and is therefore cached per thread (KING_SAFETY_HASH_TABLE_SIZE
// entries, slot = key & (size - 1), key 0 never hits, a miss overwrites); and an attack index
// computed afresh from the attack sets that the piece terms gathered, mapped through
// kingAttackCurve. Nothing is written into the record. Discovered checks are not counted: the
// slider behind an own piece gives no check from a safe square while that piece stands there,
// and counting its line elsewhere would weigh a threat the piece terms already score as a pin.

#include <cstdint>

#include "board/encoding.h"
#include "board/position.h"
#include "evaluation/evaluation.h"

// What a shelter file is to the king: beside it towards the edge, its own file, towards the centre.
constexpr int SHELTER_EDGE_FILE = 0, SHELTER_KING_FILE = 1, SHELTER_CENTRE_FILE = 2;

// The cache key of the colour's shelter: its king square, all pawns and its two castling rights.
std::uint64_t getKingSafetyKey(const Position* position, Color color);
// The slot of a key in the thread's king-safety table.
inline int getKingSafetyHashIndex(std::uint64_t key) {
    return static_cast<int>(key & (KING_SAFETY_HASH_TABLE_SIZE - 1));
}
// The shelter and storm value of one file for a king of the colour on the square (kind as above).
int getPawnShelterFileValue(const Position* position, int file, Square kingSquare, int kind, Color color);
// The shelter value of a king of the colour on the square: its file and the one or two beside it,
// or 10 when that sum is 0.
int getPawnShelterValue(const Position* position, Square kingSquare, Color color);
// The colour's king-safety penalty (at least 0): the cached shelter plus the attack curve value.
// Needs the attack sets, counters and kingSafetyActive of the piece terms and attackedBy with
// pawn, knight, bishop and rook attacks.
int evaluateKingSafety(const Position* position, const EvaluationRecord* record, Color color);
