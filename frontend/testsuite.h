#pragma once
// Test suites and the module self-test: every game of a PGN file is a test position, searched
// from its start and solved when the search finds its first move or the first move of one of
// its variations. A game whose "White" tag holds "[#" is a mate problem, solved only when the
// mate search records exactly those moves. Progress goes to the console through the runner's
// own search callback.

#include <cstdint>

#include "board/movegen.h"
#include "frontend/pgn_game.h"
#include "search/search_state.h"

constexpr int GAME_RESULT_SIZE = 10, GAME_REASON_SIZE = 128;
// The suite that the module self-test runs, read from the working directory.
constexpr const char* moduleTestFile = "moduletest.pgn";
constexpr std::int64_t TEST_SEARCH_TIME = 60000;

struct GameResult {
    char result[GAME_RESULT_SIZE];
    char reason[GAME_REASON_SIZE];
};

// Runs the suite: -1 when the file cannot be opened (nothing is printed), else 0.
int processTestsuite(const char* fileName);
// The runner's search callback: a progress line per new best move, the totals at the end.
void handleConsoleSearchEvent(int event, SearchState* state);
// One progress line: depth, elapsed time, line, value from White's view, nodes.
void reportSearchLine(int depth, std::int64_t elapsed, const char* line, int value, std::uint64_t nodes,
                      Color activeColor);
// The "hh:mm:ss" text of the elapsed milliseconds, each field modulo 60; the buffer holds 32 characters.
void formatElapsedTime(std::int64_t elapsed, char buffer[32]);
// The value text of a progress line ("1.50", "#3", "-#2"); the buffer holds 32 characters.
void formatSearchValue(int value, Color activeColor, char buffer[32]);
// Whether the game at the state's root has ended: a result text ("*" when not) and its reason.
void getGameResult(GameResult* result, SearchState* state);
// The game's solutions: its first move and the first moves of its variations, in chain order, at
// most as many as the list holds.
void setTestSolutions(const PgnGame* game, MoveList* solutions);
// The mate depth after "[#" in a "White" tag, 0 without digits; -1 when the tag holds no "[#".
int getMateProblemDepth(const char* whiteTag);

// The Pgn module's self-tests.
int testModulePgn();
int testPgnRoundTrip();
int testPgnSanWriter();
int testPgnPositions();
// Runs the suite "moduletest.pgn": -1 when that file cannot be opened.
int testModuleTest();
