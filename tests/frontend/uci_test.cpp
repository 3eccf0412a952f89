/*
 * Drives the engine's UCI front end through its own functions and compares the text, settings and
 * globals that result. The tests fall into three groups: the parsing and formatting helpers
 * checked against tables, whole command lines fed to processUciLine, and real searches whose
 * printed answers are captured. captureOutput is the base of the output checks: it points standard
 * output at a pipe, and runSilently and runUntilTheSearchEnds build on it. Much of the state is
 * global (clocks, game record, hash table, thread count, log file), so tests set what they need
 * first and several put it back at the end. Search threads have to be waited for before their
 * results are read or standard output is restored.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/fen.h"
#include "board/io.h"
#include "board/movegen.h"
#include "board/settings.h"
#include "evaluation/evaluation.h"
#include "frontend/uci.h"
#include "frontend/uci_output.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "search/search_state.h"
#include "search/tablebase.h"

namespace {

// What the function writes to standard output (small enough for one pipe buffer).
template <class Function>
std::string captureOutput(Function function) {
    // Text already buffered by stdio would otherwise be flushed into the pipe and be taken for
    // output of the function.
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) return "<no pipe>";
    const int saved = dup(STDOUT_FILENO);
    // Nothing reads the pipe until the function has returned, so output larger than the pipe's
    // capacity would block the writer for good. A failing expectation inside the function also
    // prints to the redirected stream, so its message ends up in the returned text.
    dup2(fds[1], STDOUT_FILENO);
    function();
    // Must come before standard output is restored: what is still in the stdio buffer would
    // otherwise go to the real output and be missing from the result.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // The read loop ends only at end of file, which a pipe reports once no write end is open. The
    // dup2 above has already replaced the copy on standard output, so this closes the remaining
    // one.
    close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(count));
    close(fds[0]);
    return text;
}

// Shorthand for building expected moves. The token is parsed without a board, so legality is not
// checked, and a malformed token gives NO_MOVE rather than a test failure.
Move moveOf(const char* text) { return parseMoveToken(text); }

// A file that cannot be opened gives an empty string, so a search for a log message in it simply
// finds nothing.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// One row of the time table: the clock as the front end stores it, then the two results expected
// from getTimeForMove, target for the argument true and hardLimit for false. Times are in
// milliseconds.
struct Clock {
    std::int64_t timeLeft, increment, controlMove;
    int mode, moveNumber;
    std::int64_t target, hardLimit;
};

TEST(UciTime, WorkedValuesAndMends) {
    // The expected figures can be checked by hand. In the first row 3000 / 30 = 100 and 3000 / 4 =
    // 750; 95 percent of these, rounded down, are 95 and 712. With an increment of 100, 3000 / 20
    // + 100 = 250 gives 237 and 750 + 100 = 850 gives 807. The target may be larger than the hard
    // limit, as in the rows where the increment exceeds the clock.
    const Clock cases[] = {
        {3000, 0, 0, TIME_CONTROL_TIMED, 1, 95, 712},
        {3000, 100, 0, TIME_CONTROL_TIMED, 1, 237, 807},
        {3000, 0, 20, TIME_CONTROL_TIMED, 1, 142, 712},
        {-1, 500, 0, TIME_CONTROL_TIMED, 1, 950, 475},
        {1000, 0, 0, TIME_CONTROL_TIMED, 1, 31, 95},
        // Values that overflowed int arithmetic.
        {100000000, 0, 0, TIME_CONTROL_TIMED, 1, 3166666, 23750000},
        {-1, 20000000, 0, TIME_CONTROL_TIMED, 1, 38000000, 19000000},
        {INT_MAX, INT_MAX, 0, TIME_CONTROL_TIMED, 1, (INT_MAX + INT_MAX / 20LL) * 95 / 100,
         INT_MAX * 9LL / 10 * 95 / 100},
        // The hard limit never passes nine tenths of the clock.
        {2000, 3000, 0, TIME_CONTROL_TIMED, 1, 2945, 1710},
        {2000, 1950, 0, TIME_CONTROL_TIMED, 1, (1950 + 100) * 95 / 100, 1700 * 95 / 100},
        // 10 moves to go at move 30: the control ends at move 39.
        {3000, 0, 39, TIME_CONTROL_TIMED, 30, 285, 1425},
        // Near the control each move still to play keeps a reserve: 300 ms for 4 moves allow 100.
        {300, 0, 4, TIME_CONTROL_TIMED, 1, 71, 95},
        {150, 0, 4, TIME_CONTROL_TIMED, 1, 35, 1},
        // At most 1 ms, never 0 (which means no limit).
        {0, 0, 0, TIME_CONTROL_TIMED, 1, 1, 1},
        {-1, 0, 0, TIME_CONTROL_TIMED, 1, 1, 1},
        {30, 0, 0, TIME_CONTROL_TIMED, 1, 1, 2},
        {3000, 0, 0, TIME_CONTROL_NONE, 1, 0, 0},
    };
    for (const Clock& c : cases) {
        timeControlMode = c.mode;
        sideToMove = BLACK;
        uciRootState.position.moveNumber = c.moveNumber;
        sideTime[BLACK] = {c.controlMove, c.increment, 0, c.timeLeft};
        // The opponent gets a clock of 1 ms, so a calculation that took the wrong side's time
        // would miss the expected values by far.
        sideTime[WHITE] = {0, 0, 0, 1};
        EXPECT_EQ(getTimeForMove(true), c.target) << c.timeLeft << " + " << c.increment << " / " << c.controlMove;
        EXPECT_EQ(getTimeForMove(false), c.hardLimit) << c.timeLeft << " + " << c.increment << " / " << c.controlMove;
        // movesPlayed is brought up to date by the calls above from the root's move number: at
        // move 30 it has to be 29, which leaves 10 moves to a control at move 39.
        EXPECT_EQ(sideTime[BLACK].movesPlayed, c.moveNumber - 1);
    }
    // The rows were written into global clock state, so the module is initialised again before
    // other tests run.
    initializeModuleXboard();
}

// Scores up to 29500 in size are centipawns; beyond that they are distances to mate counted from
// 30000 and turned from plies into moves. A winning score rounds up: 29997 is 3 plies away, (3 +
// 1) / 2 = 2. A losing one rounds down: -29501 is 499 plies away, 499 / 2 = 249. At -30000 the
// distance is 0 and the minus sign still has to appear, which plain printing of an integer would
// not give.
TEST(UciOutput, ScoreTexts) {
    const struct {
        int value;
        const char* text;
    } cases[] = {
        {0, "cp 0"},         {-35, "cp -35"},     {29500, "cp 29500"},   {-29500, "cp -29500"},
        {29501, "mate 250"}, {29999, "mate 1"},   {29997, "mate 2"},     {29998, "mate 1"},
        {-29998, "mate -1"}, {-29996, "mate -2"}, {-29501, "mate -249"}, {-30000, "mate -0"},
    };
    for (const auto& c : cases) {
        char buffer[SCORE_TEXT_SIZE];
        getScoreText(c.value, buffer);
        EXPECT_STREQ(buffer, c.text) << c.value;
    }
}

// The last row carries 77 above the low 16 bits, where a move keeps its value. The text must
// depend on the squares and the promotion piece alone.
TEST(UciOutput, MoveTextsUseLowerCasePromotions) {
    const struct {
        Move move;
        const char* text;
    } cases[] = {
        {getPackedMove(E2, E4, 0), "e2e4"},
        {getPackedMove(E7, E8, KNIGHT), "e7e8n"},
        {getPackedMove(A2, B1, QUEEN), "a2b1q"},
        {getPackedMove(H7, H8, ROOK), "h7h8r"},
        {getPackedMove(C7, B8, BISHOP) | (77 << 16), "c7b8b"},
    };
    for (const auto& c : cases) {
        char buffer[UCI_MOVE_TEXT_SIZE];
        getUciMoveText(c.move, buffer);
        EXPECT_STREQ(buffer, c.text);
    }
}

// A match needs a blank, a tab or the end of the text on both sides, and case counts. In the last
// row "Value" at offset 15 is passed over and the lower-case "value" at 26 is found, which is what
// lets option names contain the word "Value". An empty word matches nothing, even after a trailing
// space.
TEST(UciInput, FindWordMatchesWholeWordsOnly) {
    const struct {
        const char* line;
        const char* word;
        int offset;  // -1: none
    } cases[] = {
        {"go wtime 100", "wtime", 3},
        {"go wtimex 5 wtime 7", "wtime", 12},
        {"go xwtime 5", "wtime", -1},
        {"gowtime", "wtime", -1},
        {"go\twtime\t5", "wtime", 3},
        {"wtime", "wtime", 0},
        {"go wtime", "wtime", 3},
        {"movesmoves moves", "moves", 11},
        {"go infinite", "in", -1},
        {"", "go", -1},
        {"go ", "", -1},
        {"setoption name Value Pawn value 9", "value", 26},
    };
    for (const auto& c : cases) {
        const char* found = findWord(c.line, c.word);
        EXPECT_EQ(found == nullptr ? -1 : static_cast<int>(found - c.line), c.offset) << c.line << " / " << c.word;
    }
}

// Four bytes hold three characters and the terminator, so "abcdef" is stored as "abc". The
// returned pointer still stands behind the "f"; if it stopped at the cut, "def" would be read as
// the next token. At the end of the text the token is empty and the pointer rests on the
// terminator, so repeated calls are harmless.
TEST(UciInput, CopyNextTokenCutsButSkipsWholeToken) {
    char token[4];
    const char* text = " \t abcdef  gh";
    const char* rest = copyNextToken(text, token, sizeof token);
    EXPECT_STREQ(token, "abc");
    EXPECT_STREQ(rest, "  gh");
    rest = copyNextToken(rest, token, sizeof token);
    EXPECT_STREQ(token, "gh");
    rest = copyNextToken(rest, token, sizeof token);
    EXPECT_STREQ(token, "");
    EXPECT_EQ(*rest, '\0');
}

// Two kinds of absence differ: a missing name gives the default, while a name without a readable
// number gives 0, so "go movetime" yields 0 and not 5000. Digits are read up to the first other
// character ("12abc" is 12), and numbers outside the range of int stop at INT_MAX or INT_MIN
// instead of wrapping.
TEST(UciInput, NumbersSaturateAndDefault) {
    const struct {
        const char* line;
        const char* name;
        int defaultValue, expected;
    } cases[] = {
        {"go wtime 1500 btime 7", "wtime", 1000, 1500},
        {"go btime 7 wtime 1500", "btime", 1000, 7},
        {"go movetime", "movetime", 5000, 0},
        {"go infinite", "wtime", 1000, 1000},
        {"go wtime abc", "wtime", 1000, 0},
        {"go wtime 12abc", "wtime", 1000, 12},
        {"go wtime +25", "wtime", 1000, 25},
        {"go winc -300", "winc", 0, -300},
        {"go wtime 99999999999", "wtime", 1000, INT_MAX},
        {"go wtime 2147483647", "wtime", 1000, INT_MAX},
        {"go wtime 2147483648", "wtime", 1000, INT_MAX},
        {"go wtime -2147483648", "wtime", 1000, INT_MIN},
        {"go wtime -99999999999999999999999999999999", "wtime", 1000, INT_MIN},
        {"go mate 99", "mate", 1, 99},
    };
    for (const auto& c : cases) EXPECT_EQ(getIntParameter(c.line, c.name, c.defaultValue), c.expected) << c.line;
}

// The allowed range is ten percent either side of the default, rounded down: for 1078 it is 1078 *
// 9 / 10 = 970 to 1078 * 11 / 10 = 1185. A text that reads as 0, "abc" included, stands for the
// default itself, whereas a negative number is clamped to the lower end.
TEST(UciInput, ClampedValues) {
    const struct {
        const char* text;
        int defaultValue, expected;
    } cases[] = {
        {"5000", 1078, 1185},
        {"0", 1078, 1078},
        {"abc", 1078, 1078},
        {"100", 1078, 970},
        {"1100", 1078, 1100},
        {"-5", 1078, 970},
        {"99999999999", 1078, 1185},
        {"-99999999999", 1078, 970},
        {"90", 88, 90},
        {"200", 52, 57},
        {"1", 67, 60},
    };
    for (const auto& c : cases) EXPECT_EQ(parseClampedValue(c.text, c.defaultValue), c.expected) << c.text;
}

// Only the first four characters must be exact, with lower-case files. A fifth one sets the
// promotion in either case and is ignored if it names no piece. Tokens of up to seven characters
// pass, so "e2e4xyz" is a move and "e2e4xyzw" is not. The bytes of 0x80 are negative where char is
// signed and must still be refused like any other wrong square.
TEST(UciInput, MoveTokens) {
    const struct {
        const char* token;
        Move move;
    } cases[] = {
        {"e2e4", getPackedMove(E2, E4, 0)},
        {"e7e8n", getPackedMove(E7, E8, KNIGHT)},
        {"e7e8N", getPackedMove(E7, E8, KNIGHT)},
        {"a2a1q", getPackedMove(A2, A1, QUEEN)},
        {"h7h8R", getPackedMove(H7, H8, ROOK)},
        {"b7b8b", getPackedMove(B7, B8, BISHOP)},
        {"e2e4x", getPackedMove(E2, E4, 0)},
        {"e2e4xyz", getPackedMove(E2, E4, 0)},
        {"e2e4\x01", getPackedMove(E2, E4, 0)},
        {"e2e4xyzw", NO_MOVE},
        {"i1a3", NO_MOVE},
        {"a2", NO_MOVE},
        {"a2a", NO_MOVE},
        {"", NO_MOVE},
        {"e0e4", NO_MOVE},
        {"e2e9", NO_MOVE},
        {"E2e4", NO_MOVE},
        {"e2-e4", NO_MOVE},
        {"\x80\x80\x80\x80", NO_MOVE},
    };
    for (const auto& c : cases) EXPECT_EQ(parseMoveToken(c.token), c.move) << c.token;
}

// The name runs from behind "name " to the lower-case word "value", inner and extra spaces
// included, so two spaces after "name" leave one in front of "Hash". The value is a single token
// and may be empty; the name may not. Name and value may each have exactly UCI_TEXT_LIMIT
// characters; one more refuses the line instead of cutting it.
TEST(UciInput, OptionNamesAndValues) {
    const std::string longText(UCI_TEXT_LIMIT + 1, 'x');
    const std::string longestText(UCI_TEXT_LIMIT, 'x');
    const struct {
        std::string line;
        bool found;
        std::string name, value;
    } cases[] = {
        {"setoption name Hash value 32", true, "Hash", "32"},
        {"setoption name Value Queen Opening value 5000 more", true, "Value Queen Opening", "5000"},
        {"setoption name Hash value", true, "Hash", ""},
        {"setoption name  Hash value 1", true, " Hash", "1"},
        {"setoption name value 5", false, "", ""},
        {"setoption value 5 name Hash", false, "", ""},
        {"setoption name Ponder", false, "", ""},
        {"setoption Hash value 5", false, "", ""},
        {"setoption name " + longText + " value 5", false, "", ""},
        {"setoption name Hash value " + longText, false, "", ""},
        {"setoption name " + longestText + " value " + longestText, true, longestText, longestText},
    };
    for (const auto& c : cases) {
        // Left uninitialised on purpose of the check: a refused line must still write empty
        // strings to both buffers, or the comparisons below would read garbage. The extra byte
        // holds the terminator of a text of full length.
        char name[UCI_TEXT_LIMIT + 1], value[UCI_TEXT_LIMIT + 1];
        EXPECT_EQ(getOptionNameAndValue(c.line.c_str(), name, value), c.found) << c.line;
        EXPECT_EQ(name, c.name) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
}

// Runs one command line as the loop does; it must produce no output.
void runSilently(const std::string& command) {
    // The command is copied because processUciLine is handed a writable buffer.
    std::string line = command;
    const std::string output = captureOutput([&] { EXPECT_TRUE(processUciLine(line.data())); });
    EXPECT_EQ(output, "") << command;
}

// Piece values are clamped around their defaults, while the other settings have fixed bounds: 1 to
// 1100 for the threat limit, where 0 selects 20, and 1 to 8 for the threads. Option names are
// matched with their case, so "threat limit" and "SetOption" have no effect.
TEST(UciOptions, SetoptionStoresClampedSettings) {
    const struct {
        const char* line;
        std::atomic<int>* setting;
        int expected;
    } cases[] = {
        {"setoption name Value Queen Opening value 5000", &valueQueenOpening, 1185},
        {"setoption name Value Queen Opening value 0", &valueQueenOpening, 1078},
        {"setoption name Value Queen Opening value 100", &valueQueenOpening, 970},
        {"setoption name Value Queen Opening value abc", &valueQueenOpening, 1078},
        {"setoption name Value Bishop pair Endgame value 70", &valueBishopPairEndgame, 70},
        {"setoption name Value Pawn Endgame value 1", &valuePawnEndgame, 100},
        {"setoption name Value Knight Opening value 360", &valueKnightOpening, 360},
        {"setoption name Value Rook Endgame value 9999", &valueRookEndgame, 616},
        {"setoption name Threat Limit value 900", &threatLimit, 900},
        {"setoption name Threat Limit value 0", &threatLimit, 20},
        {"setoption name Threat Limit value -5", &threatLimit, 1},
        {"setoption name Threat Limit value 5000", &threatLimit, 1100},
        {"setoption name Number Of Threads value 12", &numberOfThreads, 8},
        {"setoption name Number Of Threads value 0", &numberOfThreads, 1},
        {"setoption name Number Of Threads value -3", &numberOfThreads, 1},
        {"setoption name Number Of Threads value 3", &numberOfThreads, 3},
        // Matching nothing changes nothing.
        {"setoption name Threat Limit", &threatLimit, 3},
        {"setoption name threat limit value 77", &threatLimit, 3},
        {"setoption name Ponder value false", &threatLimit, 3},
        {"setoption name value 5", &threatLimit, 3},
        {"SetOption name Threat Limit value 77", &threatLimit, 3},
    };
    for (const auto& c : cases) {
        // A known value before each line makes the rows that should change nothing meaningful:
        // they expect exactly this 3 afterwards.
        writeSetting(threatLimit, 3);
        runSilently(c.line);
        EXPECT_EQ(readSetting(*c.setting), c.expected) << c.line;
    }
    // The last thread row leaves the count at 3, which later tests would otherwise inherit.
    setNumberOfThreads(1);
}

// The bishop-pair values are read at every evaluation while the front end may change them: a
// four-thread search keeps going, and the thread sanitizer stays quiet, while "setoption" lines
// change them under it.
TEST(UciOptions, BishopPairChangesDuringAFourThreadSearch) {
    const int defaultOpening = readSetting(valueBishopPairOpening);
    // The job points to the root and the started threads are given the job, so both need to
    // outlive the start. Static storage provides that, but it also keeps old contents when the
    // test is repeated in one process, hence the clearing below.
    static SearchState root;
    static SearchJob job;
    std::memset(&root, 0, sizeof root);
    clearPosition(&root.position);
    ASSERT_EQ(setStartPositionFromFen(&root, "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2N2N2/PPPP1PPP/R1BQK2R w KQkq - 4 5"),
              0);
    job.type = SEARCH_JOB_SEARCH;
    job.searchState = &root;
    setNumberOfThreads(4);
    startSearchThreads(&job);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    for (int k = 0; std::chrono::steady_clock::now() < end; ++k) {
        // Even and odd rounds switch between 10 and 90, so the stored value really changes about
        // once a millisecond while the threads evaluate.
        runSilently("setoption name Value Bishop pair Opening value " + std::to_string(k % 2 == 0 ? 10 : 90));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Had the search ended early, the changes would have met no reader and the test would prove
    // nothing. This must be looked at before the stop request.
    EXPECT_EQ(loadShared(getMainSearchState()->searchStatus), STATUS_RUNNING);
    requestSearchStop();
    // The best move and the node counts below are read without loadShared, which is only sound
    // once the threads have finished.
    waitForSearchThreads();
    EXPECT_EQ(isLegalMove(&root.position, getMainSearchState()->bestMove), 1);
    std::uint64_t nodes = 0;
    for (int slot = 0; slot < 4; ++slot) nodes += getSearchThreadState(slot)->nodeCount;
    EXPECT_GT(nodes, 1000u);
    setNumberOfThreads(1);
    // The value is global and takes part in evaluation, so the one saved at the start is put back.
    writeSetting(valueBishopPairOpening, defaultOpening);
}

// The exponent is the base-2 logarithm of the entry count: with 19 standing for 8 MB, two
// doublings to 32 MB give 21. Sizes below the floor and texts that are not numbers both end at 19.
TEST(UciOptions, HashSizeHasFloorButNoCeiling) {
    runSilently("setoption name Hash value 1");
    EXPECT_EQ(sharedHashTable.exponent, 19);  // 8 MB
    runSilently("setoption name Hash value abc");
    EXPECT_EQ(sharedHashTable.exponent, 19);
    runSilently("setoption name Hash value 32");
    EXPECT_EQ(sharedHashTable.exponent, 21);
    // Far beyond any memory: the previous table stays.
    runSilently("setoption name Hash value 100000000");
    EXPECT_EQ(sharedHashTable.exponent, 21);
}

// Builds a fresh root from the recorded game and returns it as FEN. What is compared is therefore
// the game record that "position" left behind, replayed the way a search would receive it, not
// some board kept on the side.
std::string rootFen() {
    SearchState state;
    setStartPositionFromGame(&state, &uciGame);
    char fen[FEN_BUFFER_SIZE];
    getFen(&state.position, fen);
    return fen;
}

TEST(UciPosition, GameRecordAndNewGameRule) {
    initializeModuleXboard();
    // The rows depend on their order, since the new-game rule compares each move count with the
    // one before it. Going from 3 moves to 1 raises the flag; going from 4 to 3 or from 1 to 0
    // does not, so taking back one ply still counts as the same game. The rows refused at the end
    // expect the position of the last accepted one.
    const struct {
        const char* line;
        const char* fen;  // the root afterwards
        bool newGame;
        int previousMoveCount;
    } cases[] = {
        {"position startpos moves e2e4 e7e5", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", true, 2},
        {"position startpos moves e2e4 e7e5 g1f3 b8c6",
         "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", false, 4},
        {"position startpos moves e2e4 e7e5 g1f3", "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2",
         false, 3},
        {"position startpos moves d2d4", "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 1", true, 1},
        // No "moves": no new game and the count stays.
        {"position startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 1},
        {"position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 1},
        // An illegal move ends the list; the moves before it stay.
        {"position startpos moves e2e4 e2e4 e7e5", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", false,
         1},
        {"position startpos moves e2e4 i1a3 e7e5", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", false,
         1},
        {"position startpos moves e2e4 e7e5xyzw", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", false,
         1},
        {"position startpos moves e2", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 0},
        // A promotion in either case; the FEN without its clocks is accepted.
        {"position fen 8/4P1k1/8/8/8/8/8/4K3 w - - moves e7e8N", "4N3/6k1/8/8/8/8/8/4K3 b - - 0 1", false, 1},
        {"position fen 8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", false, 1},
        // Refused whole: the previous game, count and flag stay.
        {"position fen", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", false, 1},
        {"position fen 8/8/8/8/8/8/8/8 w - - 0 1", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", false, 1},
        {"position fen 4k3/8/8/8/8/8/8/3KK3 w - - 0 1", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", false, 1},
        {"position fen 4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", false, 1},
        {"position fen garbage", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", false, 1},
        {"position moves e2e4 fen 8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", false, 1},
    };
    for (const auto& c : cases) {
        // Lowered before every row so that the flag seen afterwards can only come from that row's
        // line.
        newGameFlag.store(false);
        runSilently(c.line);
        EXPECT_EQ(rootFen(), c.fen) << c.line;
        EXPECT_EQ(newGameFlag.load(), c.newGame) << c.line;
        EXPECT_EQ(previousMoveCount, c.previousMoveCount) << c.line;
    }
    // A FEN text longer than the limit is refused too.
    runSilently("position fen 8/4P1k1/8/8/8/8/8/4K3 w - - 0 1" + std::string(UCI_TEXT_LIMIT, ' ') + "1");
    // The padding spaces alone make the text too long; its fields match the position already set,
    // so the check shows that the record is still intact.
    EXPECT_EQ(rootFen(), "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1");
    initializeModuleXboard();
    resetPgnGame(&uciGame);
}

// A state as thread 0 leaves it at the end of a search.
SearchState finishedState(const char* fen, Move best, std::initializer_list<Move> line, int lineLength) {
    // The state starts zeroed, then gets fixed figures that reappear in the expected lines: depth
    // 3, seldepth 5, 1234 nodes, and 1042 - 1000 = 42 ms.
    SearchState state{};
    EXPECT_EQ(setStartPositionFromFen(&state, fen), 0);
    state.bestMove = best;
    state.bestValue = getSignedMoveValue(best);
    int i = 0;
    // Moves in the variation are 16 bits wide, so the value in the upper bits is dropped. The
    // length is set separately and may be smaller than the number of moves stored, which lets a
    // test place a move behind the official end of the line.
    for (Move move : line) state.pv.moves[i++] = static_cast<std::uint16_t>(move);
    state.pv.length = lineLength;
    state.iteration = 3;
    state.selDepth = 5;
    state.nodeCount = 1234;
    state.startTime = 1000;
    state.timestamp = 1042;
    return state;
}

// Works on its own copy, so the same base move can be given different values in different rows.
Move withValue(Move move, int value) {
    setMoveValue(&move, value);
    return move;
}

// Covers the final info line, the bestmove line and the globals sendBestMove leaves behind. A
// ponder move is offered only if it is legal after the best move: e2e4 followed by e2e4 is printed
// in the variation but not offered. With no best move the info line is left out, and a root
// without legal moves is answered with 0000.
TEST(UciOutput, BestMoveLines) {
    const Move e2e4 = moveOf("e2e4"), e7e5 = moveOf("e7e5");
    const struct {
        const char* fen;
        Move best;
        std::initializer_list<Move> line;
        int length;
        const char* output;
        Move ponder;
    } cases[] = {
        {startPositionFen,
         withValue(e2e4, 25),
         {e2e4, e7e5},
         2,
         "info depth 3 seldepth 5 time 42 nodes 1234 pv e2e4 e7e5 score cp 25 tbhits 0\n"
         "bestmove e2e4 ponder e7e5\n",
         e7e5},
        // The second entry is read whatever the length.
        {startPositionFen,
         withValue(e2e4, -7),
         {e2e4, e7e5},
         1,
         "info depth 3 seldepth 5 time 42 nodes 1234 pv e2e4 score cp -7 tbhits 0\nbestmove e2e4 ponder e7e5\n",
         e7e5},
        // A second move that is not legal after the first is not offered.
        {startPositionFen,
         withValue(e2e4, 0),
         {e2e4, e2e4},
         2,
         "info depth 3 seldepth 5 time 42 nodes 1234 pv e2e4 e2e4 score cp 0 tbhits 0\nbestmove e2e4\n",
         NO_MOVE},
        {startPositionFen,
         withValue(e2e4, 0),
         {e2e4, NO_MOVE},
         1,
         "info depth 3 seldepth 5 time 42 nodes 1234 pv e2e4 score cp 0 tbhits 0\nbestmove e2e4\n",
         NO_MOVE},
        {"8/4P1k1/8/8/8/8/8/4K3 w - - 0 1",
         withValue(moveOf("e7e8n"), 300),
         {moveOf("e7e8n"), moveOf("g7f7")},
         2,
         "info depth 3 seldepth 5 time 42 nodes 1234 pv e7e8n g7f7 score cp 300 tbhits 0\n"
         "bestmove e7e8n ponder g7f7\n",
         moveOf("g7f7")},
        // No legal best move: the first legal root move; no PV line without moves.
        {"7k/8/8/8/8/8/8/K7 w - - 0 1", NO_MOVE, {}, 0, "bestmove a1b2\n", NO_MOVE},
        // Mated and stalemated roots.
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", NO_MOVE, {}, 0, "bestmove 0000\n", NO_MOVE},
        {"7k/8/6QK/8/8/8/8/8 b - - 0 1", NO_MOVE, {}, 0, "bestmove 0000\n", NO_MOVE},
    };
    for (const auto& c : cases) {
        SearchState state = finishedState(c.fen, c.best, c.line, c.length);
        bestmoveSent = false;
        // Both globals get values no row expects as a result. A leftover a2a3 would show that
        // ponderMove was not reset to NO_MOVE, and 99 has to survive exactly where there is no
        // best move whose value could replace it.
        ponderMove = moveOf("a2a3");
        uciRootState.previousSearchValue = 99;
        EXPECT_EQ(captureOutput([&] { sendBestMove(&state); }), c.output) << c.fen;
        EXPECT_TRUE(bestmoveSent);
        EXPECT_EQ(ponderMove, c.ponder) << c.fen;
        EXPECT_EQ(uciRootState.previousSearchValue, c.best == NO_MOVE ? 99 : getSignedMoveValue(c.best));
    }
    // The first legal root move is the engine's own first one.
    SearchState state = finishedState("7k/8/8/8/8/8/8/K7 w - - 0 1", NO_MOVE, {}, 0);
    MoveList legal;
    // The a1b2 expected in the table depends on the generator's move order. Should that order
    // change, this check fails along with the row and points to the cause.
    getLegalMoves(&state, &legal);
    char text[UCI_MOVE_TEXT_SIZE];
    getUciMoveText(legal.moves[0], text);
    EXPECT_STREQ(text, "a1b2");
}

// Ten moves are stored but eight are printed, so the line has an upper length whatever the state
// claims. The other checks cover early termination of the variation and the waiting times, which
// are measured from startTime.
TEST(UciOutput, PrincipalVariationLines) {
    const Move line[] = {moveOf("g1f3"), moveOf("g8f6"), moveOf("f3g1"), moveOf("f6g8"), moveOf("b1c3"),
                         moveOf("b8c6"), moveOf("c3b1"), moveOf("c6b8"), moveOf("e2e4"), moveOf("e7e5")};
    SearchState state = finishedState(startPositionFen, withValue(line[0], 29999), {}, 0);
    for (int i = 0; i < 10; ++i) state.pv.moves[i] = static_cast<std::uint16_t>(line[i]);
    state.pv.length = 10;
    state.nodeCount = 5000000000ULL;  // past 32 bits: printed in full on every target
    state.tbHits = 4294967301ULL;
    EXPECT_EQ(captureOutput([&] { sendPrincipalVariation(&state, true); }),
              "info depth 3 seldepth 5 time 42 nodes 5000000000 pv g1f3 g8f6 f3g1 f6g8 b1c3 b8c6 c3b1 c6b8 "
              "score mate 1 tbhits 4294967301\n");
    // Counts lines actually printed. The suppressed call that follows must not raise it, which is
    // why the total after the next printed line is 2.
    EXPECT_EQ(state.numberOfPvLinesSent, 1u);
    // Unforced lines wait for 250 ms.
    EXPECT_EQ(captureOutput([&] { sendPrincipalVariation(&state, false); }), "");
    // Exactly 250 ms is already enough; the limit belongs to the printing side, and the same holds
    // for the 500 ms further down.
    state.timestamp = state.startTime + 250;
    // An empty entry ends the printed variation after two moves although the length still says
    // ten.
    state.pv.moves[2] = NO_MOVE;
    state.bestValue = -120;
    EXPECT_EQ(captureOutput([&] { sendPrincipalVariation(&state, false); }),
              "info depth 3 seldepth 5 time 250 nodes 5000000000 pv g1f3 g8f6 score cp -120 tbhits 4294967301\n");
    EXPECT_EQ(state.numberOfPvLinesSent, 2u);
    // The current move waits for 500 ms.
    state.currentRootMove = moveOf("e7e8n");
    state.rootMoveIndex = 7;
    EXPECT_EQ(captureOutput([&] { sendCurrentMoveInfo(&state); }), "");
    state.timestamp = state.startTime + 500;
    EXPECT_EQ(captureOutput([&] { sendCurrentMoveInfo(&state); }),
              "info depth 3 seldepth 5 currmove e7e8n currmovenumber 7\n");
}

// Nodes are summed over the thread slots, not taken from the state passed in: 3000 + 4294967296 =
// 4294970296, which also needs more than 32 bits. After 2000 ms the rate is half of that,
// 2147485148.
TEST(UciOutput, StatisticsLine) {
    setNumberOfThreads(2);
    storeShared(getSearchThreadState(0)->nodeCount, std::uint64_t{3000});
    storeShared(getSearchThreadState(1)->nodeCount, std::uint64_t{4294967296ULL});
    SearchState state = finishedState(startPositionFen, NO_MOVE, {}, 0);
    HashTable table{};
    // A small table of the test's own gives exact figures: 250 * 1000 / 1003 is 249 after rounding
    // down. Later 5000 used entries in 1003 places would exceed the scale, and the printed value
    // stops at 1000.
    table.tableSize = 1003;
    table.entriesUsed.store(250);
    state.hashTable = &table;
    state.tbHits = 9;
    // At 0 ms the rate divides by a thousandth of a second.
    state.timestamp = state.startTime;
    EXPECT_EQ(captureOutput([&] { sendStatisticsInfo(&state); }),
              "info time 0 nodes 4294970296 nps 4294970296000 hashfull 249 tbhits 9\n");
    state.timestamp = state.startTime + 2000;
    table.entriesUsed.store(5000);
    EXPECT_EQ(captureOutput([&] { sendStatisticsInfo(&state); }),
              "info time 2000 nodes 4294970296 nps 2147485148 hashfull 1000 tbhits 9\n");
    // The counters belong to shared thread states, so the invented numbers are removed from both
    // slots while two threads are still configured.
    storeShared(getSearchThreadState(0)->nodeCount, std::uint64_t{0});
    storeShared(getSearchThreadState(1)->nodeCount, std::uint64_t{0});
    setNumberOfThreads(1);
}

// The limit counts the text alone: the newline is added after the cut, so even an overlong message
// remains one complete line for the reader.
TEST(UciOutput, LinesAreCutAtTheLimit) {
    const std::string longText(GUI_LINE_LIMIT + 100, 'y');
    const std::string output = captureOutput([&] { sendToGui("%s", longText.c_str()); });
    EXPECT_EQ(output, std::string(GUI_LINE_LIMIT, 'y') + "\n");
}

}  // namespace

namespace {

TEST(UciOptions, TablebaseDirectoryAndCache) {
    runSilently("setoption name NalimovPath value /usr/share/gaviotatb/gtb4");
    // The remaining checks need real table files; without them the test is reported as skipped,
    // not as passed or failed.
    if (tablebasesAvailable.load() == 0) GTEST_SKIP() << "no tablebases in /usr/share/gaviotatb/gtb4";
    EXPECT_EQ(tablebaseCacheBytes, std::uint64_t{TB_DEFAULT_CACHE_MEGABYTES} << 20);
    // A size of none or below is the smallest one; one beyond memory keeps the cache in use and
    // says so in the log. The cache is reserved once, by the layer.
    const struct {
        const char* size;
        std::uint64_t megabytes;
        bool refused;
    } cases[] = {
        {"8", 8, false},           {"-1", 1, false},  {"8", 8, false},        {"0", 1, false},
        {"-2147483648", 1, false}, {"abc", 1, false}, {"100000000", 1, true}, {"2", 2, false},
    };
    // Order matters here. The 8 placed before "0" makes the fall to 1 visible, and the refused
    // size expects 1 because that is what the preceding row left in use. The closing 2 shows that
    // a refusal does not block later changes.
    for (const auto& c : cases) {
        // Emptied for each row, so that a message found below was written by this row's command.
        std::ofstream(logFileName, std::ios::trunc).close();
        runSilently(std::string("setoption name NalimovCache value ") + c.size);
        EXPECT_EQ(tablebaseCacheBytes, c.megabytes << 20) << c.size;
        EXPECT_EQ(tablebaseCache, nullptr) << c.size;
        EXPECT_EQ(tablebasesAvailable.load(), 1) << c.size;
        const bool logged = readFile(logFileName).find("### Could not set tablebase cache size") != std::string::npos;
        EXPECT_EQ(logged, c.refused) << c.size;
    }
    // A directory without tables has to switch availability off again, even though a working path
    // was set before.
    runSilently("setoption name NalimovPath value /nonexistent/directory");
    EXPECT_EQ(tablebasesAvailable.load(), 0);
}

}  // namespace

namespace {

// Lines of any length come back whole; one beyond the bound comes back empty, the next line
// intact.
TEST(UciInput, LinesOfAnyLength) {
    // Builds 2000 plies of knights going out and back, a legal game of more than 10000 characters
    // on a single line.
    std::string plies = "position startpos moves";
    for (int i = 0; i < 500; ++i) plies += " g1f3 g8f6 f3g1 f6g8";
    const std::string bound(UCI_LINE_BOUND, 'x');
    // The last line needs no newline to count, but an empty input yields no line at all. An
    // overlong line is consumed up to its newline and returned as one empty string, so the "go"
    // after it is not mistaken for its tail; without a newline everything up to the end of input
    // belongs to it. The row with a zero byte passes its length explicitly, since a plain literal
    // would end at that byte.
    const struct {
        std::string input;
        std::vector<std::string> lines;
    } cases[] = {
        {"uci\nisready\n", {"uci", "isready"}},
        {"quit", {"quit"}},
        {"\n\nx\n", {"", "", "x"}},
        {"", {}},
        {std::string(8191, 'a') + "go\n", {std::string(8191, 'a') + "go"}},
        {plies + "\ngo\n", {plies, "go"}},
        {bound + "\ngo\n", {bound, "go"}},
        {bound + "y\ngo\n", {"", "go"}},
        {bound + bound + "go", {""}},
        {std::string("isr\0eady go\nuci\n", 16), {std::string("isr\0eady go", 11), "uci"}},
    };
    for (const auto& c : cases) {
        std::FILE* input = std::tmpfile();
        ASSERT_NE(input, nullptr);
        std::fwrite(c.input.data(), 1, c.input.size(), input);
        // The same stream was just written, so it has to be repositioned before it can be read
        // from the start.
        std::rewind(input);
        std::vector<std::string> lines;
        std::string line;
        while (readUciLine(input, &line)) lines.push_back(line);
        std::fclose(input);
        EXPECT_EQ(lines.size(), c.lines.size()) << c.input.substr(0, 40);
        // Compared as a plain condition and labelled with 40 characters at most, which keeps lines
        // of many thousand characters out of a failure message.
        EXPECT_TRUE(lines == c.lines) << c.input.substr(0, 40);
    }
}

// Output of commands and of the search threads they start, until every thread has ended.
std::string runUntilTheSearchEnds(std::initializer_list<const char*> commands) {
    return captureOutput([&] {
        for (const char* command : commands) {
            std::string line = command;
            EXPECT_TRUE(processUciLine(line.data()));
        }
        // The wait belongs inside the captured function: threads still running after standard
        // output is restored would print their bestmove outside the returned text. It also means
        // the commands must lead to a search that ends by itself or is stopped, or the call never
        // returns.
        waitForSearchThreads();
    });
}

bool hasBestmove(const std::string& output) { return output.find("bestmove") != std::string::npos; }

// A search without limit ("infinite", and "depth" and "nodes", which run so) keeps its
// bestmove back, even when it ends by itself, until "stop"; other searches do not wait.
TEST(UciSearch, SearchesWithoutLimitWaitForStop) {
    const char* const mateInOne = "position fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1";
    const char* const bareKings = "position fen 8/8/8/4k3/8/8/8/4K3 w - - 0 1";
    const char* const mated = "position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1";
    // The positions are chosen so that even an unlimited search runs out of work: a mate in one,
    // two bare kings, and a root that is already mated. For the bare kings any king move is
    // accepted, so only the start square is compared. The mated root has nothing to search and is
    // answered at once, even for "infinite".
    const struct {
        const char* position;
        const char* go;
        bool withheld;
        const char* bestmove;
    } cases[] = {
        {mateInOne, "go infinite", true, "bestmove a1a8"},
        {mateInOne, "go depth 3", true, "bestmove a1a8"},
        {mateInOne, "go nodes 100", true, "bestmove a1a8"},
        {bareKings, "go infinite", true, "bestmove e1"},
        {mateInOne, "go movetime 60000", false, "bestmove a1a8"},
        {mateInOne, "go wtime 60000 btime 60000", false, "bestmove a1a8"},
        {mated, "go infinite", false, "bestmove 0000"},
    };
    resetPgnGame(&uciGame);
    initializeModuleXboard();
    for (const auto& c : cases) {
        const std::string searched = runUntilTheSearchEnds({c.position, c.go});
        EXPECT_EQ(hasBestmove(searched), !c.withheld) << c.go << ": " << searched;
        // By now the threads have ended, so this "stop" interrupts nothing; it only releases a
        // bestmove that was held back.
        const std::string stopped = runUntilTheSearchEnds({"stop"});
        const std::string all = searched + stopped;
        EXPECT_NE(all.find(c.bestmove), std::string::npos) << c.go << ": " << all;
        // First and last occurrence at the same place means a single bestmove over both outputs,
        // so "stop" does not repeat one already sent.
        EXPECT_EQ(all.find("bestmove"), all.rfind("bestmove")) << c.go << ": one bestmove";
        // A "stop" that finds nothing to release is answered with readyok; one that releases a
        // bestmove is not.
        EXPECT_EQ(stopped.find("readyok") != std::string::npos, !c.withheld) << c.go;
    }
    // A withheld bestmove also comes before the next search's.
    EXPECT_FALSE(hasBestmove(runUntilTheSearchEnds({mateInOne, "go infinite"})));
    const std::string next = runUntilTheSearchEnds({"go movetime 50"});
    // The first bestmove in the output must be the withheld a1a8, and the next check requires
    // another one behind it, from the search just started on the same position.
    EXPECT_EQ(next.find("bestmove a1a8"), next.find("bestmove")) << next;
    EXPECT_NE(next.find("bestmove a1a8"), next.rfind("bestmove")) << next;
    resetPgnGame(&uciGame);
    initializeModuleXboard();
}

// Empty means more than zero keys: the data must hold the empty pattern, and the date and the
// count of used entries must be back at zero. It walks the whole table, so its cost grows with the
// Hash size.
bool isTableEmpty(const HashTable& table) {
    for (std::uint64_t i = 0; i < table.tableSize; ++i) {
        if (table.entries[i].key != 0 || table.entries[i].data != EMPTY_HASH_DATA) return false;
    }
    return table.date.load() == 0 && table.entriesUsed.load() == 0;
}

// "ucinewgame" clears the tables at once, before the next "readyok", so that the clearing does
// not run on the clock of the next "go"; a new game that "position" announces right after finds
// them still clear. During a search the flag is raised instead.
TEST(UciNewGame, TablesAreClearedWhenTheGameIsAnnounced) {
    resetPgnGame(&uciGame);
    initializeModuleXboard();
    runSilently("setoption name Hash value 8");
    // Fills the hash table and the pawn cache. The assertions that follow confirm it, since
    // finding them empty later would otherwise say nothing about the clearing.
    runUntilTheSearchEnds({"position startpos moves e2e4 e7e5 g1f3", "go movetime 100"});
    const SearchState* main = getMainSearchState();
    ASSERT_FALSE(isTableEmpty(sharedHashTable));
    const auto pawnCacheEmpty = [main] {
        for (int i = 0; i < PAWN_HASH_TABLE_SIZE; ++i) {
            if (main->pawnHashTable[i].key != 0) return false;
        }
        return true;
    };
    ASSERT_FALSE(pawnCacheEmpty());
    newGameFlag.store(false);
    const std::string answer = captureOutput([] {
        std::string line = "ucinewgame";
        processUciLine(line.data());
        // Checked between the two commands, which shows that the clearing is complete when
        // processUciLine returns and is not put off until "isready" or the next search.
        EXPECT_TRUE(isTableEmpty(sharedHashTable));
        line = "isready";
        processUciLine(line.data());
    });
    EXPECT_EQ(answer, "readyok\n");
    EXPECT_FALSE(newGameFlag.load());
    EXPECT_TRUE(pawnCacheEmpty());
    // The shorter game that follows needs no second clearing.
    runSilently("position startpos moves d2d4");
    // Three moves were played before and one now, a drop that normally raises the flag; after
    // "ucinewgame" with no search in between it must stay down.
    EXPECT_FALSE(newGameFlag.load());
    // After a search it does.
    runUntilTheSearchEnds({"go movetime 50"});
    runSilently("position startpos moves d2d4 d7d5 c2c4");
    runUntilTheSearchEnds({"go movetime 50"});
    runSilently("position startpos moves e2e4");
    // The same drop from three moves to one, but now a search has run since the clearing, so the
    // tables hold entries of the old game.
    EXPECT_TRUE(newGameFlag.load());
    // During a search the running threads keep the table: the flag is raised.
    runUntilTheSearchEnds({"go movetime 50"});
    newGameFlag.store(false);
    const std::string during = captureOutput([] {
        std::string line = "go infinite";
        processUciLine(line.data());
        while (loadShared(getMainSearchState()->searchStatus) != STATUS_RUNNING) std::this_thread::yield();
        // Sent only after the main thread reports that it is running; right after "go" the command
        // might arrive before the search has begun and test the wrong case.
        line = "ucinewgame";
        processUciLine(line.data());
        EXPECT_TRUE(newGameFlag.load());
        EXPECT_FALSE(isTableEmpty(sharedHashTable));
        line = "stop";
        processUciLine(line.data());
        // Waits while output is still captured, so that the bestmove released by "stop" is part of
        // the text checked below.
        waitForSearchThreads();
    });
    EXPECT_TRUE(hasBestmove(during));
    newGameFlag.store(false);
    resetPgnGame(&uciGame);
    initializeModuleXboard();
}

// A "Hash" size beyond memory keeps the table in use and says so; none or less is the floor.
TEST(UciOptions, HashSizesBeyondMemoryKeepTheTable) {
    runSilently("setoption name Hash value 16");
    // Sets a size above the floor first: 16 MB gives exponent 20, so keeping the table (20) can be
    // told apart from falling back to the floor (19).
    ASSERT_EQ(sharedHashTable.exponent, 20);
    std::ofstream(logFileName, std::ios::trunc).close();
    runSilently("setoption name Hash value 2147483647");
    EXPECT_EQ(sharedHashTable.exponent, 20);
    EXPECT_NE(readFile(logFileName).find("could not be allocated, the previous table stays"), std::string::npos)
        << readFile(logFileName);
    // A negative size is not treated as beyond memory: it shrinks the table to the floor instead
    // of leaving it alone.
    runSilently("setoption name Hash value -1");
    EXPECT_EQ(sharedHashTable.exponent, 19);
}

}  // namespace
