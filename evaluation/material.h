#pragma once
// Material: the material table and the material terms of the evaluation. The table holds a
// MaterialEntry for every pair of 9-bit material key parts (white part + 512 x black part, the
// layout of getMaterialIndex): how much of its advantage each colour keeps (a scale of 16ths)
// and which special endgame rule, if any, refines that on the board (material_table.h); this
// module adds the board-dependent special rules and the imbalance terms.

#include <cstdint>

#include "board/bitboard.h"
#include "board/encoding.h"
#include "board/position.h"
#include "evaluation/material_table.h"

// Scale 0..16 of the colour that the sign of the white-relative packed value favours (negative:
// black, else white); with more than four pieces besides pawns or two queens it is 16.
int getMaterialScale(const Position* position, int value);
// The scale that special rule 1..8 gives the attacker on this board; other rules give 16.
int getSpecialScale(const Position* position, int rule, Color attacker);
// Rule 1: 0 when all pawns are rook pawns and the defending king stands in front of each.
int getPawnsOnlyScale(const Position* position, Color attacker);
// Rule 2: 8 when a defending pawn stands far enough back for the knights to win, else 0.
int getTwoKnightsScale(const Position* position, Color attacker);
// Rule 3: bishop and pawns, rook pawns of the wrong corner left out.
int getBishopAndPawnsScale(const Position* position, Color attacker);
// The attacker's pawns, less those on the rook file whose corner its bishop does not cover
// when the defending king holds that corner and no attacking pawn stands on the file beside it.
Bitboard filterWrongRookPawns(const Position* position, Color attacker);
// Each side has exactly one bishop, and the two stand on squares of different colours.
bool hasOppositeColoredBishops(const Position* position);
// Rule 5: rook and pawn against a rook.
int getKrpkrScale(const Position* position, Color attacker);
// Rule 6: rook and two pawns against a rook.
int getKrppkrScale(const Position* position, Color attacker);
// Rule 7: queen and pawn against a queen.
int getKqpkqScale(const Position* position, Color attacker);
// Rule 8: queen and two pawns against a queen.
int getKqppkqScale(const Position* position, Color attacker);

// White-relative packed correction for material combinations: bishop pair (from the settings,
// read at every call), knights and rooks by own pawns, redundant majors, minor-piece majority.
PackedValue getMaterialImbalance(const Position* position);
// The colour has bishops on both square colours.
bool hasBishopPair(const Position* position, Color color);
// The colour has more than its king.
bool hasMoreThanKing(const Position* position, Color color);
// Both sides have the same numbers of queens, rooks, bishops and knights.
bool isMaterialBalanced(const Position* position);
// The square lies in the front region of a pawn of the colour on pawnSquare.
bool isInFrontSpan(Square square, Square pawnSquare, Color color);
