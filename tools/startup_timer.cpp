// Start-up benchmark: launches each UCI engine the given number of times, as a graphical
// interface would, and reports the median time from the launch (with "uci" already written to
// its input) to "uciok", and from "isready" to "readyok". The engines take turns launch by
// launch, so that a busy machine weighs on all of them alike.
//
// Usage: startup_timer [-n LAUNCHES] ENGINE...   (LAUNCHES defaults to 20)

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Engine {
    pid_t pid = -1;
    int input = -1, output = -1;
    std::string pending;
};

struct Timing {
    double uciMilliseconds, readyMilliseconds;
};

bool startEngine(const char* path, Engine* engine) {
    int toEngine[2], fromEngine[2];
    if (pipe(toEngine) != 0) return false;
    if (pipe(fromEngine) != 0) {
        close(toEngine[0]);
        close(toEngine[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toEngine[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromEngine[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, toEngine[1]);
    posix_spawn_file_actions_addclose(&actions, fromEngine[0]);
    char* arguments[] = {const_cast<char*>(path), nullptr};
    const int result = posix_spawn(&engine->pid, path, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toEngine[0]);
    close(fromEngine[1]);
    engine->input = toEngine[1];
    engine->output = fromEngine[0];
    return result == 0;
}

bool send(const Engine& engine, const char* line) {
    const std::size_t length = std::strlen(line);
    return write(engine.input, line, length) == static_cast<ssize_t>(length);
}

// Reads until a line that is exactly the word arrives; false on end of output or after 10 s.
bool waitForLine(Engine* engine, const char* word) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    for (;;) {
        std::size_t end;
        while ((end = engine->pending.find('\n')) != std::string::npos) {
            std::string line = engine->pending.substr(0, end);
            engine->pending.erase(0, end + 1);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            if (line == word) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd descriptor = {engine->output, POLLIN, 0};
        if (poll(&descriptor, 1, static_cast<int>(left)) <= 0) return false;
        char buffer[4096];
        const ssize_t count = read(engine->output, buffer, sizeof buffer);
        if (count <= 0) return false;
        engine->pending.append(buffer, static_cast<std::size_t>(count));
    }
}

void stopEngine(Engine* engine) {
    send(*engine, "quit\n");
    close(engine->input);
    close(engine->output);
    int status;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (waitpid(engine->pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(engine->pid, SIGKILL);
            waitpid(engine->pid, &status, 0);
            break;
        }
        usleep(1000);
    }
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool timeLaunch(const char* path, Timing* timing) {
    Engine engine;
    const auto launched = Clock::now();
    if (!startEngine(path, &engine)) return false;
    bool ok = send(engine, "uci\n") && waitForLine(&engine, "uciok");
    timing->uciMilliseconds = millisecondsSince(launched);
    const auto asked = Clock::now();
    ok = ok && send(engine, "isready\n") && waitForLine(&engine, "readyok");
    timing->readyMilliseconds = millisecondsSince(asked);
    stopEngine(&engine);
    return ok;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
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
