// The bench signature: every benchmark position searched to a fixed depth on one thread with
// a fixed table size, tables cleared between positions; prints the total node count. A change
// that should not alter play keeps the count, on both targets.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/positions.h"
#include "board/fen.h"
#include "board/io.h"
#include "frontend/entry.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "search/search.h"

int main(int argumentCount, char* arguments[]) {
    const int iterations = argumentCount > 1 ? std::atoi(arguments[1]) : 6;
    readCommandLine(0, nullptr);
    setUciMode(true);  // messages go to the log file, the count alone to standard output
    initializeModules();
    if (!setHashTableSize(16)) return 1;
    setNumberOfThreads(1);
    iterationLimit.store(iterations);
    static SearchState root;
    static SearchJob job;
    std::uint64_t total = 0;
    for (const char* fen : benchmarkPositions) {
        std::memset(&root, 0, sizeof root);
        clearPosition(&root.position);
        if (setStartPositionFromFen(&root, fen) != 0) {
            std::fprintf(stderr, "bad position %s\n", fen);
            return 1;
        }
        newGameFlag.store(true);
        job.type = SEARCH_JOB_SEARCH;
        job.searchState = &root;
        runSearchJob(&job);
        total += getMainSearchState()->nodeCount;
    }
    std::printf("%" PRIu64 "\n", total);
    return 0;
}
