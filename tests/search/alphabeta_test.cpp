#include <gtest/gtest.h>

#include <algorithm>

#include "board/movegen.h"
#include "search/alphabeta.h"
#include "search/hash.h"
#include "search/history.h"
#include "search/quiescence.h"
#include "search/search.h"
#include "search/tablebase.h"
#include "tests/search/node_fixture.h"
#include "tests/search/tablebase_access_fake.h"

namespace {

constexpr const char* middlegame = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8";

int search(NodeFixture& node, int alpha, int beta, int depth, bool pvNode, PrincipalVariation* line = nullptr,
           Move excludedMove = NO_MOVE) {
    PrincipalVariation local;
    return searchNode(node.state.get(), alpha, beta, node->ply, depth, pvNode, false, line ? line : &local,
                      excludedMove);
}

TEST(AlphaBeta, NoDepthLeftIsTheQuiescenceSearch) {
    const char* fens[] = {middlegame, "4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1",
                          "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"};
    const struct {
        int alpha, beta;
        bool pvNode;
    } windows[] = {{-MATE_VALUE, MATE_VALUE, true}, {-50, -49, false}, {100, 101, false}, {-20, 300, true}};
    for (const char* fen : fens) {
        for (const auto& window : windows) {
            for (const int depth : {1, 0, -3}) {
                NodeFixture node(fen), reference(fen);
                node->callback = reference->callback = ignoreSearchEvent;
                PrincipalVariation nodeLine, referenceLine;
                const int value = search(node, window.alpha, window.beta, depth, window.pvNode, &nodeLine);
                const int expected = searchQuiescence(reference.state.get(), window.alpha, window.beta, 1, 0,
                                                      window.pvNode, &referenceLine);
                EXPECT_EQ(value, expected) << fen << " depth " << depth;
                EXPECT_EQ(node->nodeCount, reference->nodeCount) << fen;
                EXPECT_EQ(nodeLine.length, referenceLine.length) << fen;
                EXPECT_EQ(node.table->entriesUsed.load(), 0u) << fen;
            }
        }
    }
}

TEST(AlphaBeta, FiftyMoveRuleAndRepetition) {
    // White is a queen up, so only a draw by rule returns the draw value.
    struct Case {
        const char* fen;
        int back;  // plies back to an equal key in the history, 0 for none
        bool draw;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/Q3K3 w - - 100 70", 0, false}, {"4k3/8/8/8/8/8/8/Q3K3 w - - 101 70", 0, true},
        {"4k3/8/8/8/8/8/8/Q3K3 w - - 4 70", 4, true},    {"4k3/8/8/8/8/8/8/Q3K3 w - - 3 70", 4, false},
        {"4k3/8/8/8/8/8/8/Q3K3 w - - 6 70", 6, true},    {"4k3/8/8/8/8/8/8/Q3K3 w - - 5 70", 6, false},
        {"4k3/8/8/8/8/8/8/Q3K3 w - - 99 70", 98, true},  {"4k3/8/8/8/8/8/8/Q3K3 w - - 50 70", 2, false},
    };
    for (const Case& c : cases) {
        for (const int ply : {1, 3}) {
            NodeFixture node(c.fen, ply);
            node->drawValue[WHITE] = 17, node->drawValue[BLACK] = -17;
            if (c.back != 0) node->hashHistory[ply + HASH_HISTORY_ROOT - c.back] = node->position.hashValue;
            // A draw ends the node at once; otherwise it searches (its children may still be
            // drawn, at clock 101).
            const int value = search(node, -MATE_VALUE, MATE_VALUE, 4, true);
            EXPECT_EQ(node->nodeCount == 1, c.draw) << c.fen << " back " << c.back;
            if (c.draw) {
                EXPECT_EQ(value, 17);
            }
        }
    }
}

TEST(AlphaBeta, StopRules) {
    struct Case {
        int iteration;
        bool terminate, bestMoveKnown;
        int status;
        bool stops;
    } cases[] = {
        {2, true, false, STATUS_RUNNING, false},  // no best root move yet: goes on
        {2, true, true, STATUS_RUNNING, true},    // the request becomes a stop
        {1, true, true, STATUS_RUNNING, true},    // iteration 1 too, once it has a best move
        {1, true, false, STATUS_RUNNING, false},       {1, false, false, STATUS_STOP_REQUESTED, false},
        {1, false, true, STATUS_STOP_REQUESTED, true}, {2, false, false, STATUS_STOP_REQUESTED, true},
    };
    for (const Case& c : cases) {
        NodeFixture node(middlegame);
        node->iteration = c.iteration;
        node->terminateRequest = c.terminate ? 1 : 0;
        node->bestMove = c.bestMoveKnown ? getPackedMove(E2, E4, 0) : NO_MOVE;
        node->searchStatus = c.status;
        const int value = search(node, -MATE_VALUE, MATE_VALUE, 4, true);
        if (c.stops) {
            EXPECT_EQ(value, 0);
            EXPECT_EQ(node->nodeCount, 1u);
            EXPECT_EQ(node->searchStatus, STATUS_STOP_REQUESTED);
        } else {
            EXPECT_GT(node->nodeCount, 1u);
        }
        // Nothing from a stopped search is stored.
        if (node->searchStatus != STATUS_RUNNING) {
            EXPECT_EQ(node.table->entriesUsed.load(), 0u);
        }
    }
}

TEST(AlphaBeta, TableCutoffs) {
    // Depth 8 needs an entry of four plies or more: depth byte 7.
    struct Case {
        int flag, value, depthByte, alpha, beta;
        bool pvNode;
        bool cutoff;
        int expected;
    } cases[] = {
        {HASH_EXACT, 123, 7, 0, 1, false, true, 123},
        {HASH_EXACT, 123, 6, 0, 1, false, false, 0},                    // too shallow
        {HASH_EXACT, 123, 9, -MATE_VALUE, MATE_VALUE, true, false, 0},  // never on the principal variation
        {HASH_LOWER_BOUND, 300, 7, 0, 1, false, true, 300},
        {HASH_LOWER_BOUND, 29990, 7, 0, 1, false, true, 1},  // a mate bound gives beta
        {HASH_LOWER_BOUND, -50, 7, 0, 1, false, false, 0},
        {HASH_UPPER_BOUND, -300, 7, 0, 1, false, true, -300},
        {HASH_UPPER_BOUND, -29990, 7, 0, 1, false, true, 0},  // a mate bound gives alpha
        {HASH_UPPER_BOUND, 50, 7, 0, 1, false, false, 0},
        {HASH_LOWER_BOUND, 29990, 9, -MATE_VALUE, MATE_VALUE, true, false, 0},
    };
    for (const Case& c : cases) {
        NodeFixture node(middlegame);
        // The entry's date is old: the probe brings it up to date.
        node.table->date.store(5);
        const std::uint64_t key = node->position.hashValue;
        storeHashEntry(getHashBucket(node.table, key) + 2, key,
                       packHashData(c.value, c.depthByte, getPackedMove(E1, G1, 0), 3, c.flag));
        const int value = search(node, c.alpha, c.beta, 8, c.pvNode);
        if (c.cutoff) {
            EXPECT_EQ(value, c.expected) << c.flag << " " << c.value;
            EXPECT_EQ(node->nodeCount, 1u);
        } else {
            EXPECT_GT(node->nodeCount, 1u) << c.flag << " " << c.value;
        }
        // The probe rewrote the slot with the table's date, keeping the rest; a search that went
        // on may have replaced it by its own result, with the same date.
        const HashEntry slot = loadHashEntry(getHashBucket(node.table, key) + 2);
        EXPECT_TRUE(isMatchingHashEntry(slot, key));
        EXPECT_EQ(getHashEntryDate(&slot), 5);
        if (c.cutoff) {
            EXPECT_EQ(getHashEntryValue(&slot), c.value);
            EXPECT_EQ(getHashEntryDepth(&slot), c.depthByte);
            EXPECT_EQ(getHashEntryFlag(&slot), c.flag);
        }
    }
}

TEST(AlphaBeta, TableMoveAtThePlyLimit) {
    // At ply 64 the node returns its static value after the probe; a shallow entry still gives
    // its move as the one-move line, unless the move does not fit the position.
    struct Case {
        Move move;
        int length;
    } cases[] = {{getPackedMove(A2, A3, 0), 1}, {getPackedMove(E1, C1, 0), 0}, {getPackedMove(A3, A4, 0), 0}};
    for (const Case& c : cases) {
        NodeFixture node(middlegame, 64);
        node->callback = ignoreSearchEvent;
        const std::uint64_t key = node->position.hashValue;
        setHashEntry(node.table, key, 55, 3, c.move, HASH_EXACT);
        const HashEntry before = loadHashEntry(getHashBucket(node.table, key));
        PrincipalVariation line;
        EXPECT_EQ(search(node, -MATE_VALUE, MATE_VALUE, 20, false, &line), node.evaluate());
        ASSERT_EQ(line.length, c.length);
        if (c.length == 1) {
            EXPECT_EQ(line.moves[0], c.move);
        }
        // Nothing is stored there.
        const HashEntry after = loadHashEntry(getHashBucket(node.table, key));
        EXPECT_EQ(after.key, before.key);
        EXPECT_EQ(after.data, before.data);
    }
}

TEST(AlphaBeta, FinalStore) {
    NodeFixture node(middlegame);
    const std::uint64_t key = node->position.hashValue;
    // A deeper entry of the same key whose bound does not end the node stays as it is; the
    // result goes to the stalest slot, one left from two searches ago.
    node.table->date.store(2);
    setHashEntry(node.table, key, -5000, 40, getPackedMove(E1, G1, 0), HASH_LOWER_BOUND);
    // Alpha far above the static value: no null move, no razoring; the move loop runs.
    const int value = search(node, 500, 501, 8, false);
    int slot = 0, matches = 0;
    HashEntry copy;
    bool deepKept = false, newStored = false;
    while (getNextHashEntry(node.table, key, &slot, &copy) != nullptr) {
        ++matches;
        if (getHashEntryDepth(&copy) == 40) deepKept = getHashEntryValue(&copy) == -5000;
        if (getHashEntryDepth(&copy) == 8 / 2 + 3) {
            newStored = true;
            EXPECT_EQ(getHashEntryValue(&copy), value);
            EXPECT_EQ(getHashEntryFlag(&copy), value <= 500 ? HASH_UPPER_BOUND : HASH_LOWER_BOUND);
        }
    }
    EXPECT_EQ(matches, 2);
    EXPECT_TRUE(deepKept);
    EXPECT_TRUE(newStored);
}

TEST(AlphaBeta, MateScoresAreStoredRelativeToTheNode) {
    // Rd8 mates at ply 2: 29998 from the node at ply 1, stored as 29999 (mate in one from there).
    NodeFixture node("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    EXPECT_EQ(search(node, -MATE_VALUE, MATE_VALUE, 4, true), MATE_VALUE - 2);
    HashEntry copy;
    ASSERT_NE(getHashEntry(node.table, node->position.hashValue, &copy), nullptr);
    EXPECT_EQ(getHashEntryValue(&copy), MATE_VALUE - 1);
    EXPECT_EQ(getHashEntryMove(&copy), getPackedMove(D1, D8, 0));
    EXPECT_EQ(getHashEntryFlag(&copy), HASH_EXACT);
}

TEST(AlphaBeta, MateAndStalemate) {
    struct Case {
        const char* fen;
        int ply;
        int expected;
    } cases[] = {
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 3, 3 - MATE_VALUE},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 3, -17},  // stalemate: Black's draw value
    };
    for (const Case& c : cases) {
        NodeFixture node(c.fen, c.ply);
        node->drawValue[WHITE] = 17, node->drawValue[BLACK] = -17;
        EXPECT_EQ(search(node, -MATE_VALUE, MATE_VALUE, 6, true), c.expected) << c.fen;
    }
}

