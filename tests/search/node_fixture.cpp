/*
 * Builds a search state that stands at a given ply below the root, for tests that call node
 * functions directly. The constructor clears the state, loads the position, empties a table
 * borrowed from takeTable and points the state at it and at the fixture's own vectors. The state
 * owns none of these, so the fixture must outlive its use.
 */
#include "tests/search/node_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "board/attacks.h"
#include "board/fen.h"
#include "search/history.h"

// Tables are blocks the engine never frees, so the fixtures share a few, round robin; no test
// holds more fixtures at once than there are tables.
static HashTable* takeTable() {
    static HashTable tables[8];
    static int next = 0;
    HashTable* table = &tables[next++ % 8];
    // True on a table's first use, as static storage starts out zeroed, or when its exponent has
    // changed; otherwise its block of 2^12 + 3 entries is reused.
    if (table->entries == nullptr || table->exponent != 12) {
        initializeHashTable(table);
        EXPECT_TRUE(allocateHashTable(table, 12));
    }
    return table;
}

NodeFixture::NodeFixture(const char* fen, int ply)
    : state(std::make_unique<SearchState>()),
      table(takeTable()),
      pawnTable(65536),
      kingSafetyTable(524288),
      historyValue(HISTORY_SIZE, 0),
      historyTried(HISTORY_SIZE, 1),
      historySuccess(HISTORY_SIZE, 1) {
    std::memset(static_cast<void*>(state.get()), 0, sizeof(SearchState));
    clearPosition(&state->position);
    EXPECT_EQ(setStartPositionFromFen(state.get(), fen), 0) << fen;
    resetHashTable(table);
    for (PawnHashEntry& entry : pawnTable) entry.key = 0;
    for (KingSafetyHashEntry& entry : kingSafetyTable) entry.key = 0;
    state->hashTable = table;
    state->pawnHashTable = pawnTable.data();
    state->kingSafetyHashTable = kingSafetyTable.data();
    state->historyValue = historyValue.data();
    state->historyTried = historyTried.data();
    state->historySuccess = historySuccess.data();
    state->iteration = 2;
    state->selDepth = 2;
    state->searchStatus = STATUS_RUNNING;
    state->bestMove = NO_MOVE;
    state->callback = nullptr;
    state->drawValue[WHITE] = state->drawValue[BLACK] = 0;
    // The plies above: quiet moves that captured nothing; the last one gave check when the side
    // to move is in check.
    state->ply = ply;
    for (int p = 0; p < ply; ++p) {
        PlyRecord& record = state->plyRecords[p];
        record.currentMove = NO_MOVE;
        record.capturedPiece = NO_PIECE;
        record.enPassantSquare = NO_SQUARE;
        record.moveGivesCheck = 0;
        for (int& killer : record.killerMove) killer = NO_MOVE;
    }
    // ply must be at least 1, because this writes the record above it. It has to follow the loop,
    // which sets the flag to 0.
    state->plyRecords[ply - 1].moveGivesCheck = isActiveKingSafe(&state->position) == 0 ? 1 : 0;
    for (std::uint64_t& key : state->hashHistory) key = 0;
}

int NodeFixture::evaluate(EvaluationRecord* record) {
    EvaluationRecord local;
    return getEvaluation(&state->position, record != nullptr ? record : &local, pawnTable.data(),
                         kingSafetyTable.data());
}

// The move is made on a copy, so the fixture's own position stays as it is and nothing has to be
// unmade.
std::uint64_t NodeFixture::keyAfter(Move move) {
    SearchState copy = *state;
    makeMove(&copy, move);
    return copy.position.hashValue;
}

void ignoreSearchEvent(int, SearchState*) {}
