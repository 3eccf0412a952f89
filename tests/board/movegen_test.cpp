/*
 * Feeds chosen positions to the move generator and compares the moves, their order, values and
 * stages with fixed answers. A test builds a board with makeTestState, initialises a MoveList over
 * its position, and drains the list through getNextMove until NO_MOVE. pickAll turns each move
 * into text as it comes out, so the expectations read as plain coordinates. A list has to be
 * initialised again before it serves another position or another kind of search. A move carries
 * its value as a signed 16-bit number beside the from, to and promotion bits, which is why some
 * checks look at the low 16 bits alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/io.h"
#include "board/movegen.h"
#include "board/text.h"
#include "tests/board/reference_moves.h"
#include "tests/support.h"

namespace {

// The longest text is a promotion such as b7-b8=Q: seven characters, so with the closing null the
// buffer of 8 is exactly full.
std::string moveText(Move move) {
    char text[8];
    getMoveText(move, text);
    return text;
}

// One picked move in comparable form. The stage is stored with the move because getCurrentStage
// reports only where the list stands at the moment of the call.
struct Picked {
    std::string text;
    int value;
    int stage;
};

// Every move the picker hands out, with its value and the stage that produced it.
std::vector<Picked> pickAll(MoveList* list) {
    std::vector<Picked> picked;
    for (Move move = getNextMove(list); move != NO_MOVE; move = getNextMove(list)) {
        // The stage must be read before the next getNextMove call, which may carry the list on to
        // a later stage.
        picked.push_back({moveText(move), getSignedMoveValue(move), getCurrentStage(list)});
    }
    return picked;
}

// Runs the main search's picker without a history table. The last argument becomes 1 when the side
// to move is in check, which selects the evasion stage, so a caller need not say whether its
// position is a check. The list dies with this call; the result holds copies only.
std::vector<Picked> pickMain(BoardState* state, Move hashMove = NO_MOVE) {
    MoveList list;
    initializeStandardMoveList(&list, &state->position, &state->plyRecords[state->ply], nullptr, hashMove,
                               isActiveKingSafe(&state->position) ? 0 : 1);
    return pickAll(&list);
}

// Gives the value of the first entry with this text. For a missing move it records a failure
// without stopping the test and returns 99999, which no 16-bit move value can equal, so the
// caller's own comparison fails as well.
int findValue(const std::vector<Picked>& picked, const std::string& text) {
    for (const Picked& p : picked) {
        if (p.text == text) return p.value;
    }
    ADD_FAILURE() << text << " not picked";
    return 99999;
}

// Each comparison adds 0 or 1. A result above 1 exposes a move handed out twice, which findValue
// would not notice.
int countOf(const std::vector<Picked>& picked, const std::string& text) {
    int count = 0;
    for (const Picked& p : picked) count += p.text == text;
    return count;
}

// Without a history table and a hash move all quiet moves share one value, so the order seen here
// is the order of generation: knights before pawns, h-file side before a-file side, double step
// before single step. This is also the tie-break that HistoryOrdersQuietMoves relies on.
TEST(MovePicker, StartPositionOrderWithClearedHistory) {
    BoardState* state = makeTestState(startPositionFen);
    MoveList list;
    initializeStandardMoveList(&list, &state->position, &state->plyRecords[0], nullptr, NO_MOVE, 0);
    const std::vector<Picked> picked = pickAll(&list);
    const char* expected[] = {"g1-h3", "g1-f3", "b1-c3", "b1-a3", "h2-h4", "h2-h3", "g2-g4", "g2-g3", "f2-f4", "f2-f3",
                              "e2-e4", "e2-e3", "d2-d4", "d2-d3", "c2-c4", "c2-c3", "b2-b4", "b2-b3", "a2-a4", "a2-a3"};
    // This has to be a fatal assertion, because the loop below indexes entries 0 to 19 without a
    // further check.
    ASSERT_EQ(picked.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(picked[i].text, expected[i]) << i;
        EXPECT_EQ(picked[i].value, -24000);
        EXPECT_EQ(picked[i].stage, STAGE_QUIET_MOVES);
    }
    // The capture stage recorded the seven pieces by descending square, then the king.
    ASSERT_EQ(list.numberOfPieceTargets, 8 + 8);
    EXPECT_EQ(list.pieceTargets[0].square, H1);
    EXPECT_EQ(list.pieceTargets[6].square, A1);
    EXPECT_EQ(list.pieceTargets[7].square, E1);
    EXPECT_EQ(list.pieceTargets[7].targets, getKingMoves(E1));
    // pickAll has already received NO_MOVE once. A finished list must keep answering NO_MOVE and
    // neither restart nor run on.
    EXPECT_EQ(getNextMove(&list), NO_MOVE);
    EXPECT_EQ(getNextMove(&list), NO_MOVE);
}

// A quiet move is worth its history entry minus 24000. The entry 900 gives -23100 and 500 gives
// -23500, both above the -24000 of untouched moves. g1-h3 comes third because it leads the
// generation order among the equal rest.
TEST(MovePicker, HistoryOrdersQuietMoves) {
    BoardState* state = makeTestState(startPositionFen);
    std::vector<std::uint16_t> history(HISTORY_SIZE, 0);
    // The index is computed from the move and the position together, so the board must be set up
    // before a history slot can be addressed.
    history[getHistoryIndex(getPackedMove(E2, E4, 0), &state->position)] = 900;
    history[getHistoryIndex(getPackedMove(B1, C3, 0), &state->position)] = 500;
    MoveList list;
    initializeStandardMoveList(&list, &state->position, &state->plyRecords[0], history.data(), NO_MOVE, 0);
    const std::vector<Picked> picked = pickAll(&list);
    EXPECT_EQ(picked[0].text, "e2-e4");
    EXPECT_EQ(picked[0].value, 900 - 24000);
    EXPECT_EQ(picked[1].text, "b1-c3");
    EXPECT_EQ(picked[2].text, "g1-h3");
}

// The capture values fit a victim's worth (pawn 6, rook 24, queen 30) less the attacker's rank
// (pawn 1, rook 4, king 6): e4-d5 is 30 - 1 = 29, king takes pawn is 6 - 6 = 0. En passant lands
// on an empty square and gets 0 - 1 = -1. A queen promotion is 4000 plus the victim, with no
// attacker subtracted. Promotions to rook, bishop and knight are -28000 plus 4, 3 or 2, so b7-a8=N
// is 24 - 27998 = -27974.
TEST(MovePicker, CaptureAndPromotionValues) {
    const struct {
        const char* fen;
        const char* move;
        int value;
    } cases[] = {
        {"4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", "e4-d5", 29},
        {"4k3/8/8/8/8/8/4p3/4K3 w - - 0 1", "e1-e2", 0},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5-d6", -1},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7-b8=Q", 4000},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7-b8=R", -27996},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7-b8=B", -27997},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7-b8=N", -27998},
        {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7-a8=Q", 4024},
        {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7-a8=N", 24 - 27998},
        {"4k3/8/8/8/8/8/1p6/4K3 b - - 0 1", "b2-b1=Q", 4000},
        {"4k3/8/8/3r4/8/8/8/3RK3 w - - 0 1", "d1-d5", 24 - 4},
    };
    for (const auto& c : cases) {
        BoardState* state = makeTestState(c.fen);
        EXPECT_EQ(findValue(pickMain(state), c.move), c.value) << c.fen << " " << c.move;
    }
}

TEST(MovePicker, LosingCapturesComeLastAndUnderPromotionsAfterQuietMoves) {
    // The queen takes a pawn defended by a pawn: deferred behind every quiet move.
    BoardState* state = makeTestState("4k3/2p5/3p4/8/8/8/3Q4/4K3 w - - 0 1");
    const std::vector<Picked> picked = pickMain(state);
    // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
    // picked.
    ASSERT_FALSE(picked.empty());
    EXPECT_EQ(picked.back().text, "d2-d6");
    EXPECT_EQ(picked.back().stage, STAGE_BAD_CAPTURES);
    // Rook takes rook needs no exchange test and comes first.
    BoardState* rooks = makeTestState("3rk3/8/8/8/8/8/8/3RK3 w - - 0 1");
    const std::vector<Picked> rookMoves = pickMain(rooks);
    EXPECT_EQ(rookMoves[0].text, "d1-d8");
    EXPECT_EQ(rookMoves[0].stage, STAGE_CAPTURES);
    BoardState* promotion = makeTestState("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    const std::vector<Picked> promotions = pickMain(promotion);
    EXPECT_EQ(promotions[0].text, "b7-b8=Q");
    const std::size_t n = promotions.size();
    // The three lesser promotions leave in descending value, -27996, -27997, -27998. All lie below
    // the -24000 of a quiet move without history, and they share the stage of the losing captures.
    EXPECT_EQ(promotions[n - 3].text, "b7-b8=R");
    EXPECT_EQ(promotions[n - 2].text, "b7-b8=B");
    EXPECT_EQ(promotions[n - 1].text, "b7-b8=N");
    EXPECT_EQ(promotions[n - 1].stage, STAGE_BAD_CAPTURES);
}

// The rows cover a quiet move, a promotion to a knight, a promotion to a queen, a capture and
// castling. These moves would come up again at different points of the picker, and each of those
// points has to leave out the hash move.
TEST(MovePicker, HashMoveFirstAndNeverAgain) {
    const struct {
        const char* fen;
        Move hash;
    } cases[] = {
        {startPositionFen, getMove(G1, F3, 0, 77)},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", getPackedMove(B7, B8, WHITE_KNIGHT)},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", getPackedMove(B7, B8, WHITE_QUEEN)},
        {"3rk3/8/8/8/8/8/8/3RK3 w - - 0 1", getPackedMove(D1, D8, 0)},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", getPackedMove(E1, G1, 0)},
    };
    for (const auto& c : cases) {
        BoardState* state = makeTestState(c.fen);
        MoveList list;
        initializeStandardMoveList(&list, &state->position, &state->plyRecords[0], nullptr, c.hash, 0);
        const Move first = getNextMove(&list);
        // The whole Move is compared, value included: the hash move of the first row carries the
        // value 77 and must come back with it. The later checks use isSameMove instead, because a
        // move generated again would carry another value.
        EXPECT_EQ(first, c.hash) << c.fen;
        EXPECT_EQ(getCurrentStage(&list), STAGE_START);
        for (Move move = getNextMove(&list); move != NO_MOVE; move = getNextMove(&list)) {
            EXPECT_FALSE(isSameMove(move, c.hash)) << c.fen;
        }
        // Looks into the store of deferred moves as well, so a hash move that was put there but
        // skipped on output is still caught. b7-b8=N is the row that would normally be deferred.
        for (int i = 0; i < list.numberOfBadCaptures; ++i) EXPECT_FALSE(isSameMove(list.badCaptures[i], c.hash));
    }
}

// Four slots of the ply record supply the killers. In the first row slots 0 and 1 both deliver,
// and e8-f8 in slot 2 must not appear as a killer. In the second the first pair is empty and the
// other pair serves. In the third slot 0 is the hash move and is left out, so e8-f8 does come. In
// the last, d4-e3 captures en passant and the next slot names a queen on e8 where the king stands,
// which leaves d4-d3.
TEST(MovePicker, KillerRules) {
    BoardState* state = makeTestState("4k3/8/8/8/3pP3/8/1N6/R3K3 b - e3 0 1");
    PlyRecord* record = &state->plyRecords[0];
    // Packs from and to into the low bits and the moving piece from bit 16 up. The piece lets the
    // picker notice that something else now stands on the from square.
    const auto killer = [state](int from, int to) { return getFromTo(from, to) | (state->position.board[from] << 16); };
    const struct {
        int slots[4];
        Move hash;
        std::vector<std::string> expected;
    } cases[] = {
        {{killer(E8, E7), killer(E8, D7), killer(E8, F8), NO_MOVE}, NO_MOVE, {"e8-e7", "e8-d7"}},
        {{NO_MOVE, NO_MOVE, killer(E8, F8), killer(E8, D8)}, NO_MOVE, {"e8-f8", "e8-d8"}},
        {{killer(E8, E7), NO_MOVE, killer(E8, F8), NO_MOVE}, getPackedMove(E8, E7, 0), {"e8-f8"}},
        // The pawn killer to the en passant square, a killer whose piece changed, an occupied target.
        {{killer(D4, E3), getFromTo(E8, E7) | (BLACK_QUEEN << 16), getFromTo(D4, D3) | (BLACK_PAWN << 16), NO_MOVE},
         NO_MOVE,
         {"d4-d3"}},
    };
    for (const auto& c : cases) {
        // All four slots are overwritten for every row, so no killer survives from the row before.
        for (int slot = 0; slot < 4; ++slot) record->killerMove[slot] = c.slots[slot];
        MoveList list;
        initializeStandardMoveList(&list, &state->position, record, nullptr, c.hash, 0);
        std::vector<std::string> killers;
        std::vector<Picked> all = pickAll(&list);
        for (const Picked& p : all) {
            if (p.stage == STAGE_KILLERS) killers.push_back(p.text);
        }
        EXPECT_EQ(killers, c.expected);
        // The quiet stage would generate the same moves again, so each killer must be seen exactly
        // once in the whole list.
        for (const std::string& text : c.expected) EXPECT_EQ(countOf(all, text), 1) << text;
    }
}

// A row gives the position, the moves expected at the front, some exact values and the number of
// moves, where -1 means the number is not checked. Losing evasions are pushed down by 28000: queen
// takes knight is 12 - 5 = 7, but with the knight defended it becomes 7 - 28000 = -27993 and falls
// behind the quiet evasions at -24000.
TEST(MovePicker, EvasionsAndTheirValues) {
    const struct {
        const char* fen;
        std::vector<std::string> first;
        std::vector<std::pair<std::string, int>> values;
        int count;
    } cases[] = {
        // Double check by knight and bishop: king moves only.
        {"4k3/8/3N4/8/8/8/8/4K2B b - - 0 1", {}, {}, -1},
        // The king may not step back along the rook's line.
        {"4k3/8/8/8/8/8/8/4RK2 b - - 0 1", {}, {{"e8-d8", -24000}, {"e8-f8", -24000}}, 4},
        // King takes an undefended queen: 24.
        {"4k3/4q3/8/8/8/8/8/4K3 w - - 0 1", {}, {}, -1},
        {"4k3/3Q4/8/8/8/8/8/4K3 b - - 0 1", {"e8-d7"}, {{"e8-d7", 24}}, -1},
        // A queen taking a checking knight defended by a pawn: 7 - 28000, after quiet evasions.
        {"4k3/8/8/8/4p3/5n2/8/3QK3 w - - 0 1", {}, {{"d1-f3", 7 - 28000}}, -1},
        {"4k3/8/8/8/8/5n2/8/3QK3 w - - 0 1", {"d1-f3"}, {{"d1-f3", 7}}, -1},
        // The checking pawn taken en passant: 112.
        {"4k3/8/8/3pP3/4K3/8/8/8 w - d6 0 1", {"e5-d6"}, {{"e5-d6", 112}}, -1},
        // A pawn on its seventh rank capturing the checker: four promotions.
        {"3r4/2P5/8/8/8/8/8/3K1k2 w - - 0 1", {"c7-d8=Q"}, {{"c7-d8=Q", 4024}, {"c7-d8=R", 24 - 27996}}, -1},
        // A bishop checking from a distance: the knight can interpose on c6, losing itself to the b7 pawn.
        {"4k2b/8/8/8/1p6/8/8/KN6 w - - 0 1", {}, {{"b1-c3", -28000 - 2}}, -1},
        {"4k2b/8/8/8/8/8/8/K1B5 w - - 0 1", {}, {{"c1-b2", -24000}}, -1},
        // Checkmate: nothing.
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", {}, {}, 0},
    };
    for (const auto& c : cases) {
        BoardState* state = makeTestState(c.fen);
        const std::vector<Picked> picked = pickMain(state);
        // This loop also passes on an empty list, so the checkmate row depends on its count of 0.
        for (const Picked& p : picked) EXPECT_EQ(p.stage, STAGE_EVASIONS) << c.fen;
        // at() throws when the list is too short, so a missing move fails the test and does not
        // read past the end.
        for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(picked.at(i).text, c.first[i]) << c.fen;
        for (const auto& [text, value] : c.values) EXPECT_EQ(findValue(picked, text), value) << c.fen << text;
        if (c.count >= 0) {
            EXPECT_EQ(static_cast<int>(picked.size()), c.count) << c.fen;
        }
    }
    BoardState* doubleCheck = makeTestState("4k3/8/3N4/8/8/8/8/4K2B b - - 0 1");
    for (const Picked& p : pickMain(doubleCheck)) EXPECT_EQ(p.text.substr(0, 2), "e8");
}

TEST(MovePicker, EvasionHashMoveRanksFirst) {
    BoardState* state = makeTestState("4k3/8/8/8/8/5n2/8/3QK3 w - - 0 1");
    MoveList list;
    initializeStandardMoveList(&list, &state->position, &state->plyRecords[0], nullptr, getPackedMove(E1, F2, 0), 1);
    const Move first = getNextMove(&list);
    // Only the low 16 bits can be compared, because the evasion list replaces the value of the
    // hash move with 32000. That puts it above every other value expected in these tests, the
    // largest being 4024 for a capture with promotion.
    EXPECT_EQ(first & 0xffff, getPackedMove(E1, F2, 0));
    EXPECT_EQ(getSignedMoveValue(first), 32000);
}

TEST(MovePicker, QuiescenceAndCheckLists) {
    // A losing capture never comes out of a quiescence list.
    BoardState* state = makeTestState("4k3/2p5/3p4/8/8/8/3Q4/4K3 w - - 0 1");
    MoveList list;
    // The argument before the last is the depth: -1 asks for captures only, 0 adds quiet checks.
    // The last one says whether the side to move is in check. White's only capture here is the
    // losing d2-d6, so the list has to be empty.
    initializeQuiescenceMoveList(&list, &state->position, &state->plyRecords[0], nullptr, NO_MOVE, -1, 0);
    EXPECT_TRUE(pickAll(&list).empty());
    // At depth 0 quiet checks that do not lose follow the captures; d2-d6?? is not among them.
    initializeQuiescenceMoveList(&list, &state->position, &state->plyRecords[0], nullptr, NO_MOVE, 0, 0);
    const std::vector<Picked> checks = pickAll(&list);
    for (const Picked& p : checks) EXPECT_EQ(p.stage, STAGE_QUIET_CHECKS);
    EXPECT_EQ(countOf(checks, "d2-d6"), 0);
    // From e2 the queen looks up the open e-file at the king on e8, and nothing can take her
    // there.
    EXPECT_EQ(countOf(checks, "d2-e2"), 1);
    EXPECT_EQ(countOf(checks, "d2-d7"), 0);  // taken by the king: a losing check is dropped
    // The check list brings back the capturing check that the capture stage deferred.
    initializeCheckMoveList(&list, &state->position, nullptr);
    const std::vector<Picked> all = pickAll(&list);
    EXPECT_EQ(countOf(all, "d2-d6"), 0);  // d6 gives no check
    BoardState* capture = makeTestState("4k3/3p4/4p3/8/8/8/8/4QK2 w - - 0 1");
    initializeCheckMoveList(&list, &capture->position, nullptr);
    // The queen takes a pawn that d7 defends, so the capture loses material, yet it gives check
    // and has to come out once.
    EXPECT_EQ(countOf(pickAll(&list), "e1-e6"), 1);
}

TEST(MovePicker, CheckingMoves) {
    // A knight between an own rook and the enemy king lists all its moves as checks; the pawn on
    // that file lists none.
    BoardState* state = makeTestState("4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1");
    MoveList list;
    initializeQuiescenceMoveList(&list, &state->position, &state->plyRecords[0], nullptr, NO_MOVE, 0, 0);
    int knightMoves = 0;
    for (const Picked& p : pickAll(&list)) knightMoves += p.text.substr(0, 2) == "e4";
    // On this board the knight has eight free targets, and each of them uncovers the rook on e1.
    // None may be dropped for not giving check by itself.
    EXPECT_EQ(knightMoves, 8);
    BoardState* pawn = makeTestState("4k3/8/8/8/8/8/4P3/4R1K1 w - - 0 1");
    initializeQuiescenceMoveList(&list, &pawn->position, &pawn->plyRecords[0], nullptr, NO_MOVE, 0, 0);
    // A pushed pawn stays on the e-file and goes on blocking its own rook, so it gives no check.
    for (const Picked& p : pickAll(&list)) EXPECT_NE(p.text.substr(0, 2), "e2") << p.text;
    // Castling that checks with the rook.
    BoardState* castle = makeTestState("5k2/8/8/8/8/8/8/4K2R w K - 0 1");
    initializeQuiescenceMoveList(&list, &castle->position, &castle->plyRecords[0], nullptr, NO_MOVE, 0, 0);
    // The move is written as the king's, but the check comes from the rook, which lands on f1
    // facing the king on f8.
    EXPECT_EQ(countOf(pickAll(&list), "e1-g1"), 1);
}

TEST(MoveList, SmallOperations) {
    BoardState* state = makeTestState(startPositionFen);
    MoveList list;
    initializeSimpleMoveList(&list, &state->position);
    insertMoveSorted(&list, getMove(E2, E4, 0, 5));
    insertMoveSorted(&list, getMove(D2, D4, 0, 5));
    insertMoveSorted(&list, getMove(G1, F3, 0, 9));
    insertMoveSorted(&list, getMove(B1, C3, 0, -3));
    // The list is kept in descending value: 9, 5, 5, -3. Equal values stay in the order of
    // insertion, so e2-e4 precedes d2-d4.
    ASSERT_EQ(list.numberOfMoves, 4);
    EXPECT_EQ(moveText(list.moves[0]), "g1-f3");
    EXPECT_EQ(moveText(list.moves[1]), "e2-e4");
    EXPECT_EQ(moveText(list.moves[2]), "d2-d4");
    EXPECT_EQ(containsMove(&list, getPackedMove(D2, D4, 0)), 1);
    EXPECT_EQ(containsFromTo(&list, B1, C3), 1);
    EXPECT_EQ(containsFromTo(&list, B1, A3), 0);
    // Deletion ignores the value: the stored move has 5, the argument 1234, and the move still
    // goes.
    deleteMoveFromList(&list, getMove(E2, E4, 0, 1234));
    EXPECT_EQ(list.numberOfMoves, 3);
    // Deleting a move that is not in the list must leave the list as it is.
    deleteMoveFromList(&list, getPackedMove(A2, A3, 0));
    EXPECT_EQ(list.numberOfMoves, 3);
    // Each entry gets -30001 minus its index, so the third one gets -30003 and a later descending
    // sort would keep the present order.
    setPresetMoveValues(&list);
    EXPECT_EQ(getSignedMoveValue(list.moves[0]), -30001);
    EXPECT_EQ(getSignedMoveValue(list.moves[2]), -30003);
    // The same 16 bits read without a sign: 65536 - 30001 = 35535.
    EXPECT_EQ(getMoveValue(list.moves[0]), 35535);
    const Move a = getMove(E2, E4, 0, -1), b = getMove(D2, D4, 0, 3);
    // A positive result places a behind b, which makes the comparison fit a descending sort. Read
    // without a sign, the -1 would wrongly win.
    EXPECT_GT(compareMoveValues(&a, &b), 0);  // 0xffff reads as -1
    int slots[2] = {NO_MOVE, NO_MOVE};
    registerKillerMove(slots, 77);
    registerKillerMove(slots, 88);
    EXPECT_EQ(slots[0], 88);
    EXPECT_EQ(slots[1], 77);
    // Registering the newest killer again must change nothing. A plain shift would leave 88 in
    // both slots and lose 77.
    registerKillerMove(slots, 88);
    EXPECT_EQ(slots[1], 77);
}

TEST(LegalMoves, CountsAndRefusals) {
    BoardState* state = makeTestState(startPositionFen);
    MoveList moves;
    getLegalMoves(state, &moves);
    EXPECT_EQ(moves.numberOfMoves, 20);
    BoardState* mate = makeTestState("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    getLegalMoves(mate, &moves);
    EXPECT_EQ(moves.numberOfMoves, 0);
    // A pinned knight never moves.
    BoardState* pinned = makeTestState("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    getLegalMoves(pinned, &moves);
    for (int i = 0; i < moves.numberOfMoves; ++i) EXPECT_NE(getFromSquare(moves.moves[i]), E2);
    const Position& p = pinned->position;
    // isLegalMove judges a single move without a list and has to agree: the knight on e2 shields
    // its king from the rook on e7, while the king itself may leave the file.
    EXPECT_EQ(isLegalMove(&p, getPackedMove(E2, C3, 0)), 0);
    EXPECT_EQ(isLegalMove(&p, getPackedMove(E1, D1, 0)), 1);
    // The king's start, crossing and target squares must all be free from attack. On the long side
    // it goes from e1 over d1 to c1, and only the rook passes b1.
    const struct {
        const char* fen;
        Move move;
        int legal;
    } castlings[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", getPackedMove(E1, G1, 0), 1},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", getPackedMove(E1, C1, 0), 1},
        {"r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq - 0 1", getPackedMove(E1, G1, 0), 0},  // out of check
        {"r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1", getPackedMove(E1, G1, 0), 0},  // through check
        {"r3k2r/8/8/8/8/8/6r1/R3K2R w KQkq - 0 1", getPackedMove(E1, G1, 0), 0},  // into check
        {"r3k2r/8/8/8/8/8/1r6/R3K2R w KQkq - 0 1", getPackedMove(E1, C1, 0), 1},  // b1 may be attacked
    };
    for (const auto& c : castlings) {
        BoardState* s = makeTestState(c.fen);
        EXPECT_EQ(isLegalMove(&s->position, c.move), c.legal) << c.fen;
    }
    // getLegalMoves clears killer slots 0 and 1 of the ply and keeps 2 and 3.
    state->plyRecords[0].killerMove[2] = 1234;
    getLegalMoves(state, &moves);
    EXPECT_EQ(state->plyRecords[0].killerMove[0], NO_MOVE);
    EXPECT_EQ(state->plyRecords[0].killerMove[2], 1234);
}

TEST(PositionText, BoardAndSideToMove) {
    BoardState* state = makeTestState(startPositionFen);
    char text[POSITION_TEXT_SIZE];
    // Rank 8 comes first, a star marks an empty square, and every rank ends in a line break, but
    // the side to move does not.
    getPositionText(&state->position, text);
    EXPECT_EQ(std::string(text),
              "rnbqkbnr\npppppppp\n********\n********\n********\n********\nPPPPPPPP\nRNBQKBNR\nWhite to move");
    MoveList list;
    getLegalMoves(state, &list);
    dumpMoveList(&list);  // a long list is cut at the message limit, never overflowing
}

}  // namespace