TEST(AlphaBeta, KingAndPawnDrawsByTheTable) {
    // White K d5, P d4 against K d7: a draw with White to move, a loss for Black to move; bare
    // kings are left to the ordinary evaluation. The test needs ply 2 and depth 8.
    struct Case {
        const char* fen;
        int ply, depth;
        bool tableDraw;
    } cases[] = {
        {"8/3k4/8/3K4/3P4/8/8/8 w - - 0 1", 2, 8, true},  {"8/3k4/8/3K4/3P4/8/8/8 w - - 0 1", 1, 8, false},
        {"8/3k4/8/3K4/3P4/8/8/8 w - - 0 1", 2, 6, false}, {"8/3k4/8/3K4/3P4/8/8/8 b - - 0 1", 2, 8, false},
        {"k7/8/8/8/8/8/P7/K7 b - - 0 1", 2, 8, true},     {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 2, 8, false},
    };
    for (const Case& c : cases) {
        NodeFixture node(c.fen, c.ply);
        const int value = search(node, -MATE_VALUE, MATE_VALUE, c.depth, true);
        if (c.tableDraw) {
            EXPECT_EQ(value, 0) << c.fen;
            EXPECT_EQ(node->nodeCount, 1u) << c.fen;
        } else {
            EXPECT_GT(node->nodeCount, 1u) << c.fen;
        }
    }
}

