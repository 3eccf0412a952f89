#include "evaluation/positional.h"

#include <gtest/gtest.h>

#include "tests/evaluation/evaluation_positions.h"
#include "tests/evaluation/term_trace_support.h"

namespace {

TestCaches& getCaches() {
    static TestCaches caches;
    return caches;
}

struct Traced {
    EvaluationRecord record;
    TermTrace terms;
    int value;
};

Traced traceFen(const char* fen) {
    const Position position = getPositionOfFen(fen);
    Traced traced;
    traced.terms = getCaches().trace(position, &traced.record);
    traced.value = getCaches().evaluate(position);
    return traced;
}

::testing::AssertionResult isPair(PackedValue value, int opening, int endgame) {
    if (getOpeningValue(value) == opening && getEndgameValue(value) == endgame) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << getOpeningValue(value) << ", " << getEndgameValue(value)
                                         << ") instead of (" << opening << ", " << endgame << ")";
}

TEST(PositionalTerms, UnstoppablePasserScale) {
    const int expected[8] = {0, 0, 0, 81, 241, 481, 800, 0};
    for (int rank = 0; rank < 8; ++rank) EXPECT_EQ(getUnstoppablePasserValue(rank), expected[rank]) << rank;
}

// A passer the lone king cannot catch, by rank: no king-distance or path term, so the values are
// f / 256 (f = 118 against a bare king) of the reference values e = 10 ... 260 and 20 w = 0 ... 400.
TEST(PositionalTerms, PasserReferenceValues) {
    const struct {
        const char* fen;
        int opening, endgame, unstoppable;
    } cases[] = {
        {"7k/8/8/8/8/8/P7/7K w - - 0 1", 0, 118 * 10 / 256, 0},
        {"7k/8/8/8/8/P7/8/7K w - - 0 1", 0, 118 * 20 / 256, 0},
        {"7k/8/8/8/P7/8/8/7K w - - 0 1", 118 * 40 / 256, 118 * 50 / 256, 81},
        {"7k/8/8/P7/8/8/8/7K w - - 0 1", 118 * 120 / 256, 118 * 100 / 256, 241},
        {"7k/8/P7/8/8/8/8/7K w - - 0 1", 118 * 240 / 256, 118 * 170 / 256, 481},
        {"7k/P7/8/8/8/8/8/7K w - - 0 1", 118 * 400 / 256, 118 * 260 / 256, 800},
    };
    for (const auto& c : cases) {
        const Traced traced = traceFen(c.fen);
        EXPECT_TRUE(isPair(traced.terms.getWhiteValue(TERM_PASSED_PAWNS), c.opening, c.endgame)) << c.fen;
        EXPECT_TRUE(isPair(traced.terms.getWhiteValue(TERM_UNSTOPPABLE_PASSER), 0, c.unstoppable)) << c.fen;
        // The margin of the defender holds both halves of the bonus, not the unstoppable part.
        EXPECT_GE(traced.record.kingSafetyMargin[BLACK], std::max(c.opening, c.endgame)) << c.fen;
    }
}

TEST(PositionalTerms, PassedPawns) {
    const struct {
        const char* fen;
        int opening, endgame, unstoppable;
    } cases[] = {
        // Outside the square: (110, 78) plus the unstoppable bonus; the own king's place is no term.
        {"8/8/4P3/8/8/8/8/k6K w - - 0 1", 110, 78, 481},
        {"8/8/4P3/8/8/8/8/k1K5 w - - 0 1", 110, 78, 481},
        // Black to move gains a tempo: a1 is still outside the square of e5 counted from e4.
        {"8/8/8/4P3/8/8/8/k6K b - - 0 1", 55, 46, 241},
        // Black king e8 inside the square: e = 170 + 6 x 12 x 1 - 4 x 12 x 6 + 6 x 12 (the path is
        // contested, not covered) + 12 (no own piece on it) = 38.
        {"4k3/8/4P3/8/8/8/8/7K w - - 0 1", 110, 17, 0},
        // Ranks 2 and 3 give no opening value and no king term, wherever the kings stand.
        {"4k3/8/8/8/8/8/4P3/K7 w - - 0 1", 0, 4, 0},
        {"4k3/8/8/8/8/8/4P3/7K w - - 0 1", 0, 4, 0},
        {"4k3/8/8/8/8/4P3/8/K7 w - - 0 1", 0, 9, 0},
        {"4k3/8/8/8/8/4P3/4K3/8 w - - 0 1", 0, 9, 0},
        // A rook-file passer on rank 3: e = 20, a quarter more against a lone knight (f = 115), a
        // quarter less against a rook (f = 112), unchanged against a bishop (f = 115).
        {"4k2n/8/8/8/8/P7/8/4K3 w - - 0 1", 0, 115 * 25 / 256, 0},
        {"4k2r/8/8/8/8/P7/8/4K3 w - - 0 1", 0, 112 * 15 / 256, 0},
        {"4k2b/8/8/8/8/P7/8/4K3 w - - 0 1", 0, 115 * 20 / 256, 0},
        // Support (a = 1 on rank 3): a pawn beside adds 20 a, a defending pawn 12 a; the d-pawns
        // are passers of their own.
        {"4k3/8/8/8/8/3PP3/8/K7 w - - 0 1", 0, 2 * (118 * (20 + 20) / 256), 0},
        {"4k3/8/8/8/8/4P3/3P4/K7 w - - 0 1", 0, 118 * (20 + 12) / 256 + 118 * 10 / 256, 0},
    };
    for (const auto& c : cases) {
        const Traced traced = traceFen(c.fen);
        EXPECT_TRUE(isPair(traced.terms.getWhiteValue(TERM_PASSED_PAWNS), c.opening, c.endgame)) << c.fen;
        EXPECT_TRUE(isPair(traced.terms.getWhiteValue(TERM_UNSTOPPABLE_PASSER), 0, c.unstoppable)) << c.fen;
    }
    // The table calls king e8 against e6 a draw, so the whole evaluation is 0 there.
    EXPECT_EQ(traceFen("4k3/8/4P3/8/8/8/8/7K w - - 0 1").value, 0);
    EXPECT_GE(traceFen("8/8/4P3/8/8/8/8/k6K w - - 0 1").record.kingSafetyMargin[BLACK], 110);
}

TEST(PositionalTerms, MatingDrive) {
    const struct {
        const char* fen;
        int value;
    } cases[] = {
        // 15 x drive(h8) 9 - 5 x distance 7 + 35.
        {"7k/8/8/8/8/8/8/3QK3 w - - 0 1", 135},
        {"7k/8/8/8/8/8/8/R3K3 w - - 0 1", 135},
        // Bishop and knight: the corners of the bishop's colour count.
        {"k7/8/8/8/8/8/8/4KBN1 w - - 0 1", 360},
        {"7k/8/8/8/8/8/8/4KBN1 w - - 0 1", 45},
        {"k7/8/8/8/8/8/8/2B1K1N1 w - - 0 1", 45},
        {"7k/8/8/8/8/8/8/2B1K1N1 w - - 0 1", 360},
        // Black drives the white king: negative, white-relative.
        {"3qk3/8/8/8/8/8/8/7K w - - 0 1", -135},
        // Equal strength or a pawn on the board: no drive.
        {"r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0},
        {"7k/8/8/8/8/8/P7/3QK3 w - - 0 1", 0},
    };
    for (const auto& c : cases) {
        const Traced traced = traceFen(c.fen);
        EXPECT_TRUE(isPair(traced.terms.getWhiteValue(TERM_MATING_DRIVE), c.value, c.value)) << c.fen;
    }
}

TEST(PositionalTerms, BlockedPawnsInvasionAndSpace) {
    // A white pawn blocked by a knight: (3, 10) against white.
    EXPECT_TRUE(isPair(traceFen("4k3/8/8/4n3/4P3/8/8/4K3 w - - 0 1").terms.getWhiteValue(TERM_BLOCKED_PAWNS), -3, -10));
    // Two pawns blocking each other cancel.
    EXPECT_TRUE(isPair(traceFen("4k3/8/4p3/4P3/8/8/8/4K3 w - - 0 1").terms.getWhiteValue(TERM_BLOCKED_PAWNS), 0, 0));

    // All sixteen white men in the upper half weigh nothing; the black king in the lower half is
    // one man of weight 2.
    const Traced invaded = traceFen("8/8/RNBQKBNR/PPPPPPPP/8/8/8/k7 w - - 0 1");
    EXPECT_TRUE(isPair(invaded.terms.values[TERM_INVASION][WHITE], 0, 0));
    EXPECT_TRUE(isPair(invaded.terms.getWhiteValue(TERM_INVASION), -2, 0));

    // Space needs a minor piece on the board.
    const char* withoutMinors = "4k3/8/8/8/3PP3/8/8/R3K3 w - - 0 1";
    const char* withKnight = "4k3/8/8/8/3PP3/8/8/R3K1N1 w - - 0 1";
    EXPECT_TRUE(isPair(traceFen(withoutMinors).terms.getWhiteValue(TERM_SPACE), 0, 0));
    // White: c2..f4 less the pawns, d2 d3 e2 e3 behind them twice; black: c5..f7 less d5 e5 f5 c5
    // attacked by the pawns: 22 - 8, by 1 x 1 / 4.
    EXPECT_TRUE(isPair(traceFen(withKnight).terms.getWhiteValue(TERM_SPACE), (10 + 4 - 8) / 4, 0));
}

}  // namespace
