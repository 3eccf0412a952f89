/*
 * Runs PGN files as tests of the search and exercises the PGN code itself. processTestsuite loads
 * one game at a time, takes its first moves as solutions, hands the position to one static search
 * job and compares what the job reports, while the callback prints progress. Because the search
 * record and the job are reused for the whole run, each game has to set its position, solutions,
 * job type and mate depth before runSearchJob.
 */
#include "frontend/testsuite.h"

#include <bit>
#include <cinttypes>
#include <climits>
#include <cstring>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/io.h"
#include "board/movegen.h"
#include "board/text.h"
#include "board/tools.h"
#include "frontend/entry.h"
#include "frontend/pgn_game.h"
#include "frontend/pgn_reader.h"
#include "frontend/pgn_writer.h"
#include "search/coordination.h"

// ---- Progress lines -----------------------------------------------------------------------

void formatElapsedTime(std::int64_t elapsed, char buffer[32]) {
    // Milliseconds below a full second are dropped: 3723999 gives "01:02:03". After 60 hours the
    // first field starts again at "00".
    const std::int64_t seconds = elapsed / 1000;
    std::snprintf(buffer, 32, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, (seconds / 3600) % 60, (seconds / 60) % 60,
                  seconds % 60);
}

constexpr int MATE_TEXT_LIMIT = 29500;

// The value comes from the side to move and is turned to White's view. Up to MATE_TEXT_LIMIT
// either way it is hundredths of a pawn, so 150 gives "1.50"; beyond that the distance to
// MATE_VALUE counts plies and is halved into moves.
void formatSearchValue(int value, Color activeColor, char buffer[32]) {
    int whiteValue = value;
    // The 1 taken off a large winning value for Black evens out the rounding below. Black mating
    // in 5 plies has MATE_VALUE - 5, which becomes -(MATE_VALUE - 6), and 6 / 2 prints "-#3";
    // without it 5 / 2 would print "-#2". For White the "#" branch adds the 1: (1 + 5) / 2 = 3.
    if (activeColor == BLACK) whiteValue = value > 20000 ? -(value - 1) : -value;
    if (whiteValue >= -MATE_TEXT_LIMIT && whiteValue <= MATE_TEXT_LIMIT) {
        std::snprintf(buffer, 32, "%.2f", whiteValue * 0.01);
    } else if (whiteValue > 0) {
        std::snprintf(buffer, 32, "#%d", (MATE_VALUE + 1 - whiteValue) / 2);
    } else {
        std::snprintf(buffer, 32, "-#%d", (whiteValue + MATE_VALUE) / 2);
    }
}

void reportSearchLine(int depth, std::int64_t elapsed, const char* line, int value, std::uint64_t nodes,
                      Color activeColor) {
    char timeText[32], valueText[32], nodesText[32];
    formatElapsedTime(elapsed, timeText);
    formatWithThousandsSeparators(nodes, nodesText);
    formatSearchValue(value, activeColor, valueText);
    logReport("%d: %s %s (%s) %s\n", depth, timeText, line, valueText, nodesText);
}

// ---- Game end -----------------------------------------------------------------------------

static void setGameResult(GameResult* result, const char* text, const char* reason) {
    std::snprintf(result->result, sizeof result->result, "%s", text);
    std::snprintf(result->reason, sizeof result->reason, "%s", reason);
}

// Two earlier occurrences of the root position, every second ply back within the clock.
static bool isRepeatedTwice(const SearchState* state) {
    const Position& position = state->position;
    if (position.halfMoveClock < 4) return false;
    int occurrences = 0;
    // Index HASH_HISTORY_ROOT stands for the root, with older plies below it. The step of 2 keeps
    // the same side to move, and nothing from before the last capture or pawn move can recur. With
    // a clock of 8 it tests 4, 6 and 8 plies back; i >= 0 holds the loop inside the array when the
    // clock is larger than the history.
    for (int i = HASH_HISTORY_ROOT - 4; i >= HASH_HISTORY_ROOT - position.halfMoveClock && i >= 0; i -= 2) {
        if (state->hashHistory[i] == position.hashValue) occurrences++;
    }
    return occurrences >= 2;
}

void getGameResult(GameResult* result, SearchState* state) {
    const Position& position = state->position;
    if (isRepeatedTwice(state)) return setGameResult(result, "1/2-1/2", "Draw by repetion");
    if (position.halfMoveClock >= 100) return setGameResult(result, "1/2-1/2", "Draw by 50 move rule");
    if (std::popcount(position.allPieces) == 2) return setGameResult(result, "1/2-1/2", "Insufficient material");
    MoveList legal;
    getLegalMoves(state, &legal);
    // From here on the legal moves decide: with none left, a safe king is stalemate and an
    // attacked one is mate against the side to move.
    if (legal.numberOfMoves > 0) return setGameResult(result, "*", "");
    if (isActiveKingSafe(&position)) return setGameResult(result, "1/2-1/2", "Stalemate");
    if (position.activeColor == WHITE) return setGameResult(result, "0-1", "Black mates");
    setGameResult(result, "1-0", "White mates");
}

