#pragma once
// Helpers shared by the PGN reader and writer tests: temporary files, heap records, and a child
// process that runs a piece of the reader with standard input from /dev/null.

#include <functional>
#include <string>

#include "frontend/pgn_game.h"

// Writes the bytes into a new file of the test's directory and returns its path.
std::string writeTemporaryFile(const std::string& name, const std::string& bytes);
// An empty heap record as loadPgnGame makes one.
PgnGame* newPgnGame();
// Parses a game text into a new record; the test fails when parsing does not return 0.
PgnGame* parseGameText(const std::string& text);

struct ChildRun {
    int status;  // the exit status, or 1000 + the signal that ended the child
    std::string output;
};
// Runs the function in a forked child in the batch mode (messages on standard output), with
// standard input from /dev/null and an alarm after the given seconds; the child exits 0 when the
// function returns.
ChildRun runInChild(const std::function<void()>& body, int seconds = 20);
