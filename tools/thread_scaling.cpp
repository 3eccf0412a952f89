// Thread-scaling benchmark: searches the benchmark positions with each UCI engine at each
// thread count and reports the node rate ("go movetime", the nodes and time of the last
// "info" line that carries "nps") and its ratio to one thread, and the wall time to reach the
// given depths ("go infinite" until the first "info" line with a score at that depth or
// deeper, then "stop"; engines that report each iteration when it ends show its end, this
// engine shows its first root move's result). The engines take turns position by position, so
// that a busy machine weighs on all of them alike. The thread option is found in each
// engine's "uci" answer ("Threads" or "Number Of Threads").
//
// Usage: thread_scaling [--movetime MS] [--threads 1,2,4,8] [--depths 12,16] [--depth-threads 1,8]
//                       [--hash MB] [--repeat N] ENGINE...

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bench/positions.h"
#include "tools/uci_process.h"

namespace {

using namespace uci_process;

struct Measured {
    Engine process;
    const char* path = nullptr;
    std::string threadOption;
};

std::vector<int> parseList(const char* text) {
    std::vector<int> values;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) values.push_back(std::atoi(item.c_str()));
    return values;
}

// The number after the word in an "info" line, or -1.
std::int64_t getField(const std::string& line, const char* word) {
    std::istringstream stream(line);
    std::string token;
    while (stream >> token) {
        if (token == word) {
            std::int64_t value;
            return stream >> value ? value : -1;
        }
    }
    return -1;
}

bool startMeasured(const char* path, int hashMegabytes, Measured* engine) {
    engine->path = path;
    if (!startEngine(path, &engine->process)) return false;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    if (!send(engine->process, "uci")) return false;
    std::string line;
    while (readLine(&engine->process, deadline, &line) && line != "uciok") {
        if (line.find("option name Number Of Threads ") == 0) engine->threadOption = "Number Of Threads";
        if (line.find("option name Threads ") == 0) engine->threadOption = "Threads";
    }
    if (line != "uciok" || engine->threadOption.empty()) return false;
    send(engine->process, "setoption name Hash value " + std::to_string(hashMegabytes));
    return send(engine->process, "isready") && waitForLine(&engine->process, "readyok", deadline);
}

bool prepare(Measured* engine, int threads, const char* fen) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    return send(engine->process, "setoption name " + engine->threadOption + " value " + std::to_string(threads)) &&
           send(engine->process, "ucinewgame") && send(engine->process, std::string("position fen ") + fen) &&
           send(engine->process, "isready") && waitForLine(&engine->process, "readyok", deadline);
}

// One search; nodes and engine time from the last info line with "nps", wall time to bestmove.
bool search(Measured* engine, const std::string& go, std::int64_t* nodes, std::int64_t* engineTime, double* wallTime) {
    const auto started = Clock::now();
    if (!send(engine->process, go)) return false;
    const auto deadline = started + std::chrono::minutes(10);
    std::string line;
    *nodes = *engineTime = 0;
    while (readLine(&engine->process, deadline, &line)) {
        if (line.compare(0, 9, "bestmove ") == 0) {
            *wallTime = millisecondsSince(started);
            return true;
        }
        if (line.compare(0, 5, "info ") == 0 && getField(line, "nps") >= 0) {
            const std::int64_t lineNodes = getField(line, "nodes"), lineTime = getField(line, "time");
            if (lineNodes > 0 && lineTime > 0) *nodes = lineNodes, *engineTime = lineTime;
        }
    }
    return false;
}

// Wall time from "go infinite" to the first scored "info" line at the depth or deeper.
bool timeToDepth(Measured* engine, int depth, double* wallTime) {
    const auto started = Clock::now();
    if (!send(engine->process, "go infinite")) return false;
    const auto deadline = started + std::chrono::minutes(10);
    std::string line;
    bool reached = false;
    while (!reached && readLine(&engine->process, deadline, &line)) {
        if (line.compare(0, 5, "info ") == 0 && line.find(" score ") != std::string::npos &&
            getField(line, "depth") >= depth) {
            *wallTime = millisecondsSince(started);
            reached = true;
        }
        // A search that ends by itself (a mate found) has reached every depth.
        if (line.compare(0, 9, "bestmove ") == 0) {
            *wallTime = millisecondsSince(started);
            return true;
        }
    }
    return reached && send(engine->process, "stop") &&
           waitForLine(&engine->process, "bestmove", deadline, nullptr, true);
}

}  // namespace

