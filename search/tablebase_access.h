#pragma once
// Tablebase access: the layer under the tablebase glue. It finds the endgame tables of one
// directory, gives each material found there a table id, and answers probes in distance to
// mate. Built over libgaviotatb when the build found it, otherwise it finds no tablebases.
//
// The glue reaches the seven operations only through the record `tablebaseAccess`, which
// holds the library layer unless a test installed a scripted one. Ids run from 1; a negative
// id names a table that covers the material with the colours exchanged. An index is the
// layer's own packing of the piece squares, the en passant square and the inverted flag; only
// the same table's index function makes one. Its own messages begin with "*** ". A table file
// that is damaged (not a regular file, cut short, foreign) is left out when the directory is
// read, and one that fails a read later is left out from then on, each with a message.
// Threads: tbFindTable, tbTableAvailable, tbIndexFunction and the index functions only read;
// probes must not overlap one another (the glue's lock keeps them apart); tbInitialize,
// tbSetCache and tbCloseFiles run only while nothing else does.

#include <cstdint>

#include "board/encoding.h"

// Piece counts: white pawns, knights, bishops, rooks, queens, then the same for black.
constexpr int TB_PIECE_COUNTS = 10;
// Piece lists: three slots per kind (pawns 0-2, knights 3-5, bishops 6-8, rooks 9-11,
// queens 12-14), highest square first, the king in slot 15.
constexpr int TB_LIST_SLOTS = 16;
constexpr int TB_KING_SLOT = 15;
// The en passant square handed to an index function when no capture en passant is possible.
constexpr int TB_NO_EN_PASSANT = 127;
// Probe results: no value; 0 a draw; above 0 the side to move mates; below 0 it is mated.
constexpr int TB_NO_VALUE = 32767;
constexpr int getTbMatingValue(int moves) { return 32767 - moves; }
constexpr int getTbMatedValue(int moves) { return moves - 32766; }
static_assert(getTbMatingValue(1) == 32766 && getTbMatedValue(0) == -32766);

using TablebaseIndex = std::uint64_t;
// (first list, second list, en passant square, inverted flag) -> the position's index.
using TablebaseIndexFunction = TablebaseIndex (*)(const int* firstList, const int* secondList, int enPassantSquare,
                                                  int inverted);

struct TablebaseAccess {
    // Forgets the previous directory and reads this one: the number of tables found, 0 for none.
    int (*tbInitialize)(const char* directory);
    // Not 0 when the cache of that many bytes is taken; 0 refuses it (empty, or too large to
    // have) and keeps the previous cache. The buffer (none when keepsOwnCache) is held until
    // the next accepted one.
    int (*tbSetCache)(void* buffer, std::uint64_t bytes);
    // Closes every open table file; a later probe opens them again.
    void (*tbCloseFiles)();
    // 0 when no table covers the counts; an id, or minus the id for the exchanged colours.
    int (*tbFindTable)(const int* pieceCounts);
    // 0 when the table's file for that side to move is not present.
    int (*tbTableAvailable)(int tableId, Color side);
    // The table's index function; nullptr for an unknown id.
    TablebaseIndexFunction (*tbIndexFunction)(int tableId, Color side);
    // TB_NO_VALUE, 0, getTbMatingValue(moves) or getTbMatedValue(moves) for the side to move.
    int (*tbProbe)(int tableId, Color side, TablebaseIndex index);
    // True when the layer reserves its cache itself from the size alone: the caller then hands
    // it no buffer, so the memory is reserved once.
    bool keepsOwnCache;
};

// The layer over the library (or the empty one of a build without it).
extern const TablebaseAccess libraryTablebaseAccess;
// What the glue calls: libraryTablebaseAccess unless a test replaced it.
extern TablebaseAccess tablebaseAccess;
// True when the build links the tablebase library.
extern const bool tablebaseLibraryBuiltIn;
