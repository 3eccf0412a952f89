#include "search/matesearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/settings.h"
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

// A mate job on the root from the FEN, run to its end; prepare may change the root first.
MateRun runMateJob(const char* fen, int n, int threads = 1, const std::function<void(SearchState*)>& prepare = {}) {
    initializeEngineOnce();
    std::memset(&mateRoot, 0, sizeof mateRoot);
    clearPosition(&mateRoot.position);
    EXPECT_EQ(setStartPositionFromFen(&mateRoot, fen), 0) << fen;
    if (prepare) prepare(&mateRoot);
    mateRoot.callback = countMateEvent;
    mateJob.type = SEARCH_JOB_MATE;
    mateJob.searchState = &mateRoot;
    mateJob.mateDepth = n;
    newBestEvents = finishedEvents = 0;
    setNumberOfThreads(threads);
    runSearchJob(&mateJob);
    setNumberOfThreads(1);
    const SearchState* main = getMainSearchState();
    MateRun run{{},
                {},
                uciText(main->bestMove),
                getSignedMoveValue(main->bestMove),
                main->nodeCount,
                newBestEvents,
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
        {"mate in two, each key once",
         "2k5/8/1K6/8/8/8/8/3R4 w - - 0 1",
         2,
         {"d1d2", "d1d3", "d1d4", "d1d5", "d1d6"},
         {29997, 29997, 29997, 29997, 29997}},
        {"a mate in one in both iterations", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 2, {"a1a8", "a1a8"}, {29999, 29999}},
        // The last move's picker hands out a good capturing check among the captures and the checks.
        {"a capturing check twice at depth 1",
         "r5k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",
         1,
         {"a1a8", "a1a8"},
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

// A position of the game before the root, an even number of plies back and within the clock,
// ends a line with 0; the root itself is never tested. After each rook move the king's only
// step is to b8, where the rook mates.
TEST(MateSearch, RepetitionsOfTheGameEndALine) {
    const char* fen = "2k5/8/1K6/8/8/8/8/3R4 w - - 2 1";
    BoardState* line = makeTestState(fen);
    const std::uint64_t rootKey = line->position.hashValue;
    makeMove(line, getPackedMove(D1, D2, 0));
    makeMove(line, getPackedMove(C8, B8, 0));
    const std::uint64_t afterRd2Kb8 = line->position.hashValue;
    const auto seenBefore = [](int pliesBeforeRoot, std::uint64_t key, int clock) {
        return [=](SearchState* root) {
            root->hashHistory[HASH_HISTORY_ROOT - pliesBeforeRoot] = key;
            root->position.halfMoveClock = clock;
        };
    };
    const std::vector<std::string> allKeys = {"d1d2", "d1d3", "d1d4", "d1d5", "d1d6"};
    const struct {
        const char* name;
        std::function<void(SearchState*)> prepare;
        std::vector<std::string> keys;
    } cases[] = {
        {"four plies back from b8", seenBefore(2, afterRd2Kb8, 2), {"d1d3", "d1d4", "d1d5", "d1d6"}},
        {"beyond the clock", seenBefore(2, afterRd2Kb8, 1), allKeys},
        {"an odd number of plies back", seenBefore(1, afterRd2Kb8, 2), allKeys},
        {"the root", seenBefore(4, rootKey, 10), allKeys},
    };
    for (const auto& c : cases) {
        const MateRun run = runMateJob(fen, 2, 1, c.prepare);
        EXPECT_EQ(sorted(run.moves), c.keys) << c.name;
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
        BoardState* state = makeTestState(c.fen);
        ASSERT_EQ(isActiveKingSafe(&state->position), 0) << c.name;
        EXPECT_EQ(hasEscapeFromCheck(&state->position), c.escape) << c.name;
    }
}

// In every position in check along random games, an escape exists exactly when a legal move does.
TEST(MateSearch, EscapeFromCheckAgreesWithTheLegalMoves) {
    initializeEngineOnce();
    std::mt19937 random(3);
    const char* starts[] = {startPositionFen, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                            "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "3qk3/8/8/8/8/8/8/3QK3 w - - 0 1"};
    int checks = 0, mates = 0;
    for (int game = 0; game < 1200; ++game) {
        BoardState* state = makeTestState(starts[game % 4]);
        for (int ply = 0; ply < 200; ++ply) {
            MoveList legal;
            getLegalMoves(state, &legal);
            if (isActiveKingSafe(&state->position) == 0) {
                ++checks;
                mates += legal.numberOfMoves == 0;
                char fen[FEN_BUFFER_SIZE];
                getFen(&state->position, fen);
                ASSERT_EQ(hasEscapeFromCheck(&state->position), legal.numberOfMoves > 0) << fen;
            }
            if (legal.numberOfMoves == 0) break;
            setStartPosition(state, &state->position);
            makeMove(state, legal.moves[random() % legal.numberOfMoves]);
            setStartPosition(state, &state->position);
        }
    }
    EXPECT_GT(checks, 5000);
    EXPECT_GT(mates, 20);
}

// Forced mates whose key moves Debian's stockfish confirms (each root move searched alone); none
// has a shorter mate, so each key is recorded once, in the last iteration.
struct MateCase {
    const char* name;
    const char* fen;
    int n;
    std::vector<std::string> keys;
};
const MateCase whiteMates[] = {
    {"mate in two with a pinned rook", "1k6/2r5/5Qr1/1P2Q3/8/1K6/8/8 w - - 0 1", 2, {"f6d8"}},
    {"mate in two beside en passant", "2k5/8/1K6/3pP3/8/8/8/3R4 w - d6 0 1", 2, {"d1d5"}},
    {"mate in three with a pinned pawn", "4k3/8/4pp2/6K1/6p1/Q7/2p1R3/8 w - - 0 1", 3, {"g5f6"}},
    {"mate in four taking a pinned bishop", "3K4/1N4Q1/b1Q5/6p1/4b3/8/6kp/8 w - - 0 1", 4, {"c6e4"}},
    {"mate in three out of check", "3k4/8/8/5B2/6Q1/5Pn1/2Q5/7K w - - 0 1", 3, {"g4g3"}},
};

std::vector<MateCase> getMateCases() {
    std::vector<MateCase> cases;
    static std::vector<std::string> flippedFens;
    flippedFens.reserve(std::size(whiteMates));
    for (const MateCase& c : whiteMates) {
        cases.push_back(c);
        flippedFens.push_back(flipFen(c.fen));
        std::vector<std::string> keys;
        for (const std::string& key : c.keys) keys.push_back(flipMove(key));
        cases.push_back({c.name, flippedFens.back().c_str(), c.n, keys});
    }
    return cases;
}

TEST(MateSearch, FlippedFens) {
    EXPECT_EQ(flipFen("2k5/8/1K6/3pP3/8/8/8/3R4 w - d6 0 1"), "3r4/8/8/8/3Pp3/1k6/8/2K5 b - d3 0 1");
    EXPECT_EQ(flipFen("r3k2r/8/8/8/8/8/8/R3K2R w Kq - 3 9"), "r3k2r/8/8/8/8/8/8/R3K2R b Qk - 3 9");
}

TEST(MateSearch, FindsExactlyTheKeyMoves) {
    for (const MateCase& c : getMateCases()) {
        const MateRun run = runMateJob(c.fen, c.n);
        EXPECT_EQ(sorted(run.moves), c.keys) << c.name << ": " << c.fen;
        EXPECT_EQ(run.values, std::vector<int>(c.keys.size(), MATE_VALUE + 1 - 2 * c.n)) << c.fen;
        EXPECT_EQ(run.newBestEvents, static_cast<int>(c.keys.size())) << c.fen;
        EXPECT_EQ(run.bestMove, run.moves.empty() ? "" : run.moves.back()) << c.fen;
        EXPECT_EQ(run.finishedEvents, 1) << c.fen;

        // One move less proves nothing, and the search still ends.
        const MateRun shorter = runMateJob(c.fen, c.n - 1);
        EXPECT_TRUE(shorter.moves.empty()) << c.fen << ": " << joined(shorter.moves);
        EXPECT_EQ(shorter.newBestEvents, 0) << c.fen;
        EXPECT_EQ(shorter.finishedEvents, 1) << c.fen;
        EXPECT_GT(shorter.nodes, 0u) << c.fen;
    }
}

// Thread 0 alone writes the job's list; the helpers search the same table at the same time.
TEST(MateSearch, EightThreadsFindTheSameKeys) {
    for (const MateCase& c : getMateCases()) {
        const MateRun run = runMateJob(c.fen, c.n, 8);
        EXPECT_EQ(sorted(run.moves), c.keys) << c.name << ": " << c.fen;
        EXPECT_EQ(run.finishedEvents, 1) << c.fen;
        EXPECT_GE(mateJob.totalNodes, run.nodes) << c.fen;
    }
}

// Fixed figures that the x86-64 and the i386 builds must both give.
TEST(MateSearch, OneThreadIsReproducible) {
    const struct {
        const char* fen;
        int n;
        const char* moves;
        int value;
        std::uint64_t nodes;
    } cases[] = {
        {"4k3/8/4pp2/6K1/6p1/Q7/2p1R3/8 w - - 0 1", 3, "g5f6", 29995, 2566},
        {"8/6KP/8/4B3/6P1/B1q5/1n4q1/3k4 b - - 0 1", 4, "c3e5", 29993, 166301},
    };
    for (const auto& c : cases) {
        const MateRun run = runMateJob(c.fen, c.n);
        EXPECT_EQ(joined(run.moves), c.moves) << c.fen;
        EXPECT_EQ(run.bestMove, c.moves) << c.fen;
        EXPECT_EQ(run.bestValue, c.value) << c.fen;
        EXPECT_EQ(run.nodes, c.nodes) << c.fen;
    }
}

// Deeper requests run as the deepest search the ply records hold, which ends at once in a bare
// ending: every iteration runs, none records anything.
TEST(MateSearch, DepthIsCutTo33Moves) {
    const char* kings = "k7/8/K7/8/8/8/8/8 w - - 0 1";
    const MateRun deepest = runMateJob(kings, 33);
    EXPECT_EQ(getMainSearchState()->iteration, 65);
    const MateRun beyond = runMateJob(kings, 40);
    EXPECT_EQ(getMainSearchState()->iteration, 65);
    EXPECT_EQ(beyond.nodes, deepest.nodes);
    EXPECT_TRUE(beyond.moves.empty());
    EXPECT_EQ(beyond.finishedEvents, 1);
}

// Twelve promotions mate at once, so the records of 33 iterations overflow the list: it keeps
// its first moves, while the best move and the events go on.
TEST(MateSearch, FullListKeepsItsMoves) {
    const MateRun run = runMateJob("k7/ppPPPPPP/8/8/8/8/8/K7 w - - 0 1", 33);
    ASSERT_EQ(run.moves.size(), static_cast<std::size_t>(MAX_MOVES));
    EXPECT_GT(run.newBestEvents, MAX_MOVES);
    for (const int value : run.values) EXPECT_GT(value, MATE_SCORE_LIMIT);
    EXPECT_EQ(run.bestValue, 29999);
    EXPECT_EQ(run.finishedEvents, 1);
}

struct SearchResult {
    Move move;
    std::uint64_t nodes;
};

SearchResult runFixedDepthSearch(const char* fen, int iterations) {
    std::memset(&mateRoot, 0, sizeof mateRoot);
    clearPosition(&mateRoot.position);
    EXPECT_EQ(setStartPositionFromFen(&mateRoot, fen), 0) << fen;
    mateRoot.callback = countMateEvent;
    SearchJob job{};
    job.type = SEARCH_JOB_SEARCH;
    job.searchState = &mateRoot;
    iterationLimit.store(iterations);
    runSearchJob(&job);
    iterationLimit.store(MAX_ITERATIONS);
    return {getMainSearchState()->bestMove, getMainSearchState()->nodeCount};
}

// The mate search leaves bounds in plies and "no mate" values in the table; a normal search that
// trusted them would cut off with wrong values, so it starts from an empty table as after a new game.
TEST(MateSearch, NextSearchStartsFromAnEmptyTable) {
    initializeEngineOnce();
    for (const char* fen : {"4k3/8/4pp2/6K1/6p1/Q7/2p1R3/8 w - - 0 1", "1k6/2r5/5Qr1/1P2Q3/8/1K6/8/8 w - - 0 1"}) {
        newGameFlag.store(true);
        const SearchResult fresh = runFixedDepthSearch(fen, 6);
        runMateJob(fen, 3);
        const SearchResult afterMate = runFixedDepthSearch(fen, 6);
        EXPECT_EQ(uciText(afterMate.move), uciText(fresh.move)) << fen;
        EXPECT_EQ(getSignedMoveValue(afterMate.move), getSignedMoveValue(fresh.move)) << fen;
        EXPECT_EQ(afterMate.nodes, fresh.nodes) << fen;
    }
}

}  // namespace
