#include "frontend/testsuite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "board/fen.h"
#include "board/io.h"
#include "board/search_state.h"
#include "tests/support.h"

namespace {

std::string readLog() {
    std::ifstream file(logFileName);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(Testsuite, ElapsedTimeFieldsAreEachModuloSixty) {
    const struct {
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
    reportSearchLine(11, 5000, "1... Qh4#", 29999, 12, BLACK);
    const std::string log = readLog();
    EXPECT_NE(log.find("7: 01:02:05 1. e4 e5 2. Nf3 (1.50) 1,234,567\n"), std::string::npos) << log;
    EXPECT_NE(log.find("11: 00:00:05 1... Qh4# (-#1) 12\n"), std::string::npos) << log;
}

TEST(Testsuite, MateProblemDepth) {
    const struct {
        const char* tag;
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

TEST(Testsuite, GameResultTable) {
    const struct {
        const char* fen;
        int clock;       // replaces the FEN's half-move clock when not -1
        int repeats[2];  // hash history slots that repeat the root, -1 for none
        const char* result;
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

}  // namespace
