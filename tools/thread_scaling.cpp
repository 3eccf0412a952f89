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

#include <algorithm>
#include <cinttypes>
#include <cmath>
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

// One search; nodes and engine time from the last info line with "nps", wall time to bestmove
// and the processor time the engine used meanwhile.
bool search(Measured* engine, const std::string& go, std::int64_t* nodes, std::int64_t* engineTime, double* wallTime,
            double* cpuSeconds) {
    const double cpuBefore = getCpuSeconds(engine->process);
    const auto started = Clock::now();
    if (!send(engine->process, go)) return false;
    const auto deadline = started + std::chrono::minutes(10);
    std::string line;
    *nodes = *engineTime = 0;
    while (readLine(&engine->process, deadline, &line)) {
        if (line.compare(0, 9, "bestmove ") == 0) {
            *wallTime = millisecondsSince(started);
            *cpuSeconds = getCpuSeconds(engine->process) - cpuBefore;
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
    if (paths.empty() || repeat < 1) {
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

    // Node rates: summed nodes over summed engine time, per round, engine and thread count. The
    // thread counts take turns position by position too, so that a change of the machine's load
    // during a round weighs on every count alike; each round gives one ratio, and the rounds
    // show the spread. The processor time beside it tells how many processors the engine had,
    // and the node rate per processor, which other work on the machine lowers much less than
    // the node rate: a thread that waits for a shared cache line still spends processor time,
    // one that waits for a processor does not.
    // The summed rate weighs each position by the time its last report came, which differs
    // from count to count (a search that ends early, or reports early, weighs less), so fast
    // endgames can swing the ratio; the position ratio gives every position the same weight:
    // the geometric mean over the positions of the rate at the count over the rate at the
    // first count, for the positions with a report at both.
    struct Sums {
        std::int64_t nodes = 0, engineMilliseconds = 0;
        double wallMilliseconds = 0, cpuSeconds = 0;
    };
    struct RoundFigures {
        double rate, processors, ratePerProcessor, positionRatio;
    };
    constexpr std::size_t positions = std::size(benchmarkPositions);
    const std::size_t counts = threadCounts.size();
    std::vector<std::vector<std::vector<RoundFigures>>> figures(
        engines.size(), std::vector<std::vector<RoundFigures>>(counts, std::vector<RoundFigures>(repeat)));
    for (int round = 0; round < repeat; ++round) {
        std::vector<std::vector<Sums>> sums(engines.size(), std::vector<Sums>(counts));
        std::vector<std::vector<std::vector<double>>> positionRates(
            engines.size(), std::vector<std::vector<double>>(counts, std::vector<double>(positions)));
        for (std::size_t p = 0; p < positions; ++p) {
            const char* fen = benchmarkPositions[p];
            for (std::size_t t = 0; t < counts; ++t) {
                for (std::size_t e = 0; e < engines.size(); ++e) {
                    std::int64_t n = 0, ms = 0;
                    double wall = 0, cpu = 0;
                    if (!prepare(&engines[e], threadCounts[t], fen) ||
                        !search(&engines[e], "go movetime " + std::to_string(movetime), &n, &ms, &wall, &cpu)) {
                        return fail(engines[e]);
                    }
                    Sums& sum = sums[e][t];
                    sum.nodes += n;
                    sum.engineMilliseconds += ms;
                    sum.wallMilliseconds += wall;
                    sum.cpuSeconds += cpu;
                    positionRates[e][t][p] = ms > 0 ? static_cast<double>(n) / static_cast<double>(ms) : 0;
                }
            }
        }
        for (std::size_t e = 0; e < engines.size(); ++e) {
            for (std::size_t t = 0; t < counts; ++t) {
                const Sums& sum = sums[e][t];
                // The last node count an engine reports may come well before its search ends, so
                // the count goes with the engine's time, and the processors with the wall time.
                const double rate = sum.engineMilliseconds > 0
                                        ? static_cast<double>(sum.nodes) / static_cast<double>(sum.engineMilliseconds)
                                        : 0;
                const double processors = sum.wallMilliseconds > 0 ? 1000 * sum.cpuSeconds / sum.wallMilliseconds : 0;
                double logSum = 0;
                int measured = 0;
                for (std::size_t p = 0; p < positions; ++p) {
                    const double first = positionRates[e][0][p], here = positionRates[e][t][p];
                    if (first > 0 && here > 0) logSum += std::log(here / first), ++measured;
                }
                figures[e][t][round] = {rate, processors, processors > 0 ? rate / processors : 0,
                                        measured > 0 ? std::exp(logSum / measured) : 0};
            }
        }
    }
    std::printf(
        "Node rate, go movetime %d, %zu positions, %d rounds: medians of the rounds, the ratios to the\n"
        "first count with their lowest and highest round\n",
        movetime, std::size(benchmarkPositions), repeat);
    std::printf("  %-8s %10s %22s %22s %11s %13s %22s\n", "threads", "knodes/s", "summed ratio", "position ratio",
                "processors", "knodes/cpu", "per-processor ratio");
    for (std::size_t e = 0; e < engines.size(); ++e) {
        std::printf("  %s\n", engines[e].path);
        for (std::size_t t = 0; t < counts; ++t) {
            std::vector<double> rates, ratios, positionRatios, processors, perProcessor, perProcessorRatios;
            for (int round = 0; round < repeat; ++round) {
                const RoundFigures& base = figures[e][0][round];
                const RoundFigures& here = figures[e][t][round];
                rates.push_back(here.rate);
                ratios.push_back(base.rate > 0 ? here.rate / base.rate : 0);
                positionRatios.push_back(here.positionRatio);
                processors.push_back(here.processors);
                perProcessor.push_back(here.ratePerProcessor);
                perProcessorRatios.push_back(base.ratePerProcessor > 0 ? here.ratePerProcessor / base.ratePerProcessor
                                                                       : 0);
            }
            const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
            const auto [lowestPosition, highestPosition] =
                std::minmax_element(positionRatios.begin(), positionRatios.end());
            const auto [lowestPer, highestPer] =
                std::minmax_element(perProcessorRatios.begin(), perProcessorRatios.end());
            std::printf("  %-8d %10.0f %8.2fx (%.2f-%.2f) %8.2fx (%.2f-%.2f) %11.2f %13.0f %8.2fx (%.2f-%.2f)\n",
                        threadCounts[t], median(rates), median(ratios), *lowest, *highest, median(positionRatios),
                        *lowestPosition, *highestPosition, median(processors), median(perProcessor),
                        median(perProcessorRatios), *lowestPer, *highestPer);
        }
    }

    // Time to depth: summed wall time from "go" to the first scored line at the depth.
    std::printf("Time to depth, summed over the positions (s)\n");
    std::vector<std::vector<double>> seconds(engines.size(), std::vector<double>(depths.size() * depthThreads.size()));
    for (std::size_t d = 0; d < depths.size(); ++d) {
        for (std::size_t t = 0; t < depthThreads.size(); ++t) {
            for (const char* fen : benchmarkPositions) {
                for (std::size_t e = 0; e < engines.size(); ++e) {
                    double wall = 0;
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
