/*
 * Tests the suite runner on two levels. Formatters, mate tags, solution lists, game results and
 * self tests are called directly with tables of cases, while whole runs of the program work on PGN
 * files in temporary directories. For the runs, a small pattern matcher recognises the lines,
 * parseSuiteOutput groups them by game, and the tests compare the groups with what suiteFixture
 * should give. The expectations depend on the order of the games in that fixture, so a change
 * there has to be carried through the run tests.
 */
#include "frontend/testsuite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/io.h"
#include "board/search_state.h"
#include "search/coordination.h"
#include "tests/frontend/pgn_test_support.h"
#include "tests/support.h"

namespace {

TEST(Testsuite, ElapsedTimeFieldsAreEachModuloSixty) {
    const struct {
        // Milliseconds, with fractions of a second dropped. The last case is 1,099,511,627 whole
        // seconds: 47 are left over, then 18,325,193 minutes leave 53, and 305,419 hours leave 19.
        // Hours wrap at sixty as well, so 61 hours show as 01.
        std::int64_t elapsed;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},
        {999, "00:00:00"},
        {(3600 + 2 * 60 + 5) * 1000, "01:02:05"},
        {61 * 3600 * 1000, "01:00:00"},
        {(59 * 3600 + 59 * 60 + 59) * std::int64_t{1000} + 999, "59:59:59"},
        {std::int64_t{1} << 40, "19:53:47"},
    };
    for (const auto& c : cases) {
        char buffer[32];
        formatElapsedTime(c.elapsed, buffer);
        EXPECT_STREQ(buffer, c.text) << c.elapsed;
    }
}

TEST(Testsuite, ValuesFromWhitesView) {
    const struct {
        // The value is seen from the given colour and the text from White, so the sign turns for
        // BLACK, while zero stays without a sign. The mate rows fit (30000 - |value| + 1) / 2:
        // 29995 gives 3, 29996 gives 2 and 29501 gives 250. The value 29500 is still written as an
        // ordinary score.
        int value;
        Color color;
        const char* text;
    } cases[] = {
        {150, WHITE, "1.50"},   {-150, WHITE, "-1.50"},    {150, BLACK, "-1.50"},      {0, BLACK, "0.00"},
        {0, WHITE, "0.00"},     {29500, WHITE, "295.00"},  {-29500, WHITE, "-295.00"}, {29995, WHITE, "#3"},
        {-29996, WHITE, "-#2"}, {29995, BLACK, "-#3"},     {-29996, BLACK, "#2"},      {29999, WHITE, "#1"},
        {-29998, WHITE, "-#1"}, {20001, BLACK, "-200.00"}, {29501, WHITE, "#250"},
    };
    for (const auto& c : cases) {
        char buffer[32];
        formatSearchValue(c.value, c.color, buffer);
        EXPECT_STREQ(buffer, c.text) << c.value << " " << c.color;
    }
}

TEST(Testsuite, ProgressLineFormat) {
    reportSearchLine(7, (3600 + 2 * 60 + 5) * 1000, "1. e4 e5 2. Nf3", 150, 1234567, WHITE);
    // A mate for the searching side becomes negative here, because Black is the one who mates and
    // the log is written from White's view.
    reportSearchLine(11, 5000, "1... Qh4#", 29999, 12, BLACK);
    const std::string log = readLogFile();
    EXPECT_NE(log.find("7: 01:02:05 1. e4 e5 2. Nf3 (1.50) 1,234,567\n"), std::string::npos) << log;
    EXPECT_NE(log.find("11: 00:00:05 1... Qh4# (-#1) 12\n"), std::string::npos) << log;
}

