// Writes random legal games as PGN to standard output: random_games COUNT SEED > games.pgn.
// The same count and seed give the same file on every build.

#include <cstdlib>

#include "board/io.h"
#include "frontend/entry.h"
#include "tools/random_games.h"

int main(int argumentCount, char* arguments[]) {
    const int count = argumentCount > 1 ? std::atoi(arguments[1]) : 1000;
    const std::uint64_t seed = argumentCount > 2 ? std::strtoull(arguments[2], nullptr, 10) : 1;
    readCommandLine(0, nullptr);
    setUciMode(true);  // messages go to the log file
    initializeModules();
    return writeRandomGames(stdout, count, seed) ? 0 : 1;
}
