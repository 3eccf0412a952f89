#pragma once
// Shared test set-up: the engine's modules, initialised once per test binary.

#include <string>

// Runs the module initialisers once.
void initializeEngineOnce();
// Runs the program binary with arguments in a fresh directory; returns its exit status and output.
struct ProgramRun {
    int status;
    std::string output;
    std::string directory;
};
ProgramRun runProgram(const std::string& arguments, const std::string& input = "");
// The whole log file as it stands.
std::string readLogFile();
// A new empty directory under /tmp.
std::string makeTemporaryDirectory();
// A new directory holding a copy of the repository's moduletest.pgn, which "-m" reads.
std::string makeModuleTestDirectory();
// Runs the program binary with arguments in the given directory (files prepared there beforehand).
ProgramRun runProgramIn(const std::string& directory, const std::string& arguments, const std::string& input = "");
