#pragma once
// Bitboard tables: builders of the large fixed bitboard tables (the square lists, the rotated
// line attacks and the magic attack tables). They depend on nothing but the board's geometry,
// so the build runs them once (tools/bitboard_embed.cpp) and the tables are part of the
// program's constant data; start-up pays nothing for them. The tests run them again and
// compare. This module uses no other table, so the build tool links it alone.

#include "board/bitboard.h"

// For chunk c and 16-bit value v: the squares of v << 16c, highest first.
void buildSquareLists(SquareList16 (*lists)[65536]);
// Each square's four line numbers and bits, and its attacks along each line for every
// occupancy byte of the line.
void buildRotatedAttacks(SquareLines* lines, RotatedAttacks* attacks);
// The magic entries of every square: relevant occupancy mask, multiplier and the attack set of
// every subset of the mask at its index, found by walking the rays (slots no subset maps to stay 0).
void buildMagicEntries(MagicEntry<4096>* rook, MagicEntry<512>* bishop);
