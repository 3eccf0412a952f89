#pragma once
// Material table: a MaterialEntry for every pair of 9-bit material key parts (white part +
// 512 x black part, the layout of getMaterialIndex): how much of its advantage each colour keeps
// (a scale of 16ths) and which special endgame rule, if any, refines that on the board. The
// entries depend on the key parts alone, so the build runs the rules below once
// (tools/material_embed.cpp) and the table is part of the program's constant data; the
// evaluation pays one indexed load for the judgement and start-up pays nothing.
// Special rules (the colour with the rule attacks, the other defends):
//   1 pawns only; 2 two knights against pawns; 3 a bishop and pawns; 4 rook and pawn against a
//   bishop; 5 rook and pawn against a rook; 6 rook and two pawns against a rook; 7 queen and
//   pawn against a queen; 8 queen and two pawns against a queen.
// A material key part: bit 0 queen present, bits 1-2 rooks, bit 3 a light-square bishop, bit 4
// a dark-square bishop, bits 5-6 knights, bits 7-8 pawns (counts capped at 3).
// This module uses nothing but the key parts, so the build tool links it alone.

#include <cstdint>

struct MaterialEntry {
    std::uint8_t scale[2];  // white, black: 0 (none of the advantage survives) .. 16 (all of it)
    int specialRule[2];     // white, black: 0 = none, else 1..8 as above
};

constexpr int MATERIAL_PART_COUNT = 512;
constexpr int MATERIAL_TABLE_SIZE = MATERIAL_PART_COUNT * MATERIAL_PART_COUNT;
constexpr int getMaterialTableIndex(int whitePart, int blackPart) {
    return whitePart + MATERIAL_PART_COUNT * blackPart;
}

// The table built into the program (generated from the rules below at build time).
extern const MaterialEntry materialTable[MATERIAL_TABLE_SIZE];

// The rules, the slow way: level 0 loops over every white part and calls itself at level 1 for
// each; level 1 fills the entries of that white part against every black part. Called as
// (table, 0, 0, 0) it fills all MATERIAL_TABLE_SIZE entries of the table.
void initializeMaterialTable(MaterialEntry* table, int whitePart, int blackPart, int level);
// Fills the table's entry of one white part against one black part.
void initializeMaterialEntry(MaterialEntry* table, int whitePart, int blackPart);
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
