/*
 * Searches one thread's root position by iterative deepening, in a narrow window around the last
 * iteration's value, until the clock, a short mate, the iteration limit or a stop ends it.
 * iterateSearch owns the root move list and lowers alpha when no move exceeds it; searchRootMove
 * searches a single move and raises beta while that move fails high. Both pass results to
 * registerBestMove, which keeps the best move, its value and its line in the SearchState. Move
 * words carry a value beside the move, and the sorting and time rules depend on it.
 */
#include <cstdlib>

#include "board/attacks.h"
#include "board/tools.h"
#include "evaluation/evaluation.h"
#include "search/alphabeta.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "search/history.h"
#include "search/quiescence.h"
#include "search/search.h"

// The new-game clearing: the first thread that sees the flag empties the shared table and
// its own caches; the others keep theirs.
static void clearForNewGame(SearchState* state) {
    // The exchange reads and lowers the flag in one step, so two threads starting together cannot
    // both empty the shared table.
    if (!newGameFlag.exchange(false, std::memory_order_relaxed)) return;
    resetHashTable(state->hashTable);
    if (state->pawnHashTable != nullptr) clearPawnHashTable(state->pawnHashTable);
    if (state->kingSafetyHashTable != nullptr) clearKingSafetyHashTable(state->kingSafetyHashTable);
}

// Clearing comes before the start time is taken, so it does not count as elapsed search time. The
// history tables are reset for every search, not only for a new game.
static void startSearch(SearchState* state) {
    clearForNewGame(state);
    if (state->historyValue != nullptr) {
        clearHistoryValues(state);
        resetHistoryCounters(state);
    }
    state->startTime = getMonotonicTimestamp();
    state->startTimeProcess = getProcessTimestamp();
    state->tbHits = 0;
    state->numberOfPvLinesSent = 0;
    state->easyMove = 0;
    storeShared(state->timeIsUpWhilePondering, std::uint8_t{0});
    // The lowest value makes alpha start at -MATE_VALUE in iteration 1 and keeps the "dropped by
    // more than 50" tests false there.
    state->previousIterationValue = -MATE_VALUE;
    state->bestMove = NO_MOVE;
    setMoveValue(&state->bestMove, -MATE_VALUE);
    storeShared(state->timestamp, state->startTime + 1);
    state->bestMoveChanged = 0;
}

// Any status but running counts as stopped, so the status must be STATUS_RUNNING before
// iterateSearch is called; runSearchThread sets it. Otherwise registerBestMove would ignore every
// result.
static int isStopped(const SearchState* state) { return loadShared(state->searchStatus) != STATUS_RUNNING; }

// The time target of this iteration's test, rescaled from the stored target; never stored back.
static std::int64_t getRescaledTarget(const SearchState* state, std::int64_t target, int value, int previousIteration,
                                      int previousSearch, int minValue, int maxValue, bool* clearEasyMove,
                                      std::int64_t elapsed) {
    // The first rule that applies wins. A target of 3200 becomes 200 for a single legal move,
    // 12800 after a drop of more than 50, 3200 for a changed best move or unsettled values, 800
    // for an easy move and 1600 otherwise.
    if (state->numberOfRootMoves == 1) return target / 16;
    if (value < previousIteration - 50) {
        *clearEasyMove = elapsed >= target / 32;
        return 4 * target;
    }
    if (state->bestMoveChanged) return target;
    const int reference = std::max(previousIteration, previousSearch);
    // Until 1/32 of the target has passed, minValue and maxValue keep their reversed starting
    // values; both terms then reduce to previousSearch and the spread is 0.
    if (value < reference && std::max(maxValue, previousSearch) - std::min(minValue, previousSearch) > 49)
        return target;
    if (state->easyMove && value >= reference) return target / 4;
    return target / 2;
}

