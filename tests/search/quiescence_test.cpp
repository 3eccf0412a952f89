#include <gtest/gtest.h>

#include "board/movegen.h"
#include "search/quiescence.h"
#include "tests/search/node_fixture.h"

namespace {

TEST(Quiescence, StandPatAtOrAboveBetaReturnsWithoutAMove) {
    // White could win a queen, but the static value already holds beta.
    NodeFixture node("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
    const int standPat = node.evaluate();
    PrincipalVariation line;
    EXPECT_EQ(searchQuiescence(node.state.get(), standPat - 10, standPat, 1, 0, false, &line), standPat);
    EXPECT_EQ(node->nodeCount, 1u);
    EXPECT_EQ(node->plyRecords[1].staticValueValid, 1);
    EXPECT_EQ(node->plyRecords[1].staticValue, standPat);
}

TEST(Quiescence, InCheckThereIsNoStandPat) {
    struct Case {
        const char* fen;
        int ply;
        int expected;  // 0: the value of the best evasion, below alpha
    } cases[] = {
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 1, 1 - MATE_VALUE},  // back-rank mate
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 7, 7 - MATE_VALUE},  // by ply
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 3, 0},                  // stalemate out of check is not mate
        {"4k3/8/8/8/8/8/3q4/R3K3 w - - 0 1", 1, 0},                // Kxd2 is the only evasion
    };
    for (const Case& c : cases) {
        NodeFixture node(c.fen, c.ply);
        PrincipalVariation line;
        const bool inCheck = node->plyRecords[c.ply - 1].moveGivesCheck != 0;
        const int value = searchQuiescence(node.state.get(), 20000, 20001, c.ply, 0, false, &line);
        if (c.expected != 0) {
            EXPECT_TRUE(inCheck) << c.fen;
            EXPECT_EQ(value, c.expected) << c.fen;
        } else if (inCheck) {
            // The evasion's value comes back although it is far below alpha.
            EXPECT_LT(value, 20000) << c.fen;
            EXPECT_GT(value, -MATE_SCORE_LIMIT) << c.fen;
        } else {
            // Stand pat, not a mate score.
            EXPECT_EQ(value, node.evaluate()) << c.fen;
        }
    }
}

TEST(Quiescence, QuietChecksAtTheFirstLevelOnly) {
    // Rd8 is a quiet mate: found at depth 0, not at depth -2, where only captures are tried.
    const char* fen = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
    NodeFixture first(fen);
    PrincipalVariation line;
    first->callback = ignoreSearchEvent;
    EXPECT_EQ(searchQuiescence(first.state.get(), -MATE_VALUE, MATE_VALUE, 1, 0, true, &line), MATE_VALUE - 2);
    ASSERT_EQ(line.length, 1);
    EXPECT_EQ(line.moves[0], getPackedMove(D1, D8, 0));
    NodeFixture deeper(fen);
    const int standPat = deeper.evaluate();
    EXPECT_EQ(searchQuiescence(deeper.state.get(), -MATE_VALUE, MATE_VALUE, 1, -2, true, &line), standPat);
    EXPECT_EQ(deeper->nodeCount, 1u);
}

TEST(Quiescence, DeltaPruning) {
    // White is a queen and a rook behind, without a check; Nxc5 wins a rook back, which cannot
    // reach alpha 0.
    const char* fen = "q6k/8/8/2r5/4N3/8/8/4K3 w - - 0 1";
    const Move capture = getPackedMove(E4, C5, 0);
    NodeFixture pruned(fen);
    EvaluationRecord record{};
    const int standPat = pruned.evaluate(&record);
    const int optimistic = standPat + 50 + record.kingSafetyMargin[WHITE] + pieceValue[BLACK_ROOK];
    ASSERT_LT(optimistic, 0);
    PrincipalVariation line;
    EXPECT_EQ(searchQuiescence(pruned.state.get(), 0, 1, 1, 0, false, &line), optimistic);
    EXPECT_EQ(pruned->nodeCount, 1u);

    // At a principal-variation node the capture is searched: Black stands pat after it.
    NodeFixture searched(fen);
    makeMove(searched.state.get(), capture);
    const int replyStandPat = searched.evaluate();
    unmakeMove(searched.state.get());
    EXPECT_EQ(searchQuiescence(searched.state.get(), 0, 1, 1, 0, true, &line), -replyStandPat);
    EXPECT_EQ(searched->nodeCount, 2u);
}

