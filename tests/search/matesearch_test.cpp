#include "search/matesearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "frontend/settings.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "search/search.h"
#include "tests/board/reference_moves.h"
#include "tests/support.h"

namespace {

std::string uciText(Move move) {
    const char files[] = "abcdefgh", promotions[] = "  r b n q";
    std::string text;
    for (const int square : {getFromSquare(move), getToSquare(move)}) {
        text += files[square & 7];
        text += static_cast<char>('1' + (square >> 3));
    }
    const int promotion = getPromotionPiece(move);
    if (promotion != 0) text += promotions[promotion / 2 + (promotion == QUEEN ? 1 : 0)];
    return text;
}

int newBestEvents = 0, finishedEvents = 0;
void countMateEvent(int event, SearchState*) {
    newBestEvents += event == EVENT_NEW_BEST_MOVE;
    finishedEvents += event == EVENT_SEARCH_FINISHED;
}

struct MateRun {
    std::vector<std::string> moves;  // the recorded moves in order
    std::vector<int> values;
    std::string bestMove;
    int bestValue;
    std::uint64_t nodes;
    int newBestEvents;
    int finishedEvents;
};

SearchState mateRoot;
SearchJob mateJob;

// A mate job on the root from the FEN, run to its end.
MateRun runMateJob(const char* fen, int n, int threads = 1) {
    initializeEngineOnce();
    std::memset(&mateRoot, 0, sizeof mateRoot);
    clearPosition(&mateRoot.position);
    EXPECT_EQ(setStartPositionFromFen(&mateRoot, fen), 0) << fen;
    mateRoot.callback = countMateEvent;
    mateJob.type = SEARCH_JOB_MATE;
    mateJob.searchState = &mateRoot;
    mateJob.mateDepth = n;
    newBestEvents = finishedEvents = 0;
    setNumberOfThreads(threads);
    runSearchJob(&mateJob);
    setNumberOfThreads(1);
    const SearchState* main = getMainSearchState();
    MateRun run{{}, {}, uciText(main->bestMove), getSignedMoveValue(main->bestMove), main->nodeCount, newBestEvents,
                finishedEvents};
    for (int i = 0; i < mateJob.mateMoves.numberOfMoves; ++i) {
        run.moves.push_back(uciText(mateJob.mateMoves.moves[i]));
        run.values.push_back(getSignedMoveValue(mateJob.mateMoves.moves[i]));
    }
    return run;
}

std::string joined(const std::vector<std::string>& moves) {
    std::string text;
    for (const std::string& move : moves) text += (text.empty() ? "" : " ") + move;
    return text;
}

// The same position seen from the other side: ranks mirrored, colours and side to move swapped.
std::string flipFen(const std::string& fen) {
    const std::size_t boardEnd = fen.find(' ');
    std::vector<std::string> ranks(1);
    for (std::size_t i = 0; i < boardEnd; ++i) {
        if (fen[i] == '/') {
            ranks.emplace_back();
        } else {
            const char c = fen[i];
            ranks.back() += static_cast<char>(std::isupper(c) ? std::tolower(c) : std::toupper(c));
        }
    }
    std::string flipped;
    for (auto rank = ranks.rbegin(); rank != ranks.rend(); ++rank) flipped += (flipped.empty() ? "" : "/") + *rank;
    char side = 0, castling[8] = {}, enPassant[3] = {};
    int clock = 0, number = 1;
    std::sscanf(fen.c_str() + boardEnd, " %c %7s %2s %d %d", &side, castling, enPassant, &clock, &number);
    std::string rights;
    for (const char c : std::string(castling)) {
        if (c != '-') rights += static_cast<char>(std::isupper(c) ? std::tolower(c) : std::toupper(c));
    }
    std::sort(rights.begin(), rights.end());  // upper case first, as FEN lists them
    std::string target = enPassant;
    if (target != "-") target[1] = static_cast<char>('1' + '8' - target[1]);
    return flipped + (side == 'w' ? " b " : " w ") + (rights.empty() ? "-" : rights) + " " + target + " " +
           std::to_string(clock) + " " + std::to_string(number);
}

std::string flipMove(std::string move) {
    for (const int i : {1, 3}) move[i] = static_cast<char>('1' + '8' - move[i]);
    return move;
}

std::vector<std::string> sorted(std::vector<std::string> moves) {
    std::sort(moves.begin(), moves.end());
    return moves;
}

TEST(MateSearch, EdgeCases) {
    const struct {
        const char* name;
        const char* fen;
        int n;
        std::vector<std::string> moves;
        std::vector<int> values;
    } cases[] = {
        // The knight's checks can be escaped; only the rook mates.
        {"back-rank mate in one", "6k1/5ppp/8/3N4/8/8/8/R5K1 w - - 0 1", 1, {"a1a8"}, {29999}},
        {"mate in two, each key once", "2k5/8/1K6/8/8/8/8/3R4 w - - 0 1", 2,
         {"d1d2", "d1d3", "d1d4", "d1d5", "d1d6"}, {29997, 29997, 29997, 29997, 29997}},
        {"a mate in one in both iterations", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 2, {"a1a8", "a1a8"},
         {29999, 29999}},
        // The last move's picker hands out a good capturing check among the captures and the checks.
        {"a capturing check twice at depth 1", "r5k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1, {"a1a8", "a1a8"},
         {29999, 29999}},
        {"n = 0", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 0, {}, {}},
    };
    for (const auto& c : cases) {
        const MateRun run = runMateJob(c.fen, c.n);
        EXPECT_EQ(c.n == 2 && c.moves.size() == 5 ? sorted(run.moves) : run.moves, c.moves) << c.name;
        EXPECT_EQ(run.values, c.values) << c.name;
        EXPECT_EQ(run.newBestEvents, static_cast<int>(c.moves.size())) << c.name;
        EXPECT_EQ(run.finishedEvents, 1) << c.name;
        if (c.moves.empty()) {
            EXPECT_EQ(run.nodes, 0u) << c.name;
        } else {
            EXPECT_EQ(run.bestMove, run.moves.back()) << c.name;
            EXPECT_EQ(run.bestValue, c.values.back()) << c.name;
        }
    }
}

// Positions whose checking line only a pinned piece could close, or whose king steps stay on the line.
TEST(MateSearch, EscapeFromCheck) {
    initializeEngineOnce();
    const struct {
        const char* name;
        const char* fen;
        bool escape;
    } cases[] = {
        {"double check, one checker capturable", "3rR2k/5Npp/8/8/8/8/8/6K1 b - - 0 1", false},
        {"the same rook check alone is captured", "3rR2k/6pp/8/8/8/8/8/6K1 b - - 0 1", true},
        {"only a pinned knight could block", "R6k/6np/8/8/8/8/8/B5K1 b - - 0 1", false},
        {"the knight unpinned blocks", "R6k/6np/8/8/8/8/8/6K1 b - - 0 1", true},
        {"only a pinned bishop could capture", "b1k5/8/8/8/8/8/6BP/5r1K w - - 0 1", false},
        {"the bishop unpinned captures", "2k5/8/8/8/8/8/6BP/5r1K w - - 0 1", true},
        {"en passant takes the checking pawn", "8/8/pn6/kb6/pP6/2K5/8/8 b - b3 0 1", true},
        {"the same check without en passant", "8/8/pn6/kb6/pP6/2K5/8/8 b - - 0 1", false},
        {"a step away along the checking rank", "R3k3/3ppp2/8/8/8/8/8/6K1 b - - 0 1", false},
        {"a step off the checking rank", "R3k3/3pp3/8/8/8/8/8/6K1 b - - 0 1", true},
        {"a knight check, no square, no capture", "6rk/5Npp/8/8/8/8/8/6K1 b - - 0 1", false},
        {"a pawn step blocks", "6rk/5p1p/8/8/8/8/1Q6/K7 b - - 0 1", true},
        {"a pawn's double step blocks", "6rk/4p2p/8/8/8/8/1Q6/K7 b - - 0 1", true},
        {"no pawn reaches the line", "6bk/7p/8/8/8/8/1Q6/K7 b - - 0 1", false},
    };
    for (const auto& c : cases) {
        SearchState* state = makeTestState(c.fen);
        ASSERT_EQ(isActiveKingSafe(&state->position), 0) << c.name;
        EXPECT_EQ(hasEscapeFromCheck(&state->position), c.escape) << c.name;
    }
}

}  // namespace