TEST(AlphaBeta, TablebaseProbe) {
    // A scripted table: White to move mates in one in king and rook against king.
    FakeTablebaseScope scope;
    FakeTablebaseMaterial material{{0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, 1};
    fakeTablebase.materials.push_back(material);
    const char* fen = "7k/8/8/8/8/8/8/KR6 w - - 0 1";
    const TablebaseIndex index = getFakeIndex(A1, H8, TB_NO_EN_PASSANT, 0);
    const std::uint8_t available = tablebasesAvailable.load();
    tablebasesAvailable.store(1);
    struct Case {
        int ply, depth;
        bool pvNode;
        Move excludedMove;
        int probed;    // the layer's answer
        bool used;     // the node returns it
        int expected;  // then
    } cases[] = {
        {2, 4, true, NO_MOVE, getTbMatingValue(1), true, MATE_VALUE - 1 - 2},
        {5, 4, true, NO_MOVE, getTbMatedValue(2), true, VALUE_MATED + 4 + 5},
        {3, 4, true, NO_MOVE, 0, true, 17},  // a draw: White's draw value
        {1, 4, true, NO_MOVE, getTbMatingValue(1), false, 0},
        {2, 10, false, NO_MOVE, getTbMatingValue(1), false, 0},
        {2, 12, false, NO_MOVE, getTbMatingValue(1), true, MATE_VALUE - 1 - 2},
        {2, 12, false, NULL_MOVE, getTbMatingValue(1), false, 0},
        {2, 4, true, NO_MOVE, TB_NO_VALUE, false, 0},
    };
    for (const Case& c : cases) {
        fakeTablebase.values = {{1, WHITE, index, c.probed}};
        NodeFixture node(fen, c.ply);
        node->drawValue[WHITE] = 17, node->drawValue[BLACK] = -17;
        const int value = search(node, -MATE_VALUE, MATE_VALUE, c.depth, c.pvNode, nullptr, c.excludedMove);
        EXPECT_EQ(node->tbHits, c.used ? 1u : 0u) << c.ply << " " << c.depth;
        if (c.used) {
            EXPECT_EQ(value, c.expected) << c.ply << " " << c.depth;
            EXPECT_EQ(node->nodeCount, 1u);
        }
    }
    // Six men are never looked up.
    fakeTablebase.calls.clear();
    NodeFixture crowded("7k/8/8/8/8/8/PPP5/KR6 w - - 0 1", 2);
    search(crowded, -MATE_VALUE, MATE_VALUE, 4, true);
    EXPECT_TRUE(fakeTablebase.calls.empty());
    tablebasesAvailable.store(available);
}

TEST(AlphaBeta, NullMoveDepths) {
    const struct {
        int depth;
        bool farAboveBeta;
        int expected;
    } cases[] = {{8, false, 2}, {8, true, 2},   {10, false, 2}, {12, false, 4},  {12, true, 4},  {14, false, 6},
                 {14, true, 4}, {16, false, 6}, {16, true, 4},  {24, false, 12}, {24, true, 10}, {4, false, -2}};
    for (const auto& c : cases) {
        EXPECT_EQ(getNullMoveDepth(c.depth, c.farAboveBeta), c.expected) << c.depth << " " << c.farAboveBeta;
    }
}

TEST(AlphaBeta, MobilityCount) {
    struct Case {
        const char* fen;
        Color color;
        int limit, expected;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", WHITE, 100, 10},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", WHITE, 6, 10},         // the sum so far, past the limit
        {"4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1", WHITE, 100, 0},     // the knight is pinned by the rook
        {"4r1k1/8/8/8/8/4N3/4N3/4K3 w - - 0 1", WHITE, 100, 14},  // two pieces on the line: no pin
        {"4r1k1/8/4p3/8/8/8/4N3/4K3 w - - 0 1", WHITE, 100, 6},   // an opposing piece between
        {"6k1/8/8/8/7b/8/5B2/4K3 w - - 0 1", WHITE, 100, 0},      // a diagonal pin
        {"6k1/8/8/8/7r/8/5B2/4K3 w - - 0 1", WHITE, 100, 8},      // a rook on the diagonal pins nothing
        {"4k3/8/8/8/8/P1P5/3P4/1N2K3 w - - 0 1", WHITE, 100, 0},  // own pieces are no targets
        {"4k3/8/8/8/3Q4/8/8/4K3 w - - 0 1", WHITE, 100, 27},      // a queen counts both lines
        {"4k3/8/8/8/3Q4/8/8/4K3 w - - 0 1", BLACK, 100, 0},       // kings and pawns do not count
        {"4k3/4q3/8/8/8/8/4R3/4K3 b - - 0 1", BLACK, 100, 0},     // a pinned piece counts nothing
    };
    for (const Case& c : cases) {
        NodeFixture node(c.fen);
        EXPECT_EQ(getMobilityCount(&node->position, c.color, c.limit), c.expected) << c.fen;
    }
}