// The totals of a finished search: "knps" only after more than a second of processor time.
TEST(Testsuite, FinishedSearchTotals) {
    // The node count comes from the global total and not from the search record, which is zeroed
    // below.
    const std::uint64_t nodes = getTotalNodeCount();
    const struct {
        std::int64_t milliseconds;
        bool knps;
    } cases[] = {{0, false}, {1000, false}, {1001, true}, {250000, true}};
    for (const auto& c : cases) {
        // The log is emptied before each case, because the whole file is compared afterwards.
        std::ofstream(logFileName, std::ios::trunc).close();
        SearchState state;
        std::memset(static_cast<void*>(&state), 0, sizeof state);
        state.startTimeProcess = 5000;
        // Both times carry an offset of 5000, so a duration taken from the finish time alone would
        // fail. The cases 1000 and 1001 stand on either side of the limit for the second line.
        state.finishTimeProcess = 5000 + c.milliseconds;
        handleConsoleSearchEvent(EVENT_SEARCH_FINISHED, &state);
        std::string expected = std::to_string(nodes) + " nodes in " + std::to_string(c.milliseconds) + " msec\n";
        // Nodes per millisecond are the same number as thousands of nodes per second, so one
        // integer division is enough.
        if (c.knps) expected += std::to_string(nodes / static_cast<std::uint64_t>(c.milliseconds)) + " knps\n";
        EXPECT_EQ(readLogFile(), expected) << c.milliseconds;
    }
}

TEST(Testsuite, MateProblemDepth) {
    const struct {
        const char* tag;
        // Without "[#" the answer is -1. With it, the digits must follow at once, so "[#]" and "[#
        // 3]" give 0, and a number too large for 32 bits stops at INT32_MAX instead of wrapping.
        int depth;
    } cases[] = {
        {"[#2] study", 2},
        {"Composer [#13]", 13},
        {"[#]", 0},
        {"[# 3]", 0},
        {"#3", -1},
        {"", -1},
        {"[3]", -1},
        {"[#99999999999999999999]", INT32_MAX},
        {"[#2147483647]", INT32_MAX},
        {"[#2147483648]", INT32_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(getMateProblemDepth(c.tag), c.depth) << c.tag;
}

// A chain of variations longer than the job's list gives its first moves, in chain order. The
// reader keeps fewer variations than that, so the chain is built here.
TEST(Testsuite, SolutionsAreTheFirstMovesOfTheChain) {
    const struct {
        int variations;
        // The game's own first move takes one place, so n variations give n + 1 solutions until
        // the list is full at MAX_MOVES.
        int solutions;
    } cases[] = {{0, 1}, {1, 2}, {MAX_MOVES - 1, MAX_MOVES}, {MAX_MOVES, MAX_MOVES}, {MAX_MOVES + 40, MAX_MOVES}};
    for (const auto& c : cases) {
        PgnGame* game = parseGameText("[White \"x\"]\n[Black \"y\"]\n\n1. Nf3 *\n");
        ASSERT_NE(game->firstMove, nullptr);
        // Variation i plays a pawn from a2 to a square that tells its place in the chain.
        PgnMove* last = game->firstMove;
        for (int i = 0; i < c.variations; ++i) {
            auto* node = static_cast<PgnMove*>(std::calloc(1, sizeof(PgnMove)));
            ASSERT_NE(node, nullptr);
            *node = {A2, i % 64, 0, game->firstMove->position, nullptr, nullptr, nullptr, nullptr, nullptr};
            // New nodes go to the end of the chain, so the order of the chain is the order of i.
            last->alternative = node;
            last = node;
        }
        MoveList solutions;
        setTestSolutions(game, &solutions);
        ASSERT_EQ(solutions.numberOfMoves, c.solutions) << c.variations;
        EXPECT_EQ(solutions.moves[0], getPackedMove(G1, F3, 0));
        for (int i = 1; i < solutions.numberOfMoves; ++i) {
            // Entry 0 is the main move, which shifts the variations by one: entry i holds
            // variation i - 1.
            ASSERT_EQ(solutions.moves[i], getPackedMove(A2, (i - 1) % 64, 0)) << c.variations << " " << i;
        }
        freePgnGame(game);
    }
}

TEST(Testsuite, GameResultTable) {
    const struct {
        const char* fen;
        // A clock of 300 is larger than the number of history slots before the root, so the search
        // for repetitions has to stop at slot 0 and not follow the clock further back.
        int clock;       // replaces the FEN's half-move clock when not -1
        // The cases place the root at slot 100: 96 lies 4 plies back and 92 lies 8 back, within a
        // clock of 8 but beyond one of 6. A draw takes two earlier occurrences, as a single one
        // leaves the game open.
        int repeats[2];  // hash history slots that repeat the root, -1 for none
        const char* result;
        // Where two reasons apply, the first one tested is reported: with a clock of 300 and two
        // repetitions the text is that of the repetition, not of the 50 move rule. A single extra
        // knight does not count as insufficient material.
        const char* reason;
    } cases[] = {
        {startPositionFen, -1, {-1, -1}, "*", ""},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 8 40", -1, {96, 92}, "1/2-1/2", "Draw by repetion"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 8 40", -1, {96, -1}, "*", ""},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 8 40", -1, {95, 93}, "*", ""},  // odd plies back: the other side moved
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 3 40", -1, {96, 94}, "*", ""},  // the clock rules the repetitions out
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 6 40", -1, {96, 92}, "*", ""},  // [92] lies beyond the clock
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 99 90", -1, {-1, -1}, "*", ""},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 100 90", -1, {-1, -1}, "1/2-1/2", "Draw by 50 move rule"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 90", 300, {-1, -1}, "1/2-1/2", "Draw by 50 move rule"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 90", 300, {0, 2}, "1/2-1/2", "Draw by repetion"},
        {"8/8/4k3/8/8/4K3/8/8 b - - 0 1", -1, {-1, -1}, "1/2-1/2", "Insufficient material"},
        {"8/8/4k3/8/8/4K3/8/7N b - - 0 1", -1, {-1, -1}, "*", ""},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", -1, {-1, -1}, "1/2-1/2", "Stalemate"},
        {"6k1/8/8/8/8/8/5PPP/r5K1 w - - 0 1", -1, {-1, -1}, "0-1", "Black mates"},
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", -1, {-1, -1}, "1-0", "White mates"},
    };
    for (const auto& c : cases) {
        SearchState state;
        std::memset(static_cast<void*>(&state), 0, sizeof state);
        ASSERT_EQ(setStartPositionFromFen(&state, c.fen), 0) << c.fen;
        if (c.clock >= 0) state.position.halfMoveClock = c.clock;
        for (const int slot : c.repeats) {
            // The slots take the root's own hash, so they can be filled only after the position
            // has been set up.
            if (slot >= 0) state.hashHistory[slot] = state.position.hashValue;
        }
        GameResult result;
        getGameResult(&result, &state);
        EXPECT_STREQ(result.result, c.result) << c.fen << " " << c.repeats[0];
        EXPECT_STREQ(result.reason, c.reason) << c.fen << " " << c.repeats[0];
    }
}