// Returns the best move with its value in the same word. Without legal moves no iteration runs,
// and the result is NO_MOVE valued -MATE_VALUE. The solutions list may be null; it only affects
// the node count and the early stop.
Move iterateSearch(SearchState* state, const MoveList* solutions) {
    startSearch(state);
    MoveList rootMoves;
    getLegalMoves(state, &rootMoves);
    state->numberOfRootMoves = rootMoves.numberOfMoves;
    storePlyState(state);
    std::uint64_t nodesAtSuccess = 0;
    if (rootMoves.numberOfMoves > 0) {
        // Until the first root move has its value the first legal move stands as the best one,
        // so a stop or the clock ends even a first iteration that would take minutes, and still
        // with a legal move.
        state->bestMove = rootMoves.moves[0] & 0xffff;
        setMoveValue(&state->bestMove, -MATE_VALUE);
        int p1 = 0, p2 = 0, p3 = 0, minValue = MATE_VALUE, maxValue = -MATE_VALUE, successCount = 0;
        const int lastIteration = std::min(MAX_ITERATIONS, std::max(1, iterationLimit.load(std::memory_order_relaxed)));
        for (int iteration = 1;; ++iteration) {
            // Step 1. The iteration's window around the previous value.
            state->bestMoveChanged = 0;
            state->iteration = iteration;
            const bool firstIteration = iteration == 1;
            const int delta = getAspirationDelta(p1, p2, p3);
            setPresetMoveValues(&rootMoves);
            storeShared(state->failLow, std::uint8_t{0});
            state->plyRecords[state->ply].staticValueValid = 0;
            getCachedEvaluation(state, state->ply);
            state->selDepth = iteration;
            // With a previous value of 40 and a delta of 10, alpha starts at 30 and beta at 50.
            // Once a move raises alpha to 45, beta for the next move is 55.
            int alpha = std::max(state->previousIterationValue - delta, -MATE_VALUE);
            int widenings = 0;

            // Step 2. Passes over the root moves, widening alpha while none reaches it.
            for (;;) {
                state->rootMoveIndex = 1;
                int best = -MATE_VALUE;
                bool improved = false;
                for (int index = 0; index < rootMoves.numberOfMoves; ++index) {
                    Move* move = &rootMoves.moves[index];
                    const bool fullWindow = index == 0 || firstIteration || widenings > 0;
                    state->currentRootMove = *move;
                    const int beta =
                        std::min(std::max(alpha, state->previousIterationValue) + delta, static_cast<int>(MATE_VALUE));
                    PrincipalVariation child;
                    child.length = 0;
                    const int value = searchRootMove(state, move, alpha, beta, fullWindow, 0, delta, &child);
                    // The nodes of a stopped search return at once: the value means nothing.
                    if (isStopped(state)) break;
                    // Iteration 1 gives every move its own value, which the first sort and the
                    // easy-move test need. Later, only a move that beats the best so far gets a
                    // new one.
                    if (value > best || firstIteration) setMoveValue(move, value);
                    // A first move that fails low is still registered, so the best move's word
                    // shows the dropped value even if the search stops before a wider pass.
                    if (index == 0 && best < value && value <= alpha) registerBestMove(state, move, value, &child);
                    if (value > best) {
                        if (value > alpha) {
                            // With a previous value of 40, a new value of -11 raises the flag and
                            // -10 lowers it.
                            storeShared(state->failLow,
                                        static_cast<std::uint8_t>(value < state->previousIterationValue - 50));
                            // Iteration 1 leaves alpha at the bottom, so that later moves also get
                            // real values instead of mere bounds.
                            if (!firstIteration) alpha = value;
                            registerBestMove(state, move, value, &child);
                            improved = true;
                            // The remaining moves of this pass go back to the cheap null-window
                            // test against the raised alpha.
                            widenings = 0;
                        }
                        best = value;
                    }
                    state->rootMoveIndex++;
                }
                if (improved) break;
                ++widenings;
                // With alpha 30 and delta 10, successive failed passes use -10, -170 and -810,
                // then -MATE_VALUE.
                alpha = widenings <= 3 ? std::max(alpha - (delta << (2 * widenings)), -MATE_VALUE) : -MATE_VALUE;
                storeShared(state->failLow, std::uint8_t{1});
                sortMoves(&rootMoves);
                setPresetMoveValues(&rootMoves);
                if (isStopped(state)) break;
            }
            sortMoves(&rootMoves);
            if (firstIteration) {
                state->easyMove = rootMoves.numberOfMoves == 1 ||
                                  getSignedMoveValue(rootMoves.moves[0]) > getSignedMoveValue(rootMoves.moves[1]) + 150;
            }

            // Step 3. Bookkeeping between iterations.
            const std::int64_t now = getMonotonicTimestamp();
            const std::int64_t elapsed = now - state->startTime;
            // Read afresh in each iteration, because setTimeLimits may change it while the search
            // runs.
            const std::int64_t target = loadShared(state->timeTarget);
            const Move bestMove = state->bestMove;
            const int value = getSignedMoveValue(bestMove);
            if (elapsed >= target / 32) {
                minValue = std::min(minValue, value);
                maxValue = std::max(maxValue, value);
            }
            // The old value is saved before it is overwritten: the rescaling below compares the
            // new value with it.
            const int previousIteration = state->previousIterationValue;
            const int previousSearch = state->previousSearchValue;
            state->previousIterationValue = value;
            if (solutions != nullptr && solutions->numberOfMoves > 0 && containsMove(solutions, bestMove)) {
                // Counts successive iterations whose best move is a solution. The node count
                // freezes at the first of them and follows the search again if the solution is
                // lost.
                if (++successCount == 1) nodesAtSuccess = state->nodeCount;
            } else {
                successCount = 0;
                nodesAtSuccess = state->nodeCount;
            }
            bool clearEasyMove = false;
            const std::int64_t rescaled = getRescaledTarget(state, target, value, previousIteration, previousSearch,
                                                            minValue, maxValue, &clearEasyMove, elapsed);
            if (clearEasyMove) state->easyMove = 0;

            // Step 4. The stop tests, in order.
            bool stop = isStopped(state);
            if (!stop && loadShared(state->hardTimeLimit) != 0 && elapsed >= rescaled) {
                // While pondering, running out of time only raises a flag and the iterations go
                // on; after clearPonderMode a later test can stop the search.
                if (loadShared(state->ponderMode)) {
                    storeShared(state->timeIsUpWhilePondering, std::uint8_t{1});
                } else {
                    stop = true;
                }
            }
            // Ends on a mate no longer than the iteration number: in iteration 5, values from
            // 29995 up or from -29995 down.
            stop = stop || value < iteration - (MATE_VALUE - 1) || value >= MATE_VALUE - iteration;
            stop = stop || iteration >= lastIteration;
            if (!stop && solutions != nullptr && successCount > 0) {
                // A solution valued above 20000 is accepted at once; otherwise it must hold for
                // two iterations and either exceed 24 or have used enough time.
                stop = value > 20000 || (successCount >= 2 && (value > 24 || now - state->startTime > 2999));
            }
            if (stop) {
                storeShared(state->searchStatus, STATUS_STOP_REQUESTED);
                break;
            }
            p3 = p2;
            p2 = p1;
            p1 = value;
        }
    }
    storeShared(state->timeIsUpWhilePondering, std::uint8_t{1});
    storeShared(state->searchStatus, STATUS_STOP_REQUESTED);
    // Ages the stored entries for later searches. Each thread that gets here advances the date, so
    // four threads on one table move it by four, modulo 16.
    incrementHashTableDate(state->hashTable);
    state->finishTime = getMonotonicTimestamp();
    state->finishTimeProcess = getProcessTimestamp();
    if (state->callback != nullptr) state->callback(EVENT_SEARCH_FINISHED, state);
    // Comes after the callback, which still sees the full count; getTotalNodeCount then sums the
    // nodes up to the lasting solution.
    storeShared(state->nodeCount, nodesAtSuccess);
    return state->bestMove;
}

