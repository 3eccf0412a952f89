#pragma once
// A search thread's record for the node tests: a position from a FEN, its own small table,
// pawn and king-safety caches and history tables, set up as if the search stood at a given
// ply below the root with a quiet move leading there.

#include <memory>
#include <vector>

#include "evaluation/evaluation.h"
#include "search/hash.h"
#include "search/search_state.h"

struct NodeFixture {
    std::unique_ptr<SearchState> state;
    HashTable* table;  // one of a few tables kept for the process, emptied for the fixture
    std::vector<PawnHashEntry> pawnTable;
    std::vector<KingSafetyHashEntry> kingSafetyTable;
    std::vector<std::uint16_t> historyValue, historyTried, historySuccess;

    // Iteration 2 (so that stops count), running, no best move yet, draw values 0.
    explicit NodeFixture(const char* fen, int ply = 1);
    SearchState* operator->() { return state.get(); }
    // The static evaluation of the current position, with its record.
    int evaluate(EvaluationRecord* record = nullptr);
    // The position's key after the move, found by making and taking it back.
    std::uint64_t keyAfter(Move move);
};

// A callback that ignores every event: with it the nodes build lines.
void ignoreSearchEvent(int event, SearchState* state);
