/*
 * Checks how numbers, moves and boards are turned into text, and where messages end up. The log
 * tests share one log file and one global mode, so they empty the file before writing and put the
 * mode back afterwards. The final test starts the program itself in a separate directory and
 * inspects both its output and its log.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "board/io.h"
#include "tests/support.h"

namespace {

TEST(Io, ThousandsSeparators) {
    const struct {
        std::uint64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234, "1,234"},
        {1234567, "1,234,567"},
        {100000, "100,000"},
        {18446744073709551615ULL, "18,446,744,073,709,551,615"},
    };
    for (const auto& c : cases) {
        // The largest value needs 20 digits, 6 commas and the terminating zero, 27 bytes in all.
        char buffer[32];
        formatWithThousandsSeparators(c.value, buffer);
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST(Io, MoveTexts) {
    // Exactly enough for the longest form: "a7-b8=N" has 7 characters plus the terminating zero.
    char text[8];
    getMoveText(getPackedMove(A7, B8, WHITE_KNIGHT), text);
    EXPECT_STREQ(text, "a7-b8=N");
    // The value -5 travels with the move but does not appear in its text.
    getMoveText(getMove(E2, E4, 0, -5), text);
    EXPECT_STREQ(text, "e2-e4");
    getMoveText(getPackedMove(E7, E8, WHITE_QUEEN), text);
    EXPECT_STREQ(text, "e7-e8=Q");
}

TEST(Io, LetterTables) {
    EXPECT_EQ(pieceLetter[WHITE_QUEEN], 'Q');
    // Black pieces and empty codes have no letter here, whereas boardSymbol uses lower case for
    // Black.
    EXPECT_EQ(pieceLetter[BLACK_QUEEN], '\0');
    EXPECT_EQ(pieceLetter[0], '\0');
    EXPECT_EQ(boardSymbol[NO_PIECE], '*');
    EXPECT_EQ(boardSymbol[BLACK_KNIGHT], 'n');
    EXPECT_EQ(boardSymbol[WHITE_PAWN], 'P');
    EXPECT_EQ(boardSymbol[2], '\0');
}

// The test binary runs in the UCI mode's default: messages reach the log file only.
TEST(Io, MessagesChooseLogOrConsoleByMode) {
    // Initialising empties the log, which the exact comparisons below rely on.
    initializeModuleIo();
    ASSERT_EQ(readLogFile(), "");
    testing::internal::CaptureStdout();
    logDebug("debug %d\n", 1);
    logReport("report %s\n", "two");
    dumpMoveWithValue(getMove(G1, F3, 0, -3));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(readLogFile(), "debug 1\nreport two\ng1-f3 (-3)\n");

    // Outside UCI mode, debug messages go to the console only and reports go to both places.
    setUciMode(false);
    initializeModuleIo();
    testing::internal::CaptureStdout();
    logDebug("only console\n");
    logReport("both %d\n", 3);
    const std::string console = testing::internal::GetCapturedStdout();
    // The default mode is restored before the checks, so later tests find it again.
    setUciMode(true);
    EXPECT_EQ(console, "only console\nboth 3\n");
    EXPECT_EQ(readLogFile(), "both 3\n");
    initializeModuleIo();
}

TEST(Io, LongMessagesAreCutNotOverflowed) {
    initializeModuleIo();
    const std::string longText(5000, 'y');
    logDebug("%s", longText.c_str());
    // The cut leaves 1023 characters, which together with a terminating zero make 1024 bytes.
    EXPECT_EQ(readLogFile(), std::string(1023, 'y'));
    initializeModuleIo();
}

TEST(Io, BoardValuesGrid) {
    int values[64];
    for (int square = 0; square < 64; ++square) values[square] = square;
    initializeModuleIo();
    dumpBoardValues(values);
    const std::string log = readLogFile();
    // The highest rank is printed first. The prefix is 26 characters: a newline, eight times two
    // digits and a space, and another newline.
    EXPECT_EQ(log.substr(0, 26), "\n56 57 58 59 60 61 62 63 \n");
    EXPECT_NE(log.find("\n0 1 2 3 4 5 6 7 \n\n\n"), std::string::npos);
    initializeModuleIo();
}

TEST(Io, StartupEmptiesTheLogFileAndBatchModesPrint) {
    const std::string directory = makeModuleTestDirectory();
    // Old content is planted so that the run has something to remove.
    std::ofstream(directory + "/quillmare.log") << "an earlier run\n";
    const ProgramRun run = runProgramIn(directory, "-m");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("Module Io tested successfully.\n"), std::string::npos);
    EXPECT_NE(run.output.find("\nModuletest finished successfully.\nMain thread terminated.\n"), std::string::npos);
    std::ifstream log(run.directory + "/quillmare.log");
    ASSERT_TRUE(log.good());
    std::stringstream content;
    content << log.rdbuf();
    // Reports (the module suite's) reach the log too; diagnostics only the console.
    EXPECT_EQ(content.str().rfind("\nProcessing file 'moduletest.pgn' [7 game(s)]\n", 0), 0u) << content.str();
    EXPECT_EQ(content.str().find("an earlier run"), std::string::npos);
    EXPECT_EQ(content.str().find("Module Io tested successfully."), std::string::npos);
}

}  // namespace