TEST(AlphaBeta, LateMovePruningCandidates) {
    // Depth 12: from six moves on a record below 70 / 3 = 23 percent; depth 13 only by the
    // move-count limit (moveCountLimit[13] = 19).
    struct Case {
        int depth, moveCount, success, tried;
        bool candidate;
    } cases[] = {
        {12, 6, 22, 100, true},  {12, 6, 23, 100, false},  {12, 5, 1, 100, false},   {13, 6, 1, 100, false},
        {13, 19, 1, 100, false}, {13, 20, 100, 100, true}, {12, 20, 100, 100, true}, {2, 2, 1, 1, false},
        {2, 4, 1, 1, false},     {2, 5, 1, 1, true},       {4, 2, 20, 30, true},     {4, 2, 21, 30, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isLateMovePruningCandidate(c.depth, c.moveCount, c.success, c.tried), c.candidate)
            << c.depth << " " << c.moveCount << " " << c.success << "/" << c.tried;
    }
}

TEST(AlphaBeta, QuietCutoffUpdatesHistoryAndKillers) {
    // Depth 10 at a non-principal-variation node, alpha far above the static value so that no
    // null move is tried: Rd2 (the hash move) and Rd3 (killer 0) lead to positions the history
    // holds as repetitions, Rd8 (killer 1) mates. No child searches further.
    NodeFixture node("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 10 30");
    const Move rd2 = getPackedMove(D1, D2, 0), rd3 = getPackedMove(D1, D3, 0), rd8 = getPackedMove(D1, D8, 0);
    node->hashHistory[2 + HASH_HISTORY_ROOT - 4] = node.keyAfter(rd2);
    node->hashHistory[2 + HASH_HISTORY_ROOT - 6] = node.keyAfter(rd3);
    setHashEntry(node.table, node->position.hashValue, 0, 3, rd2, HASH_EXACT);
    node->plyRecords[1].killerMove[0] = rd3 | (WHITE_ROOK << 16);
    node->plyRecords[1].killerMove[1] = rd8 | (WHITE_ROOK << 16);
    const int index2 = getHistoryIndex(rd2, &node->position), index3 = getHistoryIndex(rd3, &node->position),
              index8 = getHistoryIndex(rd8, &node->position);
    node.historyValue[index2] = 5000;
    node.historyValue[index3] = 4000;

    EXPECT_EQ(search(node, 2000, 2001, 10, false), MATE_VALUE - 2);
    EXPECT_EQ(node->nodeCount, 4u);
    EXPECT_EQ(node.historyValue[index8], 640);
    EXPECT_EQ(node.historyValue[index2], 5000);                    // raised best: no malus
    EXPECT_EQ(node.historyValue[index3], 4000 - 4000 * 10 / 256);  // did not
    EXPECT_EQ(node.historyTried[index2], 2);
    EXPECT_EQ(node.historyTried[index3], 2);
    EXPECT_EQ(node.historyTried[index8], 2);
    EXPECT_EQ(node.historySuccess[index8], 2);
    EXPECT_EQ(node.historySuccess[index2], 1);
    EXPECT_EQ(std::count(node.historyTried.begin(), node.historyTried.end(), 2), 3);
    EXPECT_EQ(node->plyRecords[1].killerMove[0], rd8 | (WHITE_ROOK << 16));
    EXPECT_EQ(node->plyRecords[1].killerMove[1], rd3 | (WHITE_ROOK << 16));
}

