/*
 * Prepares the engine for the tests and runs the program binary as a child process. A global test
 * environment initialises the modules inside the test process, after moving it to a new working
 * directory. The run helpers instead go through the shell: they put the input in a file, change to
 * the run's directory and collect the output and exit status.
 */
#include "tests/support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "quillmare.h"

void initializeEngineOnce() {
    static const bool initialized = [] {
        // Each test process keeps its log file in a directory of its own: ctest runs them in parallel.
        char directoryTemplate[] = "/tmp/quillmare-tests-XXXXXX";
        if (const char* directory = mkdtemp(directoryTemplate)) {
            if (chdir(directory) != 0) std::perror("chdir");
        }
        // Comes after the directory change, so that relative paths opened from here on resolve in
        // the new directory.
        initializeModules();
        return true;
    }();
    (void)initialized;
}

namespace {
struct EngineEnvironment : testing::Environment {
    void SetUp() override { initializeEngineOnce(); }
};
// Registered during static initialisation, before the tests run; the framework takes ownership of
// the object.
const auto* const environment = testing::AddGlobalTestEnvironment(new EngineEnvironment);
}  // namespace

std::string readLogFile() {
    std::ifstream file(logFileName);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

std::string makeTemporaryDirectory() {
    char directoryTemplate[] = "/tmp/quillmare-test-XXXXXX";
    const char* directory = mkdtemp(directoryTemplate);
    return directory != nullptr ? directory : "";
}

std::string makeModuleTestDirectory() {
    const std::string directory = makeTemporaryDirectory();
    std::ofstream(directory + "/moduletest.pgn") << std::ifstream(QUILLMARE_SOURCE_DIR "/moduletest.pgn").rdbuf();
    return directory;
}

ProgramRun runProgram(const std::string& arguments, const std::string& input) {
    const std::string directory = makeTemporaryDirectory();
    // Status -2 means that no directory could be made, apart from the -1 of a failed run.
    if (directory.empty()) return {-2, "", ""};
    return runProgramIn(directory, arguments, input);
}

ProgramRun runProgramIn(const std::string& directory, const std::string& arguments, const std::string& input) {
    const std::string inputFile = directory + "/input.txt";
    // Empty input still creates the file, as the shell would not start the program without it.
    if (std::FILE* file = std::fopen(inputFile.c_str(), "w")) {
        std::fputs(input.c_str(), file);
        std::fclose(file);
    }
    // The redirection belongs to the second command, so input.txt is looked up after the cd. The
    // shell splits the arguments.
    const std::string command =
        std::string("cd ") + directory + " && " + QUILLMARE_BINARY + " " + arguments + " < input.txt 2>&1";
    ProgramRun run{-1, "", directory};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, count);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