TEST(Testsuite, PositionSelfTestsPlayTheirSequences) {
    const struct {
        // Each self test leaves its final position in the global positionSelfTestState, so the
        // comparison has to follow the call before the next test runs.
        int (*test)();
        const char* fen;
    } cases[] = {
        {testPositionCapturesAndPromotions, "rR1Qkbnr/p4ppp/8/8/8/8/PPP4P/RNB1KBNq b Qkq - 0 10"},
        {testPositionKingsideCastling, "rnbq1rk1/pppp1ppp/5n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 w - - 6 5"},
        {testPositionQueensideCastling, "2kr1bnr/pppqpppp/2n5/3p1b2/3P1B2/2N5/PPPQPPPP/2KR1BNR w - - 10 6"},
        {testPositionUnmakeMove, startPositionFen},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.test(), 0) << c.fen;
        Position expected;
        clearPosition(&expected);
        ASSERT_EQ(readFen(c.fen, &expected), 0) << c.fen;
        // The expected position is built afresh from the FEN, while the tested one was reached by
        // playing moves. Hash, material signature and balance agree only if the updates made along
        // the way match a full computation.
        initializePosition(&expected);
        const Position& got = positionSelfTestState.position;
        EXPECT_EQ(std::memcmp(got.board, expected.board, sizeof got.board), 0) << c.fen;
        EXPECT_EQ(got.activeColor, expected.activeColor) << c.fen;
        EXPECT_EQ(got.castlingRights, expected.castlingRights) << c.fen;
        EXPECT_EQ(got.hashValue, expected.hashValue) << c.fen;
        EXPECT_EQ(got.materialSignature, expected.materialSignature) << c.fen;
        EXPECT_EQ(got.balance, expected.balance) << c.fen;
    }
    EXPECT_EQ(testModulePosition(), 0);
}

