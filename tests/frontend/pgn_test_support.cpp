/*
 * Builds game records and files for the tests and runs a function in a forked child, collecting
 * what it prints. Records come from calloc, and the tests hand them to freePgnGame; a failed parse
 * is reported, but the record still comes back. The child's two output streams share one pipe,
 * which the parent drains before waitpid, so a long output cannot block both processes.
 */
#include "tests/frontend/pgn_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "board/io.h"
#include "frontend/pgn_reader.h"

std::string writeTemporaryFile(const std::string& name, const std::string& bytes) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    EXPECT_NE(file, nullptr) << name;
    if (file == nullptr) return name;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return name;
}

PgnGame* newPgnGame() {
    auto* game = static_cast<PgnGame*>(std::calloc(1, sizeof(PgnGame)));
    initializePgnGame(game);
    return game;
}

PgnGame* parseGameText(const std::string& text) {
    PgnGame* game = newPgnGame();
    EXPECT_EQ(parsePgnGame(text.c_str(), game), 0) << text.substr(0, 200);
    return game;
}

ChildRun runInChild(const std::function<void()>& body, int seconds) {
    // Text left in the stdio buffers would be copied by fork and could be written a second time by
    // the child.
    std::fflush(stdout);
    std::fflush(stderr);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {-1, ""};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const int input = open("/dev/null", O_RDONLY);
        dup2(input, STDIN_FILENO);
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        alarm(static_cast<unsigned>(seconds));
        setUciMode(false);
        body();
        std::fflush(stdout);
        _exit(0);
    }
    // While the parent still holds a write end, read never reports end of file.
    close(pipeEnds[1]);
    ChildRun run{-1, ""};
    char buffer[4096];
    ssize_t count;
    while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, count);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return run;
}