TEST(Quiescence, DeltaPruningExemptions) {
    // White is far below alpha in each case: only the exempt moves are searched (a child node
    // is counted).
    struct Case {
        const char* fen;
        bool searched;
    } cases[] = {
        {"k7/q7/8/8/8/1r6/P7/4K3 w - - 0 1", false},   // axb3 wins only a rook
        {"k7/q7/8/8/8/1q6/P7/4K3 w - - 0 1", true},    // axb3 wins a queen
        {"k7/q1P5/8/8/8/8/8/4K3 w - - 0 1", true},     // c8=Q
        {"k7/q7/8/8/8/1r6/P7/3RK3 w - - 0 1", true},   // the quiet check Rd8
        {"kq6/8/1r6/2P5/8/8/8/4K3 w - - 0 1", false},  // cxb6 lands on the sixth rank
        {"kq6/r7/1P6/8/8/8/8/4K3 w - - 0 1", true},    // bxa7 lands on the seventh
    };
    for (const Case& c : cases) {
        NodeFixture node(c.fen);
        PrincipalVariation line;
        searchQuiescence(node.state.get(), 5000, 5001, 1, 0, false, &line);
        EXPECT_EQ(node->nodeCount > 1, c.searched) << c.fen;
        // The same node at a principal-variation node searches every capture.
        NodeFixture open(c.fen);
        searchQuiescence(open.state.get(), 5000, 5001, 1, 0, true, &line);
        EXPECT_GT(open->nodeCount, 1u) << c.fen;
    }
}

TEST(Quiescence, DrawRulesComeFirst) {
    struct Case {
        const char* fen;
        bool draw;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/QQQ1K3 w - - 100 80", false},
        {"4k3/8/8/8/8/8/8/QQQ1K3 w - - 101 80", true},
        {"4k3/8/8/8/8/8/4Q3/4K3 b - - 101 80", true},  // even in check
    };
    for (const Case& c : cases) {
        NodeFixture node(c.fen);
        node->drawValue[WHITE] = 17, node->drawValue[BLACK] = -17;
        PrincipalVariation line;
        const int value = searchQuiescence(node.state.get(), -MATE_VALUE, MATE_VALUE, 1, 0, true, &line);
        const int drawValue = node->drawValue[node->position.activeColor];
        EXPECT_EQ(value == drawValue, c.draw) << c.fen << " " << value;
    }
}

TEST(Quiescence, CachedEvaluationLivesForOneNode) {
    NodeFixture node("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
    const int value = node.evaluate();
    node->plyRecords[3].staticValueValid = 0;
    EXPECT_EQ(getCachedEvaluation(node.state.get(), 3), value);
    EXPECT_EQ(node->plyRecords[3].staticValueValid, 1);
    // A valid entry is returned as it stands, without evaluating again.
    node->plyRecords[3].staticValue = value + 1234;
    EXPECT_EQ(getCachedEvaluation(node.state.get(), 3), value + 1234);
}

// The one mate-distance rule of both searches: the window shrinks to the values still reachable
// from the ply, the lower edge only out of check, and a closed window gives the node its value.
TEST(Quiescence, MateDistancePruningNarrowsOrClosesTheWindow) {
    struct Case {
        int ply;
        bool inCheck;
        int alpha, beta;
        bool closes;
        int alphaAfter, betaAfter, value;
    };
    const Case cases[] = {
        {3, false, -100, 100, false, -100, 100, 0},
        {3, false, -MATE_VALUE, 100, false, 3 - MATE_VALUE, 100, 0},
        {3, true, -MATE_VALUE, 100, false, -MATE_VALUE, 100, 0},
        {3, false, -MATE_VALUE, 2 - MATE_VALUE, true, 3 - MATE_VALUE, 2 - MATE_VALUE, 3 - MATE_VALUE},
        {5, false, 0, MATE_VALUE, false, 0, MATE_VALUE - 4, 0},
        {5, true, MATE_VALUE - 4, MATE_VALUE, true, MATE_VALUE - 4, MATE_VALUE - 4, MATE_VALUE - 4},
        {5, false, MATE_VALUE - 3, MATE_VALUE, true, MATE_VALUE - 3, MATE_VALUE - 4, MATE_VALUE - 4},
    };
    for (const Case& c : cases) {
        int alpha = c.alpha, beta = c.beta, value = 0;
        EXPECT_EQ(pruneMateDistance(c.ply, c.inCheck, &alpha, &beta, &value), c.closes) << c.ply << " " << c.alpha;
        EXPECT_EQ(alpha, c.alphaAfter) << c.ply << " " << c.alpha;
        EXPECT_EQ(beta, c.betaAfter) << c.ply << " " << c.alpha;
        EXPECT_EQ(value, c.value) << c.ply << " " << c.alpha;
    }
}

}  // namespace