// ---- Suites run by the program ------------------------------------------------------------

std::string suiteGame(const std::string& white, const std::string& fen, const std::string& moves) {
    std::string text = "[Event \"Suite fixture\"]\n[White \"" + white + "\"]\n[Black \"Fixture\"]\n";
    // Without a FEN both set-up tags are left out, and the game begins from the normal start
    // position.
    if (!fen.empty()) text += "[SetUp \"1\"]\n[FEN \"" + fen + "\"]\n";
    // An empty move text gives a game of tags alone, closed by the blank line that separates it
    // from the next one.
    return moves.empty() ? text + "\n" : text + "\n" + moves + "\n\n";
}

// Seven games, referred to by place in the run tests: the first two carry mate tags, and the fifth
// has no moves and a king already mated. The sixth lists all twenty legal first moves, so any move
// the search chooses counts as a solution.
const std::string suiteFixture =
    suiteGame("[#1] knight", "6k1/8/8/8/6n1/8/6PP/6RK b - - 0 31", "31... Nf2# 0-1") +
    suiteGame("[#2] one key of two", "8/KRR5/8/8/4p3/8/8/5k2 w - - 0 1", "1. Rc2 1-0") +
    suiteGame("Fork", "2q3k1/5ppp/8/3N4/8/8/5PPP/6K1 w - - 0 23", "23. Ne7+ 1-0") +
    suiteGame("Promotion", "8/3q1P2/6k1/8/8/8/6PP/K7 w - - 0 40", "40. f8=N+ 1-0") +
    suiteGame("No moves", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "") +
    suiteGame("Start", "",
              "1. e4 (1. d4) (1. c4) (1. Nf3) (1. Nc3) (1. Na3) (1. Nh3) (1. a3) (1. a4) (1. b3) (1. b4) (1. c3) "
              "(1. d3) (1. e3) (1. f3) (1. f4) (1. g3) (1. g4) (1. h3) (1. h4) *") +
    suiteGame("Black fork", "r4rk1/5ppp/8/8/8/2n5/5PPP/2Q2RK1 b - - 0 17", "17... Ne2+ 0-1");

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // A leading newline gives an empty first entry, while the newline at the end adds none.
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// A small pattern matcher for the runner's lines (std::regex trips g++ 12's warnings under the
// sanitizers): "%d" one or more digits, "%n" digits grouped by "," in threes, "%v" a value text
// ("1.50", "-0.25", "#3", "-#2"), "%b" a board row, "%*" any text; everything else literally.
bool matchesFrom(const char* text, const char* pattern);

// Matches a run of digits and then the rest of the pattern. Grouped numbers take the whole first
// run, at most three digits, and then call themselves for each group after a comma, so 1,234,567
// fits and 1234 does not.
bool matchDigits(const char* text, const char* rest, bool grouped) {
    std::size_t length = 0;
    while (text[length] >= '0' && text[length] <= '9') ++length;
    if (length == 0) return false;
    if (grouped) {
        if (length > 3) return false;
        // Either the number ends here or another group of three follows.
        if (matchesFrom(text + length, rest)) return true;
        const char* group = text + length;
        // The tests run from left to right and stop at the first mismatch, so the end of the text
        // is never passed. A group followed by a fourth digit is refused.
        return group[0] == ',' && group[1] >= '0' && group[1] <= '9' && group[2] >= '0' && group[2] <= '9' &&
               group[3] >= '0' && group[3] <= '9' && !(group[4] >= '0' && group[4] <= '9') &&
               matchDigits(group + 1, rest, true);
    }
    // The longest run is tried first and then given back one digit at a time, so a pattern that
    // goes on with a literal digit can still match.
    for (std::size_t used = length; used > 0; --used) {
        if (matchesFrom(text + used, rest)) return true;
    }
    return false;
}

