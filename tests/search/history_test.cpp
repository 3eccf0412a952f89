/*
 * Pins down which slot a move gets in the history tables, then how those tables are halved and
 * reset through the pointers a SearchState holds.
 */
#include <gtest/gtest.h>

#include <vector>

#include "board/fen.h"
#include "search/history.h"
#include "tests/board/reference_moves.h"
#include "tests/support.h"

namespace {

TEST(History, IndexOfAMove) {
    BoardState* state = makeTestState(startPositionFen);
    // 20437 is 4 * 4096 for the knight, plus 64 * 63 for the top bucket (63 = 7 + 8 * 7), plus 21
    // for F3.
    EXPECT_EQ(getHistoryIndex(getPackedMove(G1, F3, 0), &state->position), 20437);
    EXPECT_EQ(getHistoryIndex(getPackedMove(E2, E4, 0), &state->position), 20480 + 64 * 63 + E4);
    BoardState* bare = makeTestState("4k3/8/8/8/8/8/4P3/4K3 b - - 0 1");
    EXPECT_EQ(getHistoryIndex(getPackedMove(E8, D7, 0), &bare->position), 24576 + D7);
    BoardState* many = makeTestState("rnbqkbnr/rnbq1bnr/8/8/8/8/8/4K3 w - - 0 1");
    // Nine black pieces besides the pawns still fall in the top bucket.
    EXPECT_EQ(getHistoryIndex(getPackedMove(E1, E2, 0), &many->position), 64 * (0 + 8 * 7) + E2);
}

TEST(History, ResetsAndHalvings) {
    std::vector<std::uint16_t> values(HISTORY_SIZE, 7), tried(HISTORY_SIZE, 9), success(HISTORY_SIZE, 9);
    SearchState state{};
    // The state points into the vectors, so they must not be resized while it is in use.
    state.historyValue = values.data();
    state.historyTried = tried.data();
    state.historySuccess = success.data();
    values[0] = 16385, values[1] = 1, values[2] = 0;
    tried[0] = 16384, tried[1] = 1, success[HISTORY_SIZE - 1] = 3;
    halveHistoryValues(&state);
    // Halving rounds up: 16385 gives 8193, and a 1 stays 1 instead of dropping to 0.
    EXPECT_EQ(values[0], 8193);
    EXPECT_EQ(values[1], 1);
    EXPECT_EQ(values[2], 0);
    EXPECT_EQ(tried[0], 16384);
    halveHistoryCounters(&state);
    EXPECT_EQ(tried[0], 8192);
    EXPECT_EQ(tried[1], 1);
    EXPECT_EQ(success[HISTORY_SIZE - 1], 2);
    // Halved once, from 7 to 4: the counter pass leaves the values alone.
    EXPECT_EQ(values[3], 4);
    clearHistoryValues(&state);
    resetHistoryCounters(&state);
    for (int i = 0; i < HISTORY_SIZE; ++i) {
        ASSERT_EQ(values[i], 0);
        ASSERT_EQ(tried[i], 1);
        ASSERT_EQ(success[i], 1);
    }
}

}  // namespace