int main(int argumentCount, char* arguments[]) {
    int movetime = 1000, hash = 64, repeat = 1;
    std::vector<int> threadCounts = {1, 2, 4, 8}, depths = {12, 16}, depthThreads = {1, 8};
    std::vector<const char*> paths;
    for (int i = 1; i < argumentCount; ++i) {
        const std::string argument = arguments[i];
        const bool hasValue = i + 1 < argumentCount;
        if (argument == "--movetime" && hasValue) {
            movetime = std::atoi(arguments[++i]);
        } else if (argument == "--threads" && hasValue) {
            threadCounts = parseList(arguments[++i]);
        } else if (argument == "--depths" && hasValue) {
            depths = parseList(arguments[++i]);
        } else if (argument == "--depth-threads" && hasValue) {
            depthThreads = parseList(arguments[++i]);
        } else if (argument == "--hash" && hasValue) {
            hash = std::atoi(arguments[++i]);
        } else if (argument == "--repeat" && hasValue) {
            repeat = std::atoi(arguments[++i]);
        } else {
            paths.push_back(arguments[i]);
        }
    }
    if (paths.empty()) {
        std::fprintf(stderr,
                     "usage: thread_scaling [--movetime MS] [--threads 1,2,4,8] [--depths 12,16] "
                     "[--depth-threads 1,8] [--hash MB] [--repeat N] ENGINE...\n");
        return 2;
    }
    std::vector<Measured> engines(paths.size());
    for (std::size_t e = 0; e < paths.size(); ++e) {
        if (!startMeasured(paths[e], hash, &engines[e])) {
            std::fprintf(stderr, "thread_scaling: %s did not start as a UCI engine with a thread option\n", paths[e]);
            return 1;
        }
    }
    const auto fail = [](const Measured& engine) {
        std::fprintf(stderr, "thread_scaling: %s did not finish a search\n", engine.path);
        return 1;
    };

    // Node rates: summed nodes over summed engine time, per engine and thread count.
    std::vector<std::vector<double>> rates(engines.size(), std::vector<double>(threadCounts.size()));
    for (std::size_t t = 0; t < threadCounts.size(); ++t) {
        std::vector<std::int64_t> nodes(engines.size()), times(engines.size());
        for (int round = 0; round < repeat; ++round) {
            for (const char* fen : benchmarkPositions) {
                for (std::size_t e = 0; e < engines.size(); ++e) {
                    std::int64_t n, ms;
                    double wall;
                    if (!prepare(&engines[e], threadCounts[t], fen) ||
                        !search(&engines[e], "go movetime " + std::to_string(movetime), &n, &ms, &wall)) {
                        return fail(engines[e]);
                    }
                    nodes[e] += n;
                    times[e] += ms;
                }
            }
        }
        for (std::size_t e = 0; e < engines.size(); ++e) {
            rates[e][t] = times[e] > 0 ? static_cast<double>(nodes[e]) / static_cast<double>(times[e]) : 0;
        }
    }
    std::printf("Node rate, go movetime %d, %zu positions x %d (knodes/s, and the ratio to the first count)\n",
                movetime, std::size(benchmarkPositions), repeat);
    for (std::size_t e = 0; e < engines.size(); ++e) {
        std::printf("  %-36s", engines[e].path);
        for (std::size_t t = 0; t < threadCounts.size(); ++t) {
            std::printf("  %dT %7.0f (%.2fx)", threadCounts[t], rates[e][t], rates[e][t] / rates[e][0]);
        }
        std::printf("\n");
    }

    // Time to depth: summed wall time from "go" to "bestmove".
    std::printf("Time to depth, summed over the positions (s)\n");
    std::vector<std::vector<double>> seconds(engines.size(), std::vector<double>(depths.size() * depthThreads.size()));
    for (std::size_t d = 0; d < depths.size(); ++d) {
        for (std::size_t t = 0; t < depthThreads.size(); ++t) {
            for (const char* fen : benchmarkPositions) {
                for (std::size_t e = 0; e < engines.size(); ++e) {
                    double wall;
                    if (!prepare(&engines[e], depthThreads[t], fen) || !timeToDepth(&engines[e], depths[d], &wall)) {
                        return fail(engines[e]);
                    }
                    seconds[e][d * depthThreads.size() + t] += wall / 1000.0;
                }
            }
        }
    }
    for (std::size_t e = 0; e < engines.size(); ++e) {
        std::printf("  %-36s", engines[e].path);
        for (std::size_t d = 0; d < depths.size(); ++d) {
            for (std::size_t t = 0; t < depthThreads.size(); ++t) {
                std::printf("  depth %d %dT %7.2f", depths[d], depthThreads[t],
                            seconds[e][d * depthThreads.size() + t]);
            }
        }
        std::printf("\n");
    }
    for (Measured& engine : engines) stopEngine(&engine.process);
    return 0;
}