// The match covers the whole text: the end of the pattern fits only the end of the text. Each code
// hands the remaining pattern on, so a later mismatch makes an earlier code try another length.
bool matchesFrom(const char* text, const char* pattern) {
    if (*pattern == '\0') return *text == '\0';
    if (pattern[0] == '%') {
        const char kind = pattern[1];
        const char* rest = pattern + 2;
        switch (kind) {
            case 'd': return matchDigits(text, rest, false);
            case 'n': return matchDigits(text, rest, true);
            case 'b':
                for (int i = 0; i < 8; ++i) {
                    // The end of the text is tested first because strchr also finds the
                    // terminating zero, which would let a row that is too short pass and the
                    // reading run on beyond it.
                    if (text[i] == '\0' || std::strchr("*PNBRQKpnbrqk", text[i]) == nullptr) return false;
                }
                return matchesFrom(text + 8, rest);
            case 'v': {
                // A value reaches up to the next closing parenthesis, or to the end of the text
                // when there is none.
                const std::string value = std::string(text).substr(0, std::strcspn(text, ")"));
                const std::size_t dot = value.find('.');
                // The point and two digits make three characters: "1.50" has 4 characters with the
                // point at 1, which leaves 3, while "1.5" leaves 2 and is refused. Mate texts have
                // no point and pass this step.
                const bool twoDecimals = dot == std::string::npos || value.size() - dot == 3;
                for (const char* form : {"%d.%d", "-%d.%d", "#%d", "-#%d"}) {
                    if (twoDecimals && matchesFrom(value.c_str(), form)) return matchesFrom(text + value.size(), rest);
                }
                return false;
            }
            case '*':
                for (const char* at = text;; ++at) {
                    // The rest is tried before the end is tested, so the code may also stand for
                    // no text at all, even at the end of a line.
                    if (matchesFrom(at, rest)) return true;
                    if (*at == '\0') return false;
                }
            // An unknown letter after the percent sign falls through to the literal comparison
            // below.
            default: break;
        }
    }
    // The pattern has a character left here, so the end of the text fails the comparison and
    // nothing behind it is read.
    return *text == *pattern && matchesFrom(text + 1, pattern + 1);
}

bool matches(const std::string& text, const char* pattern) { return matchesFrom(text.c_str(), pattern); }

TEST(Testsuite, PatternMatcher) {
    const struct {
        const char* text;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"12 nodes in 3 msec", "%d nodes in %d msec", true},
        {"x nodes in 3 msec", "%d nodes in %d msec", false},
        {"1,234,567", "%n", true},
        {"1234", "%n", false},
        {"1,23", "%n", false},
        {"12,345", "%n", true},
        {"(1.50)", "(%v)", true},
        {"(-#2)", "(%v)", true},
        {"(1.5)", "(%v)", false},
        {"(#)", "(%v)", false},
        {"**q***k*", "%b", true},
        {"**q***k", "%b", false},
        {"a b c", "a%*c", true},
        {"a b", "a%*c", false},
    };
    // The other tests trust this matcher, so the cases that must not match weigh as much as those
    // that must.
    for (const auto& c : cases) EXPECT_EQ(matches(c.text, c.pattern), c.matches) << c.text << " " << c.pattern;
}

struct SuiteGameOutput {
    std::string header;
    std::vector<std::string> board, progress, totals;
};

// Splits the runner's output into its games; every line must be one of the runner's forms.
std::vector<SuiteGameOutput> parseSuiteOutput(const std::vector<std::string>& lines, std::size_t* end) {
    std::vector<SuiteGameOutput> games;
    // The first two lines, a blank one and the one that names the file, come before the games.
    std::size_t i = 2;
    // A game opens with a blank line and a header. The blank line before the summary is followed
    // by no header, so the loop ends there and its index goes back through end.
    while (i + 1 < lines.size() && lines[i].empty() && matches(lines[i + 1], "%d (%d): %*-%*")) {
        SuiteGameOutput game;
        game.header = lines[i + 1];
        i += 2;
        // Eight rows and the line with the side to move give the nine board lines that the tests
        // count.
        while (i < lines.size() &&
               (matches(lines[i], "%b") || lines[i] == "White to move" || lines[i] == "Black to move")) {
            game.board.push_back(lines[i++]);
        }
        while (i < lines.size() && matches(lines[i], "%d: %d:%d:%d %* (%v) %n")) game.progress.push_back(lines[i++]);
        while (i < lines.size() && (matches(lines[i], "%d nodes in %d msec") || matches(lines[i], "%d knps"))) {
            game.totals.push_back(lines[i++]);
        }
        games.push_back(game);
    }
    *end = i;
    return games;
}

