#pragma once
// A UCI engine as a child process on two pipes, for the measuring tools: start it, write
// lines, read lines with a deadline, and end it with "quit" (killed when it does not go); and
// the processor time it used, and the median the tools report.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace uci_process {

using Clock = std::chrono::steady_clock;

struct Engine {
    pid_t pid = -1;
    int input = -1, output = -1;
    std::string pending;
};

inline bool startEngine(const char* path, Engine* engine) {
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

inline bool send(const Engine& engine, const std::string& line) {
    const std::string text = line + "\n";
    return write(engine.input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// The next line (without its end), or false on end of output or at the deadline.
inline bool readLine(Engine* engine, Clock::time_point deadline, std::string* line) {
    for (;;) {
        const std::size_t end = engine->pending.find('\n');
        if (end != std::string::npos) {
            *line = engine->pending.substr(0, end);
            engine->pending.erase(0, end + 1);
            while (!line->empty() && (line->back() == '\r' || line->back() == ' ')) line->pop_back();
            return true;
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

// Reads until a line that is exactly the word (or, with prefix, starts with it and a space).
inline bool waitForLine(Engine* engine, const char* word, Clock::time_point deadline, std::string* found = nullptr,
                        bool prefix = false) {
    std::string line;
    const std::size_t length = std::strlen(word);
    while (readLine(engine, deadline, &line)) {
        if (line == word ||
            (prefix && line.compare(0, length, word) == 0 && line.size() > length && line[length] == ' ')) {
            if (found != nullptr) *found = line;
            return true;
        }
    }
    return false;
}

inline void stopEngine(Engine* engine) {
    send(*engine, "quit");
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

inline double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The processor time the engine has used so far (user and system, all its threads), from
// /proc; -1 when it cannot be read.
inline double getCpuSeconds(const Engine& engine) {
    const std::string path = "/proc/" + std::to_string(engine.pid) + "/stat";
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return -1;
    char text[1024];
    const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[length] = '\0';
    // The name in parentheses may hold blanks: count the fields from behind its end. The user
    // and system times are the 12th and 13th after it.
    const char* rest = std::strrchr(text, ')');
    unsigned long long user = 0, system = 0;
    if (rest == nullptr ||
        std::sscanf(rest + 1, " %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu %llu", &user, &system) != 2) {
        return -1;
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The middle value (the mean of the two middle ones for an even count); values must not be empty.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace uci_process
