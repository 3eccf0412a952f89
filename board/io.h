#pragma once
// Io: the two message functions and the log file "quillmare.log", which start-up empties
// and every message opens, appends to and closes again. Outside the UCI mode messages reach
// standard output; in the UCI mode standard output belongs to the protocol.

#include <cstdint>

#include "board/encoding.h"

extern const char* const logFileName;
extern char pieceLetter[16];
extern char boardSymbol[16];

// Whether the program speaks UCI (true from start-up): then standard output belongs to the
// protocol and messages go to the log file. Set by the command line before any message.
void setUciMode(bool enabled);
bool getUciMode();
// Fills the letter tables and empties the log file.
int initializeModuleIo();
// A result for the user: console outside the UCI mode, log file always. At most 1023 characters.
void logReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A diagnostic: console outside the UCI mode, log file in it. At most 1023 characters.
void logDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "e2-e4", or "e7-e8=Q" for a promotion; the buffer holds at least 8 characters.
void getMoveText(Move move, char* buffer);
void reportMoveWithValue(Move move);
void dumpMoveWithValue(Move move);
void dumpSquare(Square square);
void dumpBoardValues(const int values[64]);
// Decimal digits grouped by "," in threes; the buffer holds at least 27 characters.
void formatWithThousandsSeparators(std::uint64_t value, char* buffer);
// Announces the halt and waits for one character on standard input.
void haltProgram();
int testModuleIo();