ProgramRun runSuite(const std::string& arguments) {
    const std::string directory = makeTemporaryDirectory();
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the program starts.
    std::ofstream(directory + "/suite.pgn") << suiteFixture;
    return runProgramIn(directory, arguments);
}

TEST(Testsuite, ConsoleOutputOfASuite) {
    const ProgramRun run = runSuite("-t suite.pgn");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> lines = splitLines(run.output);
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "Processing file 'suite.pgn' [7 game(s)]");
    std::size_t end = 0;
    const std::vector<SuiteGameOutput> games = parseSuiteOutput(lines, &end);
    ASSERT_EQ(games.size(), 7u) << run.output;
    const char* headers[] = {"1 (7): [#1] knight-Fixture", "2 (7): [#2] one key of two-Fixture",
                             "3 (7): Fork-Fixture",        "4 (7): Promotion-Fixture",
                             "5 (7): No moves-Fixture",    "6 (7): Start-Fixture",
                             "7 (7): Black fork-Fixture"};
    for (std::size_t k = 0; k < games.size(); ++k) {
        EXPECT_EQ(games[k].header, headers[k]);
        // A game without moves shows no board; every game is searched.
        EXPECT_EQ(games[k].board.size(), k == 4 ? 0u : 9u) << headers[k];
        ASSERT_FALSE(games[k].totals.empty()) << headers[k] << "\n" << run.output;
    }
    // "knps" follows the node count only after more than a second of processor time.
    for (const SuiteGameOutput& game : games) {
        long long nodes = 0, milliseconds = 0;
        ASSERT_EQ(std::sscanf(game.totals[0].c_str(), "%lld nodes in %lld msec", &nodes, &milliseconds), 2);
        // The number of lines is tied to the time the program itself printed, so the test holds on
        // fast and slow machines.
        ASSERT_EQ(game.totals.size(), milliseconds > 1000 ? 2u : 1u) << game.header;
        if (milliseconds > 1000) {
            EXPECT_EQ(game.totals[1], std::to_string(nodes / milliseconds) + " knps");
        }
    }
    EXPECT_EQ(games[0].board, (std::vector<std::string>{"******k*", "********", "********", "********", "******n*",
                                                        "********", "******PP", "******RK", "Black to move"}));
    ASSERT_FALSE(games[0].progress.empty());
    EXPECT_NE(games[0].progress.back().find(" 31... Nf2# (-#1) "), std::string::npos) << games[0].progress.back();
    // Both keys of the two-rook problem are found; the suite gives one, so it is not solved.
    ASSERT_EQ(games[1].progress.size(), 2u);
    EXPECT_NE(games[1].progress[0].find(" 1. Rc2 "), std::string::npos);
    EXPECT_NE(games[1].progress[1].find(" 1. Rb2 "), std::string::npos);
    EXPECT_NE(games[1].progress[1].find("(#2)"), std::string::npos);
    ASSERT_FALSE(games[2].progress.empty());
    // The pattern fixes all but the last digit of the time, so the last line of this game must
    // come within ten seconds.
    EXPECT_TRUE(matches(games[2].progress.back(), "%d: 00:00:0%d 23. Ne7+ %* (%d.%d) %n")) << games[2].progress.back();
    ASSERT_FALSE(games[3].progress.empty());
    EXPECT_NE(games[3].progress.back().find(" 40. f8=N+ "), std::string::npos) << games[3].progress.back();
    EXPECT_TRUE(games[4].progress.empty());
    ASSERT_FALSE(games[6].progress.empty());
    // Black to move: numbered from the root's move, valued from White's view.
    EXPECT_TRUE(matches(games[6].progress.back(), "%d: %d:%d:%d 17... Ne2+ %* (-%d.%d) %n"))
        << games[6].progress.back();
    // Four lines must remain: a blank one, the summary, the list and the closing message. A line
    // of an unknown form would have stopped parseSuiteOutput early and made this number larger.
    ASSERT_EQ(lines.size(), end + 4) << run.output;
    EXPECT_EQ(lines[end], "");
    EXPECT_TRUE(matches(lines[end + 1], "Testsuite 'suite.pgn': 5/7 solved, %n nodes")) << lines[end + 1];
    // Game 5 is listed because it has no moves and so no solution to find. Each number is followed
    // by a space, also the last.
    EXPECT_EQ(lines[end + 2], "Not solved: 2 5 ");
    EXPECT_EQ(lines[end + 3], "Main thread terminated.");
}