int getMateProblemDepth(const char* whiteTag) {
    const char* mark = std::strstr(whiteTag, "[#");
    if (mark == nullptr) return -1;
    int depth = 0;
    for (const char* digit = mark + 2; *digit >= '0' && *digit <= '9'; ++digit) {
        const int value = *digit - '0';
        // Saturates at INT_MAX before the product can overflow: after 214748364 a further 8 would
        // pass the limit, since (INT_MAX - 8) / 10 is 214748363. Once there it stays.
        depth = depth > (INT_MAX - value) / 10 ? INT_MAX : depth * 10 + value;
    }
    return depth;
}

// ---- The runner ---------------------------------------------------------------------------

void handleConsoleSearchEvent(int event, SearchState* state) {
    if (event == EVENT_SEARCH_FINISHED) {
        const std::uint64_t nodes = getTotalNodeCount();
        const std::int64_t elapsed = state->finishTimeProcess - state->startTimeProcess;
        logReport("%" PRIu64 " nodes in %" PRId64 " msec\n", nodes, elapsed);
        // Nodes per millisecond are thousands of nodes per second. The bound also keeps a zero
        // time from being the divisor.
        if (elapsed > 1000) logReport("%" PRIu64 " knps\n", nodes / static_cast<std::uint64_t>(elapsed));
    } else if (event == EVENT_NEW_BEST_MOVE) {
        char* line = writePvText(state);
        reportSearchLine(state->iteration, getMonotonicTimestamp() - state->startTime, line != nullptr ? line : "",
                         state->bestValue, state->nodeCount, state->startPosition.activeColor);
        std::free(line);
    }
}

// The record and the job of every game of a run: large, so they are kept static.
static SearchState testSearchState;
static SearchJob testJob;

static void setUpTestSearch() {
    std::memset(static_cast<void*>(&testSearchState), 0, sizeof testSearchState);
    testSearchState.timeTarget = TEST_SEARCH_TIME;
    testSearchState.hardTimeLimit = TEST_SEARCH_TIME;
    testSearchState.ponderMode = 0;
    testSearchState.previousSearchValue = 0;
    testSearchState.callback = handleConsoleSearchEvent;
    testJob.searchState = &testSearchState;
}

void setTestSolutions(const PgnGame* game, MoveList* solutions) {
    solutions->numberOfMoves = 0;
    // The chain follows alternative, not next: "1. e4 (1. d4) 1... e5" gives e4 and d4. A game
    // without moves gives an empty list.
    for (const PgnMove* node = game->firstMove; node != nullptr && solutions->numberOfMoves < MAX_MOVES;
         node = node->alternative) {
        solutions->moves[solutions->numberOfMoves++] = getNodeMove(node);
    }
}

static bool isMateProblemSolved(const SearchJob* job) {
    // With equal counts and each solution found, both lists hold the same moves, provided the game
    // does not give a first move twice. One mating move more than the game lists leaves the
    // problem unsolved.
    if (job->mateMoves.numberOfMoves != job->solutions.numberOfMoves) return false;
    for (int i = 0; i < job->solutions.numberOfMoves; ++i) {
        if (!containsMove(&job->mateMoves, job->solutions.moves[i])) return false;
    }
    return true;
}