TEST(AlphaBeta, ExactQuietBestMoveGetsBonusButNoCounters) {
    // The same node at a principal-variation node with an open window: Rd8 is best with an
    // exact value, so it gets the bonus and a killer slot, and no counter changes.
    NodeFixture node("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 10 30");
    const Move rd8 = getPackedMove(D1, D8, 0);
    const int index8 = getHistoryIndex(rd8, &node->position);
    EXPECT_EQ(search(node, -MATE_VALUE, MATE_VALUE, 2, true), MATE_VALUE - 2);
    EXPECT_EQ(node.historyValue[index8], HISTORY_MAX * 2 / 256);
    EXPECT_EQ(node->plyRecords[1].killerMove[0], rd8 | (WHITE_ROOK << 16));
    EXPECT_EQ(std::count(node.historyTried.begin(), node.historyTried.end(), 1), HISTORY_SIZE);
    EXPECT_EQ(std::count(node.historySuccess.begin(), node.historySuccess.end(), 1), HISTORY_SIZE);
}

TEST(AlphaBeta, PrincipalVariationLines) {
    PrincipalVariation child{}, line{};
    for (int i = 0; i < MAX_PLY_RECORDS; ++i) child.moves[i] = static_cast<std::uint16_t>(100 + i);
    child.length = 3;
    updatePrincipalVariation(&child, &line, getMove(E2, E4, 0, 77));
    EXPECT_EQ(line.length, 4);
    EXPECT_EQ(line.moves[0], getPackedMove(E2, E4, 0));
    EXPECT_EQ(line.moves[3], 102);
    child.length = MAX_PLY_RECORDS;
    updatePrincipalVariation(&child, &line, getPackedMove(D2, D4, 0));
    EXPECT_EQ(line.length, MAX_PLY_RECORDS);
    EXPECT_EQ(line.moves[MAX_PLY_RECORDS - 1], 100 + MAX_PLY_RECORDS - 2);

    // A searched line replays legally from the node.
    NodeFixture node(middlegame);
    node->callback = ignoreSearchEvent;
    PrincipalVariation pv;
    search(node, -MATE_VALUE, MATE_VALUE, 8, true, &pv);
    ASSERT_GE(pv.length, 1);
    SearchState replay = *node.state;
    for (int i = 0; i < pv.length; ++i) {
        ASSERT_TRUE(isLegalMove(&replay.position, pv.moves[i])) << i;
        makeMove(&replay, pv.moves[i]);
    }
}