// Repeats the search of one move until its value is below beta, so the result may also be at or
// below alpha. The move is made and unmade in every round, leaving the position as it was.
int searchRootMove(SearchState* state, Move* move, int alpha, int beta, bool fullWindow, int tries, int delta,
                   PrincipalVariation* out) {
    for (;;) {
        // Depth is in half-plies and is rebuilt each round, so the check extension is not added
        // twice. Iteration 5 passes 8 to searchNode, or 10 after a checking move.
        int depth = 2 * state->iteration;
        makeMoveFast(state, *move);
        if (state->callback != nullptr) state->callback(EVENT_CURRENT_MOVE, state);
        // A check at the root extends by one ply.
        PlyRecord& root = state->plyRecords[state->ply - 1];
        // The move has been made, so the active king is the opponent's.
        root.moveGivesCheck = isActiveKingSafe(&state->position) ? 0 : 1;
        if (root.moveGivesCheck) depth += 2;
        int value;
        if (fullWindow) {
            value = -searchNode(state, -beta, -alpha, 1, depth - 2, true, false, out, NO_MOVE);
            if (value < alpha) storeShared(state->failLow, std::uint8_t{1});
        } else {
            value = -searchNode(state, -alpha - 1, -alpha, 1, depth - 2, false, false, out, NO_MOVE);
            if (value > alpha) {
                storeShared(state->failLow, std::uint8_t{1});
                value = -searchNode(state, -beta, -alpha, 1, depth - 2, true, false, out, NO_MOVE);
            }
        }
        unmakeMove(state);
        if (value < beta) return value;
        // Fail high: register from iteration 4 on, widen beta by delta, 4, 16, 64 times, then open it.
        if (state->iteration > 3) {
            // registerBestMove writes the value into the word it is given; the copy keeps this
            // provisional value out of the root list.
            Move copy = *move;
            registerBestMove(state, &copy, value, out);
            storeShared(state->failLow, std::uint8_t{1});
        }
        if (tries <= 3) {
            // With delta 10, a beta of 50 grows to 60, 100, 260 and 900 before it opens fully.
            beta = std::min(beta + (delta << (2 * tries)), static_cast<int>(MATE_VALUE));
            ++tries;
        } else {
            beta = MATE_VALUE;
            tries = 4;
        }
        // The move has already beaten alpha, so another null-window test would tell nothing new.
        fullWindow = true;
    }
}

void registerBestMove(SearchState* state, Move* moveWord, int value, const PrincipalVariation* child) {
    // A stopped search keeps the best move it has (at least the first legal move).
    if (isStopped(state)) return;
    setMoveValue(moveWord, value);
    state->bestValue = value;
    // The line is kept only for a thread that reports; startSearchThreads removes the callback
    // from all slots but 0.
    if (state->callback != nullptr) updatePrincipalVariation(child, &state->pv, *moveWord);
    state->bestMove = *moveWord;
    // An index above 1 means a later move displaced the first one. From iteration 5 on this
    // withdraws the easy-move saving and allows the full time target, unless an earlier time rule
    // applies.
    if (state->iteration > 4 && state->rootMoveIndex > 1) {
        state->bestMoveChanged = 1;
        state->easyMove = 0;
    }
    // Called last, so that the callback finds the value, line and best move already updated.
    if (state->callback != nullptr) state->callback(EVENT_NEW_BEST_MOVE, state);
}
