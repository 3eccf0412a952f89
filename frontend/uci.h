#pragma once
// Xboard: the UCI front end. The main thread reads one command line at a time from standard
// input (of any length up to UCI_LINE_BOUND; a longer one is ignored whole), takes the protocol mutex
// for the command and releases it before reading on. It keeps the game of the last
// "position", the root record and job of the next search, the clocks of the last "go" and the
// protocol flags. The flags marked shared are also read and written by search thread 0's
// event callback, always under the protocol mutex; everything else is the main thread's.
// Input limits: option names, option values and FEN texts at most 255 characters, move
// tokens 4 to 7; anything longer matches nothing. Numbers saturate at the int range.

#include <cstddef>
#include <cstdio>
#include <string>

#include "board/encoding.h"
#include "frontend/pgn_game.h"
#include "frontend/uci_output.h"
#include "search/coordination.h"
#include "search/search_state.h"

constexpr int UCI_LINE_LIMIT = 8191;
// Longer input lines are read to their end and ignored: no command needs nearly as much.
constexpr std::size_t UCI_LINE_BOUND = std::size_t{1} << 20;
constexpr int UCI_TEXT_LIMIT = 255;
// The smallest "NalimovCache" in megabytes; smaller values are raised to it.
constexpr int MIN_TABLEBASE_CACHE_MEGABYTES = 1;
constexpr int TIME_CONTROL_NONE = 2, TIME_CONTROL_TIMED = 4;
// The mate search's deepest request, in moves.
constexpr int MAX_MATE_DEPTH = 33;

extern PgnGame uciGame;
extern SearchState uciRootState;
extern SearchJob uciJob;
extern SideTimeRecord sideTime[2];
extern int timeControlMode;
extern int sideToMove;
extern bool searching;     // shared: a search started by "go" has not yet reported its end
extern bool pondering;     // shared: the search is (or was) a ponder search; its bestmove is withheld
extern bool bestmoveSent;  // shared: the last search's bestmove has been sent
extern bool analysing;     // shared: the search runs without limit; its bestmove waits for "stop"
extern Move ponderMove;    // shared: the move sent after "ponder" with the last bestmove
extern int previousMoveCount;

// Sets the records and flags to their start values; 0.
int initializeModuleXboard();
// The command loop; returns at the end of standard input or after "quit", keeping the protocol
// mutex so that no search thread writes to standard output while the process ends.
void runUciLoop();
// Reads the next line of the input without its line feed, whatever its length; a line longer
// than UCI_LINE_BOUND is read to its end and comes back empty, with a log message. False at the
// end of the input.
bool readUciLine(std::FILE* input, std::string* line);
// Trims the line and runs its command under the protocol mutex; false after "quit", which
// keeps the mutex.
bool processUciLine(char* line);
// The module's self-test; 0.
int testModuleXboard();

// The first whole-word occurrence of the word in the line (bounded by the line's ends or white
// space), or nullptr.
const char* findWord(const char* line, const char* word);
// Skips white space and copies the next token, cut to size - 1 characters, with a NUL; returns
// the position behind the whole token in the source.
const char* copyNextToken(const char* source, char* destination, std::size_t size);
// The leading decimal number of the text (sign, digits), saturated at the int range; 0 when
// there is none.
int parseDecimal(const char* text);
// The number in the token after the whole word, or the default when the word is missing.
int getIntParameter(const char* line, const char* name, int defaultValue);
// The text's number clamped to default * 90 / 100 .. default * 110 / 100; 0 or no number
// gives the default.
int parseClampedValue(const char* text, int defaultValue);
// A "position" move token: 4 to 7 characters whose first four name two squares, an optional
// promotion letter in either case. NO_MOVE when the token is no move.
Move parseMoveToken(const char* token);
// The option name and value token of a "setoption" line; false (both empty) when the line has
// no "name" before "value", or the name or the value is longer than UCI_TEXT_LIMIT.
bool getOptionNameAndValue(const char* line, char name[UCI_TEXT_LIMIT + 1], char value[UCI_TEXT_LIMIT + 1]);