TEST(AlphaBeta, NoRecaptureAfterANullMove) {
    // The record of the ply above still holds a capture on a1 from an earlier move at that ply.
    // After a null move that must not make Rxa1 or Kxa1 an extended recapture: the node searches
    // exactly as after a quiet move. After a real capture on a1 they are recaptures and extended.
    const char* fen = "4k3/8/8/8/8/8/1K6/n6R w - - 0 1";
    NodeFixture afterNull(fen, 2), afterQuiet(fen, 2), afterCapture(fen, 2);
    afterNull->plyRecords[1].currentMove = NULL_MOVE;
    afterNull->plyRecords[1].capturedPiece = WHITE_BISHOP;
    afterCapture->plyRecords[1].currentMove = getPackedMove(B3, A1, 0);
    afterCapture->plyRecords[1].capturedPiece = WHITE_BISHOP;
    const int nullValue = search(afterNull, -MATE_VALUE, MATE_VALUE, 4, true);
    const int quietValue = search(afterQuiet, -MATE_VALUE, MATE_VALUE, 4, true);
    search(afterCapture, -MATE_VALUE, MATE_VALUE, 4, true);
    EXPECT_EQ(nullValue, quietValue);
    EXPECT_EQ(afterNull->nodeCount, afterQuiet->nodeCount);
    EXPECT_GT(afterCapture->nodeCount, afterQuiet->nodeCount);
}

TEST(AlphaBeta, OnlyAPerpetualCheckSaves) {
    // A rook and a queen behind, White holds the draw by Qg6+ Kh8 Qh6+ Kg8 and so on; anything
    // else loses. The draw value, distinct from every evaluation here, comes back exactly.
    NodeFixture node("5rk1/8/7Q/8/8/8/q7/7K w - - 0 1");
    node->callback = ignoreSearchEvent;
    node->drawValue[WHITE] = 17, node->drawValue[BLACK] = -17;
    PrincipalVariation line;
    for (const int depth : {4, 8, 12}) {
        node->iteration = depth / 2;
        EXPECT_EQ(search(node, -MATE_VALUE, MATE_VALUE, depth, true, &line), 17) << depth;
        ASSERT_GE(line.length, 1);
        EXPECT_EQ(line.moves[0], getPackedMove(H6, G6, 0));
    }
}

}  // namespace
