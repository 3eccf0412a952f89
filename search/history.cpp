/*
 * Fills and halves the history tables of one search state, using two helpers that walk the whole
 * table.
 */
#include "search/history.h"

static void fillTable(std::uint16_t* table, std::uint16_t value) {
    for (int i = 0; i < HISTORY_SIZE; ++i) table[i] = value;
}

static void halveTable(std::uint16_t* table) {
    // Adding 1 first keeps a 1 at 1; 5 becomes 3 and 0 stays 0.
    for (int i = 0; i < HISTORY_SIZE; ++i) table[i] = static_cast<std::uint16_t>((table[i] + 1) >> 1);
}

void clearHistoryValues(SearchState* state) { fillTable(state->historyValue, 0); }

void resetHistoryCounters(SearchState* state) {
    fillTable(state->historyTried, 1);
    fillTable(state->historySuccess, 1);
}

void halveHistoryCounters(SearchState* state) {
    halveTable(state->historyTried);
    halveTable(state->historySuccess);
}

void halveHistoryValues(SearchState* state) { halveTable(state->historyValue); }
