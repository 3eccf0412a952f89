/*
 * Checks how the program starts: which settings the command line leaves behind, and which way the
 * program then takes to its end. The settings are read inside the test process through global
 * variables, so each reading is followed by a reset. The remaining tests run the program itself
 * and judge it by exit status and output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "board/encoding.h"
#include "board/io.h"
#include "frontend/entry.h"
#include "tests/support.h"

namespace {

struct Settings {
    bool moduleTest, uciMode, debugFlag;
    std::string testSuite, book, tablebases;
};

// The words are taken by value because the arguments have to be writable character pointers, and
// these point into the strings. The settings are copied into strings before the return, as the
// globals may still refer to words that end with this call.
Settings readArguments(std::vector<std::string> words) {
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    readCommandLine(static_cast<int>(arguments.size()), arguments.data());
    const auto text = [](const char* value) { return value ? std::string(value) : std::string("<none>"); };
    Settings settings{moduleTest,          getUciMode(),         debugFlag,
                      text(testSuiteFile), text(bookSourceFile), text(tablebasePath)};
    readCommandLine(0, nullptr);  // back to the defaults for the rest of the binary
    return settings;
}

// An option that needs a value takes the next word whatever it is, so "-t -m" names a suite "-m"
// and runs no module test; without a next word it is ignored. The last of several -e values
// counts. Only -m and -t with a value leave UCI mode, and the first word is read like the others.
TEST(Entry, CommandLineTable) {
    const struct {
        std::vector<std::string> arguments;
        Settings expected;
    } cases[] = {
        {{"quillmare"}, {false, true, false, "<none>", "<none>", "<none>"}},
        {{"quillmare", "-t"}, {false, true, false, "<none>", "<none>", "<none>"}},
        {{"quillmare", "-t", "suite.pgn", "-m"}, {true, false, false, "suite.pgn", "<none>", "<none>"}},
        {{"quillmare", "-t", "-m"}, {false, false, false, "-m", "<none>", "<none>"}},
        {{"quillmare", "-b"}, {false, true, false, "<none>", "<none>", "<none>"}},
        {{"quillmare", "-b", "games.pgn"}, {false, true, false, "<none>", "games.pgn", "<none>"}},
        {{"quillmare", "-m", "-b", "games.pgn"}, {true, false, false, "<none>", "games.pgn", "<none>"}},
        {{"quillmare", "-e", "tb", "-e", "tb2", "-d"}, {false, true, true, "<none>", "<none>", "tb2"}},
        {{"quillmare", "-mm", "-M", "m", "--m", "-d2"}, {false, true, false, "<none>", "<none>", "<none>"}},
        {{"-m"}, {true, false, false, "<none>", "<none>", "<none>"}},
        {{"quillmare", "-e", "-m"}, {false, true, false, "<none>", "<none>", "-m"}},
    };
    for (const auto& c : cases) {
        const Settings got = readArguments(c.arguments);
        std::string line;
        for (const std::string& word : c.arguments) line += word + " ";
        EXPECT_EQ(got.moduleTest, c.expected.moduleTest) << line;
        EXPECT_EQ(got.uciMode, c.expected.uciMode) << line;
        EXPECT_EQ(got.debugFlag, c.expected.debugFlag) << line;
        EXPECT_EQ(got.testSuite, c.expected.testSuite) << line;
        EXPECT_EQ(got.book, c.expected.book) << line;
        EXPECT_EQ(got.tablebases, c.expected.tablebases) << line;
    }
}

TEST(Entry, UciRoadEndsWithStatusZero) {
    EXPECT_EQ(runProgram("").status, 0);
    EXPECT_EQ(runProgram("", "quit\n").status, 0);
    EXPECT_EQ(runProgram("-t").status, 0);
    // With -b alone the program stays in UCI mode: it ends at quit and prints nothing, so no build
    // was started.
    const ProgramRun book = runProgram("-b games.pgn", "quit\n");
    EXPECT_EQ(book.status, 0);
    EXPECT_EQ(book.output, "");
}

TEST(Entry, ModuleTestComesBeforeTheEnd) {
    const ProgramRun run = runProgramIn(makeModuleTestDirectory(), "-d -m");
    EXPECT_EQ(run.status, 0);
    const std::string modules[] = {"Io",  "Tools",          "Coordination", "Bitboard",   "Position",
                                   "Fen", "Movegeneration", "Hash",         "Matesearch", "Search",
                                   "Pgn", "Evaluation",     "Xboard",       "Tablebase",  "Test"};
    std::size_t at = 0;
    for (const std::string& module : modules) {
        // Each search starts at the previous message, so the modules have to report in this order
        // and not merely all appear.
        const std::size_t found = run.output.find("Module " + module + " tested successfully.\n", at);
        ASSERT_NE(found, std::string::npos) << module;
        at = found;
    }
    // The last 24 characters are exactly this message, so nothing may be printed after it.
    EXPECT_EQ(run.output.substr(run.output.size() - 24), "Main thread terminated.\n");
}

}  // namespace