TEST(Testsuite, DebugFlagSearchesOnlyTheMateProblems) {
    const ProgramRun run = runSuite("-t suite.pgn -d");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> lines = splitLines(run.output);
    std::size_t end = 0;
    const std::vector<SuiteGameOutput> games = parseSuiteOutput(lines, &end);
    ASSERT_EQ(games.size(), 7u) << run.output;
    for (std::size_t k = 0; k < games.size(); ++k) {
        EXPECT_EQ(games[k].board.size(), k == 4 ? 0u : 9u) << k;
        // Only games 1 and 2 have a mate tag. The others still show their boards but are not
        // searched, so they have no totals.
        EXPECT_EQ(games[k].totals.empty(), k >= 2) << k;
    }
    ASSERT_EQ(lines.size(), end + 4) << run.output;
    EXPECT_EQ(lines[end + 1].substr(0, 32), "Testsuite 'suite.pgn': 1/7 solve");
    // Games left out of the search are missing from this list, although they stay in the total of
    // seven.
    EXPECT_EQ(lines[end + 2], "Not solved: 2 ");
}

TEST(Testsuite, SuitesWithoutGamesOrFile) {
    const std::string directory = makeTemporaryDirectory();
    std::ofstream(directory + "/empty.pgn") << "";
    // An existing file without games is a normal run with a summary of zeros, while a missing file
    // ends with status 255 and prints nothing.
    const ProgramRun empty = runProgramIn(directory, "-t empty.pgn");
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.output,
              "\nProcessing file 'empty.pgn' [0 game(s)]\n\nTestsuite 'empty.pgn': 0/0 solved, 0 nodes\nNot solved: "
              "\nMain thread terminated.\n");
    const ProgramRun missing = runProgramIn(directory, "-t missing.pgn");
    EXPECT_EQ(missing.status, 255);
    EXPECT_EQ(missing.output, "");
    // The missing suite ends the program before the book is begun, so even a book file that exists
    // brings no output.
    const ProgramRun missingWithBook = runProgramIn(directory, "-t missing.pgn -b empty.pgn");
    EXPECT_EQ(missingWithBook.status, 255);
    EXPECT_EQ(missingWithBook.output, "");
}

