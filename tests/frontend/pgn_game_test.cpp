/*
 * Checks how a game record grows and shrinks by moves and how it becomes the start of a search.
 * Tests fill in tags by hand, append or take back moves, then let setStartPositionFromGame turn
 * the record into a search state, whose position and hash history are compared with known keys.
 * lastMove marks the current point in the line, and appending goes on from there. The search state
 * is one shared static object, while games live on the heap and end with freePgnGame.
 */
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "board/fen.h"
#include "board/movegen.h"
#include "frontend/pgn_game.h"
#include "tests/board/reference_moves.h"
#include "tests/support.h"

namespace {

// The caller owns the result and hands it to freePgnGame.
PgnGame* newGame() {
    auto* game = static_cast<PgnGame*>(std::calloc(1, sizeof(PgnGame)));
    initializePgnGame(game);
    return game;
}

// Every call wipes and returns the same static object, so a test can work with only one state at a
// time.
SearchState* scratchState() {
    static SearchState state;
    std::memset(&state, 0, sizeof state);
    return &state;
}

std::uint64_t startKey() { return makeTestState(startPositionFen)->position.hashValue; }

TEST(PgnGame, StartPositionsWithoutMoves) {
    PgnGame* game = newGame();
    std::strcpy(game->tags[TAG_FEN], "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    SearchState* state = scratchState();
    setStartPositionFromGame(state, game);
    // The FEN tag alone has no effect: until the SetUp tag holds "1", the game begins at the
    // normal start position.
    EXPECT_EQ(state->position.hashValue, startKey());
    std::strcpy(game->tags[TAG_SETUP], "1");
    setStartPositionFromGame(state, game);
    EXPECT_EQ(state->position.numberOfPieces[WHITE], 1);
    for (std::uint64_t key : state->hashHistory) EXPECT_EQ(key, 0u);
    // A set-up text that no engine can play falls back to the start position.
    std::strcpy(game->tags[TAG_FEN], "8/8/8/8/8/8/8/8 w - - 0 1");
    // SetUp is still "1" here, so it is the board without kings that brings the start position
    // back.
    setStartPositionFromGame(state, game);
    EXPECT_EQ(state->position.hashValue, startKey());
    freePgnGame(game);
}

// Entry 99 holds the key one ply before the current position, entry 98 the key two plies before,
// and so on down; entries the game does not reach are 0. After e4 e5, entry 99 is the key after e4
// and entry 98 that of the start.
TEST(PgnGame, HashHistoryLayout) {
    PgnGame* game = newGame();
    SearchState* state = scratchState();
    for (std::uint64_t& key : state->hashHistory) key = 0xdeadbeef;  // an earlier game's leftovers
    ASSERT_EQ(appendGameMove(game, getPackedMove(E2, E4, 0)), 0);
    setStartPositionFromGame(state, game);
    EXPECT_EQ(state->position.activeColor, BLACK);
    // The number rises after Black's move, so it is 1 here and 2 after e5. Moves of the game do
    // not count as search plies, hence ply 0 below.
    EXPECT_EQ(state->position.moveNumber, 1);
    EXPECT_EQ(state->ply, 0);
    EXPECT_EQ(state->hashHistory[99], startKey());
    EXPECT_EQ(state->hashHistory[98], 0u);
    const std::uint64_t afterE4 = state->position.hashValue;
    ASSERT_EQ(appendGameMove(game, getPackedMove(E7, E5, 0)), 0);
    setStartPositionFromGame(state, game);
    EXPECT_EQ(state->position.activeColor, WHITE);
    EXPECT_EQ(state->position.moveNumber, 2);
    EXPECT_EQ(state->hashHistory[99], afterE4);
    EXPECT_EQ(state->hashHistory[98], startKey());
    EXPECT_EQ(state->startPosition.hashValue, state->position.hashValue);
    freePgnGame(game);
}

TEST(PgnGame, LongGamesKeepTheLastHundredPositions) {
    PgnGame* game = newGame();
    // The knights are back home after four plies and again after eight, so cycle[i % 8] stays
    // legal as long as i runs on without a gap.
    const Move cycle[] = {getPackedMove(G1, F3, 0), getPackedMove(G8, F6, 0), getPackedMove(F3, G1, 0),
                          getPackedMove(F6, G8, 0), getPackedMove(B1, C3, 0), getPackedMove(B8, C6, 0),
                          getPackedMove(C3, B1, 0), getPackedMove(C6, B8, 0)};
    std::vector<std::uint64_t> keys;
    SearchState* state = scratchState();
    for (int i = 0; i < 150; ++i) {
        setStartPositionFromGame(state, game);
        keys.push_back(state->position.hashValue);
        ASSERT_EQ(appendGameMove(game, cycle[i % 8]), 0) << i;
    }
    setStartPositionFromGame(state, game);
    // keys[i] is the position after i moves. With 150 played, keys[149] lies one ply back and
    // belongs in entry 99, while k = 99 pairs entry 0 with keys[50]; the oldest fifty have dropped
    // out.
    for (int k = 0; k < 100; ++k) EXPECT_EQ(state->hashHistory[99 - k], keys[149 - k]) << k;
    // Thousands of moves are released without deep recursion.
    for (int i = 150; i < 6000; ++i) ASSERT_EQ(appendGameMove(game, cycle[i % 8]), 0);
    freePgnGame(game);
}

TEST(PgnGame, IllegalMovesAreRefusedAndLaterOnesAccepted) {
    PgnGame* game = newGame();
    std::strcpy(game->tags[TAG_SETUP], "1");
    std::strcpy(game->tags[TAG_FEN], "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    // The knight on e2 shields its king on e1 from the rook on e7, so it may not move. A refusal
    // returns -1 and leaves the record as it was.
    EXPECT_EQ(appendGameMove(game, getPackedMove(E2, C3, 0)), -1);
    EXPECT_EQ(game->firstMove, nullptr);
    EXPECT_EQ(appendGameMove(game, getPackedMove(E2, E4, 0)), -1);  // not even pseudo-legal
    // Once the king has left the e-file the pin is gone, and the knight move refused above is
    // accepted.
    EXPECT_EQ(appendGameMove(game, getPackedMove(E1, D1, 0)), 0);
    EXPECT_EQ(appendGameMove(game, getPackedMove(E7, E6, 0)), 0);
    EXPECT_EQ(appendGameMove(game, getPackedMove(E2, C3, 0)), 0);
    EXPECT_EQ(game->lastMove->previous->previous, game->firstMove);
    EXPECT_EQ(getNodeMove(game->lastMove), getPackedMove(E2, C3, 0));
    takeBackMove(game);
    EXPECT_EQ(getNodeMove(game->lastMove), getPackedMove(E7, E6, 0));
    takeBackMove(game);
    takeBackMove(game);
    EXPECT_EQ(game->lastMove, nullptr);
    takeBackMove(game);
    EXPECT_EQ(game->lastMove, nullptr);
    freePgnGame(game);
}

// A move appended after a take-back replaces the rest of the main line; the replaced moves are
// released (the sanitize build's leak check sees them), so trying moves back and forth keeps the
// heap flat.
TEST(PgnGame, AppendingAfterATakeBackReleasesTheReplacedLine) {
    PgnGame* game = newGame();
    ASSERT_EQ(appendGameMove(game, getPackedMove(E2, E4, 0)), 0);
    ASSERT_EQ(appendGameMove(game, getPackedMove(E7, E5, 0)), 0);
    // The line holds e5 at first, so beginning with c5 makes each round play a different move from
    // the one it replaces. The last round, i = 1999, plays replies[1].
    const Move replies[] = {getPackedMove(C7, C5, 0), getPackedMove(E7, E5, 0)};
#ifndef QUILLMARE_SANITIZED
    // uordblks counts the bytes malloc has handed out and not got back.
    const std::size_t heapBefore = mallinfo2().uordblks;
#endif
    for (int i = 0; i < 2000; ++i) {
        takeBackMove(game);
        ASSERT_EQ(appendGameMove(game, replies[i % 2]), 0);
    }
#ifndef QUILLMARE_SANITIZED
    // Keeping the 2000 replaced nodes would add at least twenty times this limit.
    EXPECT_LT(mallinfo2().uordblks - heapBefore, 100 * sizeof(PgnMove));
#endif
    EXPECT_EQ(game->firstMove->next, game->lastMove);
    EXPECT_EQ(game->lastMove->next, nullptr);
    EXPECT_EQ(getNodeMove(game->lastMove), replies[1]);
    // Taken back to the start, the next move replaces the whole line.
    takeBackMove(game);
    takeBackMove(game);
    ASSERT_EQ(appendGameMove(game, getPackedMove(D2, D4, 0)), 0);
    EXPECT_EQ(game->firstMove, game->lastMove);
    EXPECT_EQ(game->firstMove->next, nullptr);
    freePgnGame(game);
}

// Of the tags filled in here only SetUp and FEN are emptied, so the next game begins from the
// normal start position.
TEST(PgnGame, ResetKeepsTheOtherTagsAndFreesTheTree) {
    PgnGame* game = newGame();
    std::strcpy(game->tags[TAG_EVENT], "Club");
    std::strcpy(game->tags[TAG_WHITE], "Ann");
    std::strcpy(game->tags[TAG_RESULT], "1-0");
    std::strcpy(game->tags[TAG_SETUP], "1");
    std::strcpy(game->tags[TAG_FEN], startPositionFen);
    ASSERT_EQ(appendGameMove(game, getPackedMove(E2, E4, 0)), 0);
    ASSERT_EQ(appendGameMove(game, getPackedMove(C7, C5, 0)), 0);
    // A variation with a comment and a glyph hanging from the second move.
    auto* variation = static_cast<PgnMove*>(std::calloc(1, sizeof(PgnMove)));
    // The game owns the strings of its nodes and its moveText, so they must be heap blocks; a
    // literal could not be released with the tree.
    variation->comment = static_cast<char*>(std::malloc(8));
    std::strcpy(variation->comment, "sharp");
    variation->glyph = static_cast<char*>(std::malloc(4));
    std::strcpy(variation->glyph, "$1");
    game->lastMove->alternative = variation;
    game->moveText = static_cast<char*>(std::malloc(16));
    std::strcpy(game->moveText, "1. e4 c5");
    resetPgnGame(game);
    EXPECT_STREQ(game->tags[TAG_EVENT], "Club");
    EXPECT_STREQ(game->tags[TAG_WHITE], "Ann");
    EXPECT_STREQ(game->tags[TAG_RESULT], "1-0");
    EXPECT_STREQ(game->tags[TAG_SETUP], "");
    EXPECT_STREQ(game->tags[TAG_FEN], "");
    EXPECT_EQ(game->firstMove, nullptr);
    EXPECT_EQ(game->moveText, nullptr);
    EXPECT_STREQ(pgnTagNames[TAG_TIME_CONTROL], "TimeControl");
    freePgnGame(game);
}

// A set-up text with the largest move number: Black's move leaves it there instead of overflowing.
// The largest move number a FEN gives is clamped when read, so the moves after it count on
// exactly.
TEST(PgnGame, HugeMoveNumbersAreClampedAndCountOn) {
    PgnGame* game = newGame();
    std::strcpy(game->tags[TAG_SETUP], "1");
    // 2147483647 is the largest 32-bit signed int, so adding one for Black's move would overflow
    // if the value were kept as read.
    std::strcpy(game->tags[TAG_FEN], "4k3/8/8/8/8/8/4P3/4K3 b - - 0 2147483647");
    ASSERT_EQ(appendGameMove(game, getPackedMove(E8, D7, 0)), 0);
    SearchState* state = scratchState();
    setStartPositionFromGame(state, game);
    EXPECT_EQ(state->position.activeColor, WHITE);
    EXPECT_EQ(state->position.moveNumber, FEN_COUNTER_LIMIT + 1);
    freePgnGame(game);
}

}  // namespace
