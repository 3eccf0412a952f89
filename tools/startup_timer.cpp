// Start-up benchmark: launches each UCI engine the given number of times, as a graphical
// interface would, and reports the median time from the launch (with "uci" already written to
// its input) to "uciok", and from "isready" to "readyok". The engines take turns launch by
// launch, so that a busy machine weighs on all of them alike.
//
// Usage: startup_timer [-n LAUNCHES] ENGINE...   (LAUNCHES defaults to 20)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/uci_process.h"

namespace {

using namespace uci_process;

struct Timing {
    double uciMilliseconds, readyMilliseconds;
};

bool timeLaunch(const char* path, Timing* timing) {
    Engine engine;
    const auto launched = Clock::now();
    if (!startEngine(path, &engine)) return false;
    const auto deadline = launched + std::chrono::seconds(10);
    bool ok = send(engine, "uci") && waitForLine(&engine, "uciok", deadline);
    timing->uciMilliseconds = millisecondsSince(launched);
    const auto asked = Clock::now();
    ok = ok && send(engine, "isready") && waitForLine(&engine, "readyok", deadline);
    timing->readyMilliseconds = millisecondsSince(asked);
    stopEngine(&engine);
    return ok;
}

}  // namespace

int main(int argumentCount, char* arguments[]) {
    int launches = 20, first = 1;
    if (argumentCount > 2 && std::strcmp(arguments[1], "-n") == 0) {
        launches = std::atoi(arguments[2]);
        first = 3;
    }
    if (first >= argumentCount || launches < 1) {
        std::fprintf(stderr, "usage: startup_timer [-n LAUNCHES] ENGINE...\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const int engines = argumentCount - first;
    std::vector<std::vector<double>> uci(engines), ready(engines);
    for (int launch = 0; launch < launches; ++launch) {
        for (int e = 0; e < engines; ++e) {
            Timing timing;
            if (!timeLaunch(arguments[first + e], &timing)) {
                std::fprintf(stderr, "startup_timer: %s did not answer\n", arguments[first + e]);
                return 1;
            }
            uci[e].push_back(timing.uciMilliseconds);
            ready[e].push_back(timing.readyMilliseconds);
        }
    }
    std::printf("%-40s %14s %14s   (median of %d launches)\n", "engine", "uci->uciok ms", "isready ms", launches);
    for (int e = 0; e < engines; ++e) {
        std::printf("%-40s %14.1f %14.1f\n", arguments[first + e], median(uci[e]), median(ready[e]));
    }
    return 0;
}