TEST(Testsuite, RefusedSetUpIsSkippedAndCounted) {
    const std::string directory = makeTemporaryDirectory();
    std::ofstream(directory + "/suite.pgn")
        << suiteGame("Refused", "8/8/8/8/8/8/8/8 w - - 0 1", "") +
               suiteGame("[#1] knight", "6k1/8/8/8/6n1/8/6PP/6RK b - - 0 31", "31... Nf2# 0-1");
    const ProgramRun run = runProgramIn(directory, "-t suite.pgn");
    EXPECT_EQ(run.status, 0);
    // The empty board is refused by the set-up, so game 1 shows no header. It is neither solved
    // nor listed as unsolved, yet it counts in the total of two.
    EXPECT_EQ(run.output.find("\n1 (2): "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\n2 (2): [#1] knight-Fixture\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\nTestsuite 'suite.pgn': 1/2 solved, "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\nNot solved: \n"), std::string::npos) << run.output;
}

// A mate problem without moves gives no solutions: solved exactly when no mate is found.
TEST(Testsuite, MateProblemsWithoutMoves) {
    const std::string directory = makeTemporaryDirectory();
    std::ofstream(directory + "/suite.pgn") << suiteGame("[#2] no mate", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "") +
                                                   suiteGame("[#1] a mate", "6k1/8/8/8/6n1/8/6PP/6RK b - - 0 1", "");
    const ProgramRun run = runProgramIn(directory, "-t suite.pgn");
    EXPECT_EQ(run.status, 0);
    // In the first game no mate in two exists, so finding none matches the empty solution list. In
    // the second Nf2 mates at once, and a mate found without a listed solution leaves game 2
    // unsolved.
    EXPECT_NE(run.output.find("\nTestsuite 'suite.pgn': 1/2 solved, "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\nNot solved: 2 \n"), std::string::npos) << run.output;
}

// The names stand in the order in which the modules report, and Test has to stay last because the
// suite's own output comes before its line.
const char* const moduleNames[] = {"Io",  "Tools",          "Coordination", "Bitboard",   "Position",
                                   "Fen", "Movegeneration", "Hash",         "Matesearch", "Search",
                                   "Pgn", "Evaluation",     "Xboard",       "Tablebase",  "Test"};

TEST(Testsuite, ModuleTestRoad) {
    const ProgramRun run = runProgramIn(makeModuleTestDirectory(), "-m");
    ASSERT_EQ(run.status, 0) << run.output;
    // The position moves along behind each line found, so a module reported out of order is not
    // found.
    std::size_t at = 0;
    for (const char* module : moduleNames) {
        const std::string line = std::string("Module ") + module + " tested successfully.\n";
        const std::size_t found = run.output.find(line, at);
        ASSERT_NE(found, std::string::npos) << module << "\n" << run.output;
        if (std::string(module) == "Test") {
            // The suite's summary stands just before the last module line.
            EXPECT_TRUE(matches(run.output.substr(at, found - at),
                                "%*\nTestsuite 'moduletest.pgn': 7/7 solved, %n nodes\nNot solved: \n"))
                << run.output.substr(at);
        } else {
            // No text may stand between two module lines, so each one begins exactly where the
            // line before it ended.
            EXPECT_EQ(found, at) << module;
        }
        at = found + line.size();
    }
    EXPECT_EQ(run.output.substr(at), "\nModuletest finished successfully.\nMain thread terminated.\n");
}

TEST(Testsuite, ModuleTestFailsWithoutItsSuite) {
    const ProgramRun run = runProgram("-m");
    EXPECT_EQ(run.status, 255);
    // All modules up to Tablebase pass before the suite file is needed. The failure message then
    // takes the place of the Test line, and the normal closing message is absent.
    EXPECT_NE(run.output.find("Module Tablebase tested successfully.\n\n##### Moduletest failed! #####\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Module Test tested"), std::string::npos);
    EXPECT_EQ(run.output.find("Main thread terminated."), std::string::npos);
}

TEST(Testsuite, ModuleTestThenBook) {
    const std::string directory = makeModuleTestDirectory();
    std::ofstream(directory + "/games.pgn") << "[White \"a\"]\n[Black \"b\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0\n";
    // The book option comes first on the command line, yet the module test has to finish before
    // the book is begun.
    const ProgramRun run = runProgramIn(directory, "-b games.pgn -m");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::size_t finished = run.output.find("\nModuletest finished successfully.\n");
    const std::size_t book =
        run.output.find("\nProcessing book file 'games.pgn' [1 game(s)]\nProcessing book game #1.\n");
    ASSERT_NE(finished, std::string::npos);
    ASSERT_NE(book, std::string::npos);
    EXPECT_LT(finished, book);
    EXPECT_EQ(run.output.substr(run.output.size() - 24), "Main thread terminated.\n");
    // Opening at the end of the file makes tellg return its size in bytes.
    std::ifstream moves(directory + "/book.bkm", std::ios::binary | std::ios::ate);
    EXPECT_EQ(moves.tellg(), 32);
}

// The return value 0 means success for these self tests, as it does for testModulePosition above.
TEST(Testsuite, PgnSelfTestsRun) {
    // Game 1 of the module suite is read from the working directory when it is there.
    EXPECT_EQ(testPgnRoundTrip(), 0);
    EXPECT_EQ(testPgnSanWriter(), 0);
    EXPECT_EQ(testPgnPositions(), 0);
    EXPECT_EQ(testModulePgn(), 0);
}

}  // namespace
