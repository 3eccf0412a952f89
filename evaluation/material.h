#pragma once
// Material: the material table and the material terms of the evaluation. The table holds a
// MaterialEntry for every pair of 9-bit material key parts (white part + 512 x black part, the
// layout of getMaterialIndex): how much of its advantage each colour keeps (a scale of 16ths)
// and which special endgame rule, if any, refines that on the board. It is filled once at
// start-up and only read afterwards, so the evaluation pays one indexed load for the judgement.
// Special rules (the colour with the rule attacks, the other defends):
//   1 pawns only; 2 two knights against pawns; 3 a bishop and pawns; 4 rook and pawn against a
//   bishop; 5 rook and pawn against a rook; 6 rook and two pawns against a rook; 7 queen and
//   pawn against a queen; 8 queen and two pawns against a queen.
// A material key part: bit 0 queen present, bits 1-2 rooks, bit 3 a light-square bishop, bit 4
// a dark-square bishop, bits 5-6 knights, bits 7-8 pawns (counts capped at 3).

#include <cstdint>

#include "board/bitboard.h"
#include "board/encoding.h"
#include "board/position.h"

struct MaterialEntry {
    std::uint8_t scale[2];  // white, black: 0 (none of the advantage survives) .. 16 (all of it)
    int specialRule[2];     // white, black: 0 = none, else 1..8 as above
};

constexpr int MATERIAL_TABLE_SIZE = 512 * 512;
extern MaterialEntry materialTable[MATERIAL_TABLE_SIZE];

// Level 0 loops over every white part and calls itself at level 1 for each; level 1 fills the
// entries of that white part against every black part. Called as (0, 0, 0) it fills the table.
void initializeMaterialTable(int whitePart, int blackPart, int level);
// Fills the entry of one white part against one black part.
void initializeMaterialEntry(int whitePart, int blackPart);
// Whether part A has winning material against part B. Without simplification a special rule of
// A is stored through specialRule (0 when none applies); with it, the parts are first simplified
// and nothing is stored (specialRule may then be null).
bool hasWinningMaterial(int partA, int partB, int* specialRule, bool simplify);
// Trades like material off both parts (queens, rooks, bishops, knights; a knight for a lone
// bishop) until no trade applies.
void simplifyMaterialPair(int* partA, int* partB);
// Scale of a side A that has pawns against B.
int getPawnSideScale(int partA, int partB);
// Scale of a side A without pawns against B.
int getPieceSideScale(int partA, int partB);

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
