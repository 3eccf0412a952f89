/*
 * Fills the reduction and move-count tables and holds the clock checks and small helpers of the
 * search. The tables stay zero until initializeModuleSearch runs, so it must come first. Time
 * control works through shared state: node counting calls checkTime, which may change
 * searchStatus, and nodes then see that and unwind.
 */
#include "search/search.h"

#include <cmath>

#include "board/tools.h"
#include "search/coordination.h"

int pvReductionTable[64][64];
int nonPvReductionTable[64][64];
int moveCountLimit[32];
std::atomic<int> timeCheckCount{0};
std::atomic<int> iterationLimit{MAX_ITERATIONS};

// Yields 0 or at least 2, never 1: row = column = 8 gives 3 with divisor 3.0, 2 with 6.0.
static int getReduction(int row, int column, double divisor) {
    // log(0) is minus infinity; multiplied by log(1) = 0 it would be NaN.
    if (row == 0 || column == 0) return 0;
    const double x = std::log(static_cast<double>(row)) * std::log(static_cast<double>(column)) / divisor + 0.5;
    return x >= 1.0 ? static_cast<int>(std::floor(2.0 * x)) : 0;
}

int initializeModuleSearch() {
    for (int row = 0; row < 64; ++row) {
        for (int column = 0; column < 64; ++column) {
            pvReductionTable[row][column] = getReduction(row, column, 6.0);
            nonPvReductionTable[row][column] = getReduction(row, column, 3.0);
        }
    }
    // Integer division makes steps: k = 0 to 2 give 4, k = 8 gives 11.
    for (int k = 0; k < 32; ++k) moveCountLimit[k] = (1 << (3 * k / 8)) + 3;
    return 0;
}

void setDrawValue(SearchState* state, int value, Color color) {
    state->drawValue[color] = value;
    state->drawValue[1 - color] = -value;
}

void checkHardTimeLimit(SearchState* state) {
    const std::int64_t now = getMonotonicTimestamp();
    storeShared(state->timestamp, now);
    const std::int64_t hardLimit = loadShared(state->hardTimeLimit);
    // A limit of 0 means none, and pondering holds the stop back.
    if (hardLimit != 0 && now - state->startTime >= hardLimit && loadShared(state->searchStatus) == STATUS_RUNNING &&
        loadShared(state->ponderMode) == 0) {
        storeShared(state->searchStatus, STATUS_STOP_REQUESTED);
    }
}

void checkTime(SearchState* state) {
    checkHardTimeLimit(state);
    const int count = timeCheckCount.fetch_add(1, std::memory_order_relaxed);
    // The counter is shared by all searches, so events come on every tenth check overall, starting
    // with the first.
    if (count % 10 == 0 && state->callback != nullptr) state->callback(EVENT_STATISTICS, state);
}

int getAspirationDelta(int latest, int previous, int oldest) {
    const int spread = std::abs(previous - oldest) + std::abs(latest - previous);
    // Halving from 20 up meets the floor of 10 without a jump.
    return spread >= 20 ? spread / 2 : 10;
}
