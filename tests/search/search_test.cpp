/*
 * Runs whole search jobs, with one or more threads, and checks the moves, values, lines, timing,
 * node counts and hash table bookkeeping they leave behind. The usual path is runSearch: it
 * rebuilds rootState from a FEN, fills in job, sets the thread count and iteration limit, blocks
 * until the job ends and copies the results out of the main search state. Tests that must act on a
 * running search fill the same two objects themselves and bracket their work with
 * startSearchThreads and waitForSearchThreads. Both objects, the hash table and the settings are
 * shared by the tests, so what one test changes has to be put back or set anew.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/io.h"
#include "board/movegen.h"
#include "board/settings.h"
#include "board/tools.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/tablebase.h"
#include "search/tablebase_access.h"

#include <unistd.h>
#include "tests/board/reference_moves.h"
#include "tests/support.h"

namespace {

// Restores the process-wide search settings that a test changes.
struct SearchSettingsScope {
    SearchSettingsScope() = default;
    // Also runs when a failed ASSERT returns from the test early. Only these two settings are put
    // back; the tests reset job fields and the tablebase path by hand.
    ~SearchSettingsScope() {
        setNumberOfThreads(1);
        iterationLimit.store(MAX_ITERATIONS);
    }
};

// Results copied out of the main search state, so that a test can compare them after a later run
// has overwritten that state.
struct SearchRun {
    Move move;
    int value;
    std::uint64_t nodes;
    std::int64_t milliseconds;
    std::vector<int> pv;
};

// Counts nothing: it is the do-nothing default callback for tests that do not look at search
// events.
void countEvent(int, SearchState*) {}

// The tests read its position again after a search, to check the move found against the root.
SearchState rootState;
// Not cleared between runs: solutions and mateDepth keep their contents, so a test that fills them
// empties them at its end.
SearchJob job;

// Runs one search job on the root set up from the FEN and waits for it.
SearchRun runSearch(const char* fen, int threads, int iterations, std::int64_t hardLimit = 0,
                    SearchCallback callback = countEvent, int type = SEARCH_JOB_SEARCH, std::int64_t target = -1) {
    // Wipes the limits and ponder mode of the previous run. The callback and limits are stored
    // only after the FEN setup, because that setup writes the search part of the record too.
    std::memset(&rootState, 0, sizeof rootState);
    clearPosition(&rootState.position);
    EXPECT_EQ(setStartPositionFromFen(&rootState, fen), 0) << fen;
    rootState.callback = callback;
    // A negative target means that it equals the hard limit. A hard limit of 300 with target
    // 100000 leaves the hard limit as the one that ends the search; 0 for both sets no time limit.
    rootState.timeTarget = target >= 0 ? target : hardLimit;
    rootState.hardTimeLimit = hardLimit;
    job.type = type;
    job.searchState = &rootState;
    job.bestMove = NO_MOVE;
    setNumberOfThreads(threads);
    iterationLimit.store(iterations);
    const auto start = std::chrono::steady_clock::now();
    runSearchJob(&job);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const SearchState* main = getMainSearchState();
    // The value is stored inside the move. The cast to 16 bits keeps the sign: a value field of
    // 35536 reads as -30000.
    SearchRun run{main->bestMove,
                  static_cast<std::int16_t>(getMoveValue(main->bestMove)),
                  main->nodeCount,
                  std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(),
                  {}};
    for (int i = 0; i < main->pv.length; ++i) run.pv.push_back(main->pv.moves[i]);
    return run;
}

std::string moveText(Move move) {
    char text[8];
    getMoveText(move, text);
    return text;
}

// Every move of the line is legal in turn from the root.
bool isLegalLine(const char* fen, const std::vector<int>& line) {
    // The line is played out on a board of its own, and each move is checked before it is made. An
    // empty line passes, so a caller that needs a line must check for one.
    BoardState* state = makeTestState(fen);
    for (int move : line) {
        if (!isLegalMove(&state->position, move)) return false;
        makeMove(state, move);
    }
    return true;
}

// Mate values are 30000 less the plies to mate: 29999 is mate on the first move, 29997 takes three
// plies and 29995 five.
TEST(Search, MatesAreFoundWithTheirLines) {
    SearchSettingsScope scope;
    const struct {
        const char* fen;
        const char* move;
        int value;
        int iterations;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1-d8", 29999, 64},
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", "d5-f6", 29997, 64},
        {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", "f8-c5", 29995, 64},
    };
    for (int threads : {1, 8}) {
        for (const auto& c : cases) {
            const SearchRun run = runSearch(c.fen, threads, c.iterations);
            EXPECT_EQ(moveText(run.move), c.move) << c.fen << " threads " << threads;
            EXPECT_EQ(run.value, c.value) << c.fen;
            ASSERT_FALSE(run.pv.empty());
            // The low 16 bits are the move itself; the line holds moves without the value that
            // run.move carries above them.
            EXPECT_EQ(run.pv[0], run.move & 0xffff);
            EXPECT_TRUE(isLegalLine(c.fen, run.pv)) << c.fen;
            // The mate rule stopped it: no time limit was set.
            EXPECT_LT(getMainSearchState()->iteration, 64);
            for (int slot = 0; slot < threads; ++slot) {
                const int value = getSearchThreadState(slot)->bestValue;
                // A helper thread may be stopped before it sees the mate, so a slot without a mate
                // value is accepted; one that claims a mate must agree on its length.
                if (value > MATE_SCORE_LIMIT) {
                    EXPECT_EQ(value, c.value) << c.fen << " slot " << slot;
                }
            }
        }
    }
}

// A test-suite search stops in the first iteration whose best move is a solution with a mate
// value, and counts the nodes up to that iteration.
TEST(Search, SolveJobsStopAtTheSolvingIteration) {
    SearchSettingsScope scope;
    const char* fen = "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1";
    BoardState* probe = makeTestState(fen);
    // The position must be set up first, since the list is initialised from it. One solution is
    // then appended, the knight move that starts the mate.
    initializeSimpleMoveList(&job.solutions, &probe->position);
    job.solutions.moves[job.solutions.numberOfMoves++] = getPackedMove(D5, F6, 0);
    const SearchRun solved = runSearch(fen, 1, 64, 0, countEvent, SEARCH_JOB_SOLVE);
    EXPECT_EQ(moveText(solved.move), "d5-f6");
    // Read now, because the next run overwrites the main search state.
    const int solvingIteration = getMainSearchState()->iteration;
    // The same search without solutions runs on until the mate lies within its depth.
    runSearch(fen, 1, 64);
    EXPECT_LT(solvingIteration, getMainSearchState()->iteration);
    EXPECT_GT(solved.value, 20000);
    // Emptied only here, so the second run still had the solution in its list; the job type alone
    // made the difference.
    job.solutions.numberOfMoves = 0;
}

// The first position is checkmate and the second stalemate. Both give -30000, so the value of a
// root without moves does not tell the two apart.
TEST(Search, MatedAndStalematedRootsEndAtOnce) {
    SearchSettingsScope scope;
    for (const char* fen : {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}) {
        const SearchRun run = runSearch(fen, 1, 64);
        EXPECT_EQ(run.move & 0xffff, NO_MOVE) << fen;
        EXPECT_EQ(run.value, -30000);
    }
}

// Legal at the root, with a legal line, for many positions from random play: checks, en
// passant, promotions; small depths and short limits, one and eight threads.
TEST(Search, NeverAnIllegalMove) {
    SearchSettingsScope scope;
    const char* starts[] = {startPositionFen, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                            "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1"};
    // The fixed seed gives the same choice of random numbers on each run, so the games can be
    // replayed after a failure.
    std::mt19937 random(2026);
    int searched = 0;
    // The game is kept apart from rootState, which runSearch overwrites at each ply; the position
    // passes between them as a FEN.
    static SearchState gameState;
    for (const char* start : starts) {
        gameState = SearchState{};
        clearPosition(&gameState.position);
        ASSERT_EQ(setStartPositionFromFen(&gameState, start), 0);
        SearchState* game = &gameState;
        for (int ply = 0; ply < 40; ++ply) {
            char fen[FEN_BUFFER_SIZE];
            getFen(&game->position, fen);
            MoveList legal;
            getLegalMoves(game, &legal);
            // The two remainders repeat every six searches and cover all four mixes: search 0 has
            // eight threads at depth 3, 1 has one thread with 15 ms, 2 has one thread at depth 3,
            // and 3 has eight threads with 15 ms.
            const int threads = searched % 3 == 0 ? 8 : 1;
            const SearchRun run = searched % 2 == 0 ? runSearch(fen, threads, 3) : runSearch(fen, threads, 64, 15);
            ++searched;
            if (legal.numberOfMoves == 0) {
                EXPECT_EQ(run.move & 0xffff, NO_MOVE) << fen;
                break;
            }
            EXPECT_EQ(containsMove(&legal, run.move), 1) << fen;
            EXPECT_TRUE(isLegalLine(fen, run.pv)) << fen;
            makeMove(game, legal.moves[random() % legal.numberOfMoves]);
            if (game->ply >= 60) break;
        }
    }
    // Four games of 40 plies give at most 160 searches; the bound notices games that ended too
    // early to test much.
    EXPECT_GT(searched, 100);
}

TEST(Search, HardLimitsEndTheSearchInTime) {
    SearchSettingsScope scope;
    for (int threads : {1, 8}) {
        // A far target: only the hard limit ends it.
        const SearchRun run = runSearch(startPositionFen, threads, 64, 300, countEvent, SEARCH_JOB_SEARCH, 100000);
        // The window is lopsided on purpose: a search may end 50 ms early at most, but up to 1200
        // ms late, as eight threads can be slow to finish on a loaded machine.
        EXPECT_GE(run.milliseconds, 250);
        EXPECT_LT(run.milliseconds, 1500);
        EXPECT_EQ(isLegalMove(&rootState.position, run.move), 1);
    }
    // A limit met inside the first iteration still gives a move: the first iteration completes.
    const SearchRun quick = runSearch("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 1, 64, 1);
    EXPECT_EQ(isLegalMove(&rootState.position, quick.move), 1);
}

TEST(Search, OnlyAStopEndsASearchWithoutLimit) {
    SearchSettingsScope scope;
    // Set up by hand, because runSearch would block until the end. The iteration limit is not set
    // here, so the test relies on earlier scopes having put back MAX_ITERATIONS.
    std::memset(&rootState, 0, sizeof rootState);
    clearPosition(&rootState.position);
    ASSERT_EQ(setStartPositionFromFen(&rootState, startPositionFen), 0);
    job.type = SEARCH_JOB_SEARCH;
    job.searchState = &rootState;
    setNumberOfThreads(4);
    startSearchThreads(&job);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(loadShared(getMainSearchState()->searchStatus), STATUS_RUNNING);
    const auto stop = std::chrono::steady_clock::now();
    requestSearchStop();
    waitForSearchThreads();
    const auto latency = std::chrono::steady_clock::now() - stop;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(latency).count(), 300);
    EXPECT_EQ(isLegalMove(&rootState.position, getMainSearchState()->bestMove), 1);
    // The thread that ended last left its move in the job.
    bool fromASlot = false;
    for (int slot = 0; slot < 4; ++slot)
        fromASlot |= isSameMove(loadShared(job.bestMove), getSearchThreadState(slot)->bestMove);
    EXPECT_TRUE(fromASlot);
}

// A stop requested before the search has a best root move waits for one.
TEST(Search, AnEarlyStopStillGivesAMove) {
    SearchSettingsScope scope;
    for (int threads : {1, 8}) {
        std::memset(&rootState, 0, sizeof rootState);
        clearPosition(&rootState.position);
        ASSERT_EQ(
            setStartPositionFromFen(&rootState, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"),
            0);
        job.type = SEARCH_JOB_SEARCH;
        job.searchState = &rootState;
        setNumberOfThreads(threads);
        startSearchThreads(&job);
        // No pause before the request, so it can arrive before a thread has finished its first
        // root move.
        requestSearchStop();
        waitForSearchThreads();
        EXPECT_EQ(isLegalMove(&rootState.position, getMainSearchState()->bestMove), 1) << threads;
    }
}

// Positions whose first root move alone takes minutes to search: a stop request or a hard limit
// still ends the first iteration at once, with a legal move.
TEST(Search, StopsAndLimitsEndAHugeFirstIteration) {
    SearchSettingsScope scope;
    const char* const fens[] = {
        "rrrrkrrr/bbbbbbbb/8/8/8/8/BBBBBBBB/RRRRKRRR w - - 0 1",
        "qqqqkqqq/1qqqqq2/8/8/8/8/1QQQQQ2/QQQQKQQQ w - - 0 1",
    };
    for (const char* fen : fens) {
        for (int threads : {1, 4}) {
            // A hard limit of 1 ms.
            const SearchRun limited = runSearch(fen, threads, 64, 1, countEvent, SEARCH_JOB_SEARCH, 1000);
            BoardState* state = makeTestState(fen);
            EXPECT_EQ(isLegalMove(&state->position, limited.move), 1) << fen;
            // Iteration 1 shows that the search was cut off inside the first iteration, and the
            // node bound that it did not run on for long after the limit.
            EXPECT_EQ(getMainSearchState()->iteration, 1) << fen;
            EXPECT_LT(getTotalNodeCount(), 5000000u) << fen;
            // A stop request right after the start.
            std::memset(&rootState, 0, sizeof rootState);
            clearPosition(&rootState.position);
            ASSERT_EQ(setStartPositionFromFen(&rootState, fen), 0);
            job.type = SEARCH_JOB_SEARCH;
            job.searchState = &rootState;
            setNumberOfThreads(threads);
            startSearchThreads(&job);
            // A short pause lets the threads get into the first iteration, so that the request
            // interrupts running work.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            requestSearchStop();
            waitForSearchThreads();
            EXPECT_EQ(isLegalMove(&state->position, getMainSearchState()->bestMove), 1) << fen;
            EXPECT_EQ(getMainSearchState()->iteration, 1) << fen;
            EXPECT_LT(getTotalNodeCount(), 5000000u) << fen;
            // Each slot needs a legal move, not only the main one, even if its thread was stopped
            // very early.
            for (int slot = 0; slot < threads; ++slot) {
                EXPECT_EQ(isLegalMove(&state->position, getSearchThreadState(slot)->bestMove), 1) << fen;
            }
        }
    }
}

// Elapsed times come from a clock that a change of the system time does not move.
// The mate search too: the test-suite runner's progress lines subtract its start from that clock.
TEST(Search, TimesFollowTheMonotonicClock) {
    SearchSettingsScope scope;
    for (const int type : {SEARCH_JOB_SEARCH, SEARCH_JOB_MATE_SOLVE}) {
        job.mateDepth = 1;
        runSearch(startPositionFen, 1, 2, 0, countEvent, type);
        const SearchState* main = getMainSearchState();
        const std::int64_t monotonic =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        // A minute of slack covers slow runs, yet a time counted from 1970 would miss by far more,
        // since the steady clock on Linux counts from the start of the machine.
        EXPECT_LE(std::abs(main->startTime - monotonic), 60000) << type << " " << main->startTime;
        EXPECT_LE(std::abs(main->finishTime - monotonic), 60000) << type << " " << main->finishTime;
        EXPECT_LE(std::abs(getMonotonicTimestamp() - monotonic), 1000);
        EXPECT_GE(main->finishTime, main->startTime) << type;
    }
    job.mateDepth = 0;
}

TEST(Search, PonderingPassesItsLimitUntilPonderModeEnds) {
    SearchSettingsScope scope;
    std::memset(&rootState, 0, sizeof rootState);
    clearPosition(&rootState.position);
    ASSERT_EQ(setStartPositionFromFen(&rootState, startPositionFen), 0);
    rootState.ponderMode = 1;
    // Both limits are far below the 600 ms pause, so they have passed by the time the status is
    // read. The search must have noted that and still be running.
    rootState.timeTarget = rootState.hardTimeLimit = 100;
    job.type = SEARCH_JOB_SEARCH;
    job.searchState = &rootState;
    setNumberOfThreads(1);
    startSearchThreads(&job);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    SearchState* main = getMainSearchState();
    EXPECT_EQ(loadShared(main->searchStatus), STATUS_RUNNING);
    EXPECT_EQ(loadShared(main->timeIsUpWhilePondering), 1);
    const auto cleared = std::chrono::steady_clock::now();
    // No stop is requested: with the time already up, ending ponder mode has to be enough to
    // finish the search.
    clearPonderMode();
    waitForSearchThreads();
    const auto latency = std::chrono::steady_clock::now() - cleared;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(latency).count(), 500);
}

TEST(Search, OneLegalMoveStopsAfterASixteenthOfTheTarget) {
    SearchSettingsScope scope;
    // The white king in check has a single escape.
    const SearchRun run = runSearch("k7/8/8/8/8/8/1q6/K7 w - - 0 1", 1, 64, 3200);
    EXPECT_EQ(moveText(run.move), "a1-b2");
    // A sixteenth of 3200 ms is 200 ms; the bound leaves room for a slow machine while staying at
    // half the target.
    EXPECT_LT(run.milliseconds, 1600);
}

// Linux lists one entry per thread in this directory. Names starting with a dot are skipped, as
// they are the directory itself and its parent; the result is 0 if it cannot be opened.
int countProcessThreads() {
    int count = 0;
    if (DIR* directory = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(directory)) count += entry->d_name[0] != '.';
        closedir(directory);
    }
    return count;
}

TEST(Search, ThreadsShareTheTableAndLeaveNothingBehind) {
    SearchSettingsScope scope;
    const int dateBefore = getHashTableDate(&sharedHashTable);
    runSearch(startPositionFen, 8, 4);
    // Counted after a first search: sanitizers start helper threads of their own on first use.
    const int threadsBefore = countProcessThreads();
    // Eight threads move the date on by eight, and it wraps at 16: a date of 12 becomes 4.
    EXPECT_EQ(getHashTableDate(&sharedHashTable), (dateBefore + 8) % 16);
    EXPECT_GT(sharedHashTable.entriesUsed.load(), 0u);
    std::uint64_t sum = 0;
    for (int slot = 0; slot < 8; ++slot) sum += getSearchThreadState(slot)->nodeCount;
    EXPECT_EQ(loadShared(job.totalNodes), sum);
    // Thread counts cycle from 1 to 8 and only even rounds request a stop. The job type and the
    // limit of 4 iterations carry over from runSearch above.
    for (int round = 0; round < 500; ++round) {
        std::memset(&rootState, 0, sizeof rootState);
        clearPosition(&rootState.position);
        ASSERT_EQ(setStartPositionFromFen(&rootState, startPositionFen), 0);
        job.searchState = &rootState;
        setNumberOfThreads(1 + round % 8);
        startSearchThreads(&job);
        if (round % 2 == 0) requestSearchStop();
    }
    waitForSearchThreads();
    EXPECT_EQ(countProcessThreads(), threadsBefore);
}

// A key of 0 marks an empty slot. The scan walks the whole table, so it belongs after a search has
// ended.
std::uint64_t countFilledSlots(const HashTable& table) {
    std::uint64_t filled = 0;
    for (std::uint64_t i = 0; i < table.tableSize; ++i) filled += table.entries[i].key != 0 ? 1 : 0;
    return filled;
}

// The threads gather their claimed slots and report them at their clock polls and at the end:
// after a search from an empty table every filled slot has been counted (exactly once with one
// thread, whose date does not move during the search; at least once with eight).
TEST(Search, EveryClaimedSlotIsCounted) {
    SearchSettingsScope scope;
    const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    newGameFlag.store(true);
    runSearch(fen, 1, 6);
    // Keeps the next comparison from passing on an empty table, where both sides would be 0.
    EXPECT_GT(countFilledSlots(sharedHashTable), 1000u);
    EXPECT_EQ(sharedHashTable.entriesUsed.load(), countFilledSlots(sharedHashTable));
    newGameFlag.store(true);
    runSearch(fen, 8, 6);
    EXPECT_GE(sharedHashTable.entriesUsed.load(), countFilledSlots(sharedHashTable));
    // Nothing may stay behind in a thread's own tally, or the shared count would fall short.
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(getSearchThreadState(slot)->claimedHashEntries, 0u) << slot;
}

TEST(Search, FixedDepthSearchesRepeatExactly) {
    SearchSettingsScope scope;
    const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    newGameFlag.store(true);
    const SearchRun first = runSearch(fen, 1, 4);
    // Fills the table with entries of another position, so the repeat matches only if the new game
    // flag really gives a fresh start. One thread is used because several would race for the
    // table.
    runSearch(startPositionFen, 1, 3);
    newGameFlag.store(true);
    const SearchRun second = runSearch(fen, 1, 4);
    EXPECT_EQ(first.move, second.move);
    EXPECT_EQ(first.value, second.value);
    EXPECT_EQ(first.nodes, second.nodes);
    EXPECT_EQ(first.pv, second.pv);
    // The search itself clears the flag once it has acted on it.
    EXPECT_FALSE(newGameFlag.load());
}

TEST(Search, AspirationDeltaAndTables) {
    // The three cases fit half the distance from the third argument to the first, with a floor of
    // 10: (60 - 30) / 2 is 15, (35 - 30) / 2 is raised to 10, and (50 - 0) / 2 is 25.
    EXPECT_EQ(getAspirationDelta(60, 45, 30), 15);
    EXPECT_EQ(getAspirationDelta(35, 32, 30), 10);
    EXPECT_EQ(getAspirationDelta(50, 0, 0), 25);
    // The tables are sampled at these columns: row 16, column 12 holds 3 in the first table and 5
    // in the second. No sampled cell holds 1; reductions go from 0 straight to 2.
    const int columns[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 63};
    const struct {
        int row;
        int pv[12], nonPv[12];
    } rows[] = {
        {2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2}},
        {4, {0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2}, {0, 0, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4}},
        {8, {0, 0, 0, 0, 2, 2, 2, 2, 3, 3, 3, 3}, {0, 0, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}},
        {16, {0, 0, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4}, {0, 2, 3, 3, 4, 4, 5, 6, 6, 7, 8, 8}},
        {63, {0, 0, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}, {0, 2, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const auto& r : rows) {
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(pvReductionTable[r.row][columns[i]], r.pv[i]) << r.row << " " << columns[i];
            EXPECT_EQ(nonPvReductionTable[r.row][columns[i]], r.nonPv[i]) << r.row << " " << columns[i];
        }
    }
    EXPECT_EQ(pvReductionTable[0][5], 0);
    // Each limit is 3 plus a power of two whose exponent is k * 3 / 8 rounded down: k = 10 gives
    // exponent 3 and 3 + 8 = 11, k = 31 gives exponent 11 and 2051.
    const int limits[32] = {4,  4,  4,  5,   5,   5,   7,   7,   11,  11,  11,  19,   19,   19,   35,   35,
                            67, 67, 67, 131, 131, 131, 259, 259, 515, 515, 515, 1027, 1027, 1027, 2051, 2051};
    for (int k = 0; k < 32; ++k) EXPECT_EQ(moveCountLimit[k], limits[k]) << k;
}

TEST(Search, UnknownJobTypesSearchNothing) {
    SearchSettingsScope scope;
    // Type 17 is no known job, yet its three threads must still finish, or this call would not
    // return.
    const SearchRun run = runSearch(startPositionFen, 3, 64, 0, countEvent, 17);
    EXPECT_EQ(run.nodes, 0u);
}

// A king-and-rook ending probes the real tables: hits and a mate score; without tables none.
TEST(Search, TablebaseHitsInARookEnding) {
    SearchSettingsScope scope;
    const char* fen = "8/8/8/4k3/8/8/8/R3K3 w - - 0 1";
    // A path without tables gives the run to compare with. It also means that the skip below
    // leaves no table path behind.
    setTablebasePath("/nonexistent-directory");
    SearchRun without = runSearch(fen, 1, 6);
    EXPECT_EQ(getMainSearchState()->tbHits, 0u);
    EXPECT_LT(without.value, 29899);
    const char* directory = "/usr/share/gaviotatb/gtb4";
    if (!tablebaseLibraryBuiltIn || access(directory, R_OK) != 0) GTEST_SKIP() << "no tablebases here";
    ASSERT_EQ(setTablebasePath(directory), 0);
    // The first run left entries for this same position; without a fresh start they could answer
    // in place of the tables.
    newGameFlag.store(true);
    const SearchRun with = runSearch(fen, 1, 6);
    EXPECT_GT(getMainSearchState()->tbHits, 0u);
    EXPECT_GT(with.value, 29899);
    setTablebasePath("/nonexistent-directory");
}

}  // namespace