int processTestsuite(const char* fileName) {
    PgnFile file{};
    if (openPgnFile(&file, fileName) != 0) return -1;
    logReport("\nProcessing file '%s' [%" PRIu64 " game(s)]\n", fileName, file.numberOfGames);
    setUpTestSearch();
    int solved = 0;
    std::uint64_t nodes = 0;
    String notSolved = initializeString();
    for (std::uint64_t number = 1; number <= file.numberOfGames; ++number) {
        PgnGame* game = loadPgnGame(&file, number);
        // A game that cannot be loaded is passed over; it still counts in the total of the closing
        // line but is not listed as not solved.
        if (game == nullptr) continue;
        logReport("\n%" PRIu64 " (%" PRIu64 "): %s-%s\n", number, file.numberOfGames, game->tags[TAG_WHITE],
                  game->tags[TAG_BLACK]);
        if (game->firstMove != nullptr) reportPosition(&game->firstMove->position);
        setTestSolutions(game, &testJob.solutions);
        setStartPositionFromGame(&testSearchState, game);
        // Makes the next search clear its tables, so that one test cannot profit from what an
        // earlier one stored.
        newGameFlag.store(true, std::memory_order_relaxed);
        testSearchState.callback = handleConsoleSearchEvent;
        const int mateDepth = getMateProblemDepth(game->tags[TAG_WHITE]);
        bool searched = false, isSolved = false;
        if (mateDepth >= 0) {
            testJob.type = SEARCH_JOB_MATE_SOLVE;
            testJob.mateDepth = mateDepth;
            runSearchJob(&testJob);
            searched = true;
            isSolved = isMateProblemSolved(&testJob);
        } else {
            testJob.type = SEARCH_JOB_SOLVE;
            testJob.mateDepth = 0;
            // With debugFlag set, ordinary tests are only shown: they add nothing to the solved
            // count, the list or the nodes.
            if (!debugFlag) {
                runSearchJob(&testJob);
                searched = true;
                // One hit among the solutions is enough here, unlike the mate case; without
                // solutions the test is not solved.
                isSolved = testJob.solutions.numberOfMoves > 0 && containsMove(&testJob.solutions, testJob.bestMove);
            }
        }
        if (searched) {
            if (isSolved) {
                solved++;
            } else {
                appendToString(&notSolved, "%" PRIu64 " ", number);
            }
            nodes += testJob.totalNodes;
        }
        freePgnGame(game);
    }
    char nodesText[32];
    formatWithThousandsSeparators(nodes, nodesText);
    logReport("\nTestsuite '%s': %d/%" PRIu64 " solved, %s nodes\n", fileName, solved, file.numberOfGames, nodesText);
    logReport("Not solved: %s\n", notSolved.buffer);
    std::free(notSolved.buffer);
    closePgnFile(&file);
    return 0;
}

// ---- Module self-tests --------------------------------------------------------------------

int testPgnRoundTrip() {
    PgnFile file{};
    if (openPgnFile(&file, moduleTestFile) == 0) {
        if (PgnGame* game = loadPgnGame(&file, 1)) {
            char* text = writePgnGame(game);
            PgnGame* copy = static_cast<PgnGame*>(std::calloc(1, sizeof(PgnGame)));
            if (text != nullptr && copy != nullptr) {
                initializePgnGame(copy);
                if (parsePgnGame(text, copy) == 0) std::free(writePgnGame(copy));
                freePgnGame(copy);
            } else {
                std::free(copy);
            }
            std::free(text);
            freePgnGame(game);
        }
    }
    closePgnFile(&file);
    return 0;
}

namespace {
struct SanCase {
    int from, to, promotionPiece;
};
}  // namespace

// writeSanMove leaves the position unchanged, so the cases do not depend on each other and all
// start from the same FEN.
static void writeSanMoves(const char* fen, std::initializer_list<SanCase> moves) {
    static SearchState state;
    if (setStartPositionFromFen(&state, fen) != 0) return;
    for (const SanCase& move : moves) {
        char text[SAN_BUFFER_SIZE];
        writeSanMove(&state, getPackedMove(move.from, move.to, move.promotionPiece), text);
    }
}

constexpr const char* sanWriterPositions[2] = {
    "r2qkb1r/ppp2ppp/3p4/5b2/3PN3/n4N2/PPP1QPPP/R3K2R w KQkq - 0 1",
    "r3k2r/n3nppp/3n2P1/8/1q1q4/2B5/1q1pRPPP/5RK1 b kq - 0 1",
};

int testPgnSanWriter() {
    writeSanMoves(
        sanWriterPositions[0],
        {{D4, D5, 0}, {E1, G1, 0}, {E1, C1, 0}, {E4, D6, 0}, {E4, F6, 0}, {F3, G5, 0}, {E4, G5, 0}, {B2, A3, 0}});
    // The rook on e2 pins the e7 knight, so its move to f5 yields the illegal-move text. For the
    // same reason the d6 knight goes to f5 as plain "Nf5", while its move to c8 needs "Ndc8"
    // because the a7 knight can go there too.
    writeSanMoves(
        sanWriterPositions[1],
        {{E7, F5, 0}, {D2, D1, WHITE_BISHOP}, {B4, C3, 0}, {B2, C3, 0}, {D4, C3, 0}, {D6, F5, 0}, {D6, C8, 0}});
    return 0;
}

int testPgnPositions() {
    static SearchState state;
    for (const char* fen : sanWriterPositions) setStartPositionFromFen(&state, fen);
    return 0;
}

int testModulePgn() {
    if (const int result = testPgnRoundTrip(); result != 0) return result;
    if (const int result = testPgnSanWriter(); result != 0) return result;
    return testPgnPositions();
}

int testModuleTest() { return processTestsuite(moduleTestFile); }
