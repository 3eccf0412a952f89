#pragma once
// UCI output: every line the front end writes to standard output, the search-event callback
// that turns thread 0's reports into "info" and "bestmove" lines, and the time allocation
// that turns the clock values of "go" into a time target and a hard limit.
// Each line is written whole with its line feed and flushed at once. Lines come from the main
// thread and from search thread 0, both under the protocol mutex, so they never interleave.
// Times are computed in 64 bits: clock values near the int range must not wrap.

#include <cstdint>

#include "board/encoding.h"
#include "search/search_state.h"

// Clock data of one colour, milliseconds where they are times.
struct SideTimeRecord {
    std::int64_t controlMove;  // full-move number at which the control ends; 0 for none
    std::int64_t increment;    // increment per move; in the fixed-time mode the time per move
    std::int64_t movesPlayed;  // the root position's moveNumber - 1
    std::int64_t timeLeft;     // time on the clock; negative marks the fixed-time mode
};

// The longest line: 4095 characters and the line feed.
constexpr int GUI_LINE_LIMIT = 4095;
// Room for a UCI move text: "e7e8q" and the NUL.
constexpr int UCI_MOVE_TEXT_SIZE = 6;
// Room for a score text of any int value and the NUL.
constexpr int SCORE_TEXT_SIZE = 20;
// Lines at most this long print in the "pv".
constexpr int PV_MOVES_SHOWN = 8;
// Before these elapsed times a search sends no current-move line and no unforced PV line.
constexpr std::int64_t CURRENT_MOVE_INFO_DELAY = 500, PV_INFO_DELAY = 250;

// The protocol mutex: taken by the UCI loop around each command and by the search callback
// around each event; never together with another lock.
void lockGuiMutex();
void unlockGuiMutex();
// Formats the line (cut at GUI_LINE_LIMIT characters), writes it with a line feed, flushes; 0.
int sendToGui(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same, for the "info" lines.
void sendInfoToGui(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "e2e4", or "e7e8n" with the promotion piece in lower case.
void getUciMoveText(Move move, char buffer[UCI_MOVE_TEXT_SIZE]);
// "cp %d" within -29500..29500, "mate %d" moves to mate above, "mate -%d" below.
void getScoreText(int value, char buffer[SCORE_TEXT_SIZE]);
// Milliseconds from the search's start to its last clock reading.
std::int64_t getElapsedTime(const SearchState* state);
// The current root move line, from CURRENT_MOVE_INFO_DELAY on.
void sendCurrentMoveInfo(SearchState* state);
// The principal variation line (at most PV_MOVES_SHOWN moves, thread 0's nodes), when forced or
// from PV_INFO_DELAY on; never a line without moves.
void sendPrincipalVariation(SearchState* state, bool force);
// The statistics line: all threads' nodes, nps, hashfull and tbhits.
void sendStatisticsInfo(SearchState* state);
// The final PV line, then exactly one "bestmove": the state's best move when it is legal at the
// root (with "ponder" when the line's second move is legal after it), else the first legal root
// move, else "0000". Sets bestmoveSent.
void sendBestMove(SearchState* state);
// The front end's search callback: takes the protocol mutex for the event.
void handleUciSearchEvent(int event, SearchState* state);
// The time target (wantTarget) or the hard limit for the side to move in ms: 0 without a time
// limit, else 95 % of getTimeTarget or getHardTimeLimit, at least 1.
std::int64_t getTimeForMove(bool wantTarget);
std::int64_t getTimeTarget(const SideTimeRecord* record);
// Never above nine tenths of the clock.
std::int64_t getHardTimeLimit(const SideTimeRecord* record);
