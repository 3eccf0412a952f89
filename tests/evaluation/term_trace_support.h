#pragma once
// Term-by-term evaluation for tests: one thread's caches and a run of the positional terms under
// a TermTrace on a record that the evaluation entry prepared (pawn fields valid, sums reset).

#include <memory>

#include "board/position.h"
#include "evaluation/evaluation.h"
#include "evaluation/evaluation_trace.h"
#include "evaluation/positional.h"

// One thread's caches, on the heap: the two tables take several megabytes.
struct TestCaches {
    std::unique_ptr<PawnHashTable> pawns = std::make_unique<PawnHashTable>();
    std::unique_ptr<KingSafetyHashEntry[]> kingSafety =
        std::make_unique<KingSafetyHashEntry[]>(KING_SAFETY_HASH_TABLE_SIZE);
    TestCaches() { clear(); }
    void clear() {
        clearPawnHashTable(pawns->data());
        clearKingSafetyHashTable(kingSafety.get());
    }
    int evaluate(const Position& position, EvaluationRecord* record) {
        return getEvaluation(&position, record, pawns->data(), kingSafety.get());
    }
    int evaluate(const Position& position) {
        EvaluationRecord record;
        return evaluate(position, &record);
    }
    // The positional terms of the position by term; the record holds what they left.
    TermTrace trace(const Position& position, EvaluationRecord* record) {
        evaluate(position, record);
        record->positionalSum = 0;
        record->kingSafetyMargin[WHITE] = record->kingSafetyMargin[BLACK] = 0;
        TermTrace terms;
        evaluatePositionalTerms(&position, record, terms);
        return terms;
    }
};
