#pragma once
// Test-only trace of positionalSum by term. Every term function is a template on a trace type
// and reports each addition it makes to positionalSum through addTermValue:
//   - NoTrace: the engine's type. Its record call is an empty inline function and its flag is a
//     compile-time false, so the optimiser removes every trace call; the normal build pays nothing.
//   - TermTrace: the tests' type. It sums every addition by term and by the colour it favours,
//     each from that colour's own view, so tests can check one term at a time even where the
//     whole evaluation hides it (a drawn king-and-pawn ending returns 0 first).
// A module with term functions instantiates both types explicitly in its .cpp and offers a
// plain overload that uses NoTrace; the engine calls only that one.
//
// Use in a term function:
//   template <class Trace> void evaluateSomething(const Position* p, EvaluationRecord* r, Trace& trace) {
//       addTermValue(r, trace, TERM_SPACE, WHITE, packValues(4, 0));
//   }
//   template void evaluateSomething<NoTrace>(const Position*, EvaluationRecord*, NoTrace&);
//   template void evaluateSomething<TermTrace>(const Position*, EvaluationRecord*, TermTrace&);
// A test reads trace.getWhiteValue(TERM_SPACE): white's sum minus black's, white-relative like
// positionalSum; the white-relative sum over all terms equals the change of positionalSum.

#include <array>
#include <type_traits>

#include "board/encoding.h"
#include "evaluation/evaluation.h"

// One id per term of positionalSum; TERM_COUNT is the number of ids.
enum EvaluationTerm : int {
    TERM_PAWN_STRUCTURE,       // the cached pawn-structure value
    TERM_MOBILITY,             // squares a piece reaches
    TERM_MINOR_PIECE_PAIRING,  // a knight against bishops of one square colour only
    TERM_OUTPOST,              // a piece no enemy pawn can drive away
    TERM_HOLES,                // attacking or standing on the enemy's holes
    TERM_BISHOP_PAWN_COLOUR,   // pawns on the bishop's square colour
    TERM_BISHOP_PAWN_TARGETS,  // undefended enemy pawns behind the bishop on its colour
    TERM_THREATS,              // attacks on enemy pieces
    TERM_PAWN_THREATENED,      // a piece standing on an enemy pawn's attack
    TERM_PINS,                 // the single piece between a slider and the enemy king
    TERM_ROOK_FILE,            // open and half-open files
    TERM_TRAPPED_ROOK,         // a rook shut in by its own king or men
    TERM_SEVENTH_RANK,         // rooks and queens on the seventh rank
    TERM_ROOK_BEFORE_PASSER,   // a lone rook standing in front of its own passer
    TERM_TRAPPED_BISHOP,       // bishops hemmed in by pawns
    TERM_KING_SAFETY,          // shelter and attack on the king
    TERM_BLOCKED_PAWNS,        // pawns with an occupied square ahead
    TERM_PASSED_PAWNS,         // passed pawns
    TERM_UNSTOPPABLE_PASSER,   // passed pawns the lone enemy king cannot catch
    TERM_MATING_DRIVE,         // driving a bare king in a pawnless ending
    TERM_INVASION,             // men in the enemy half
    TERM_SPACE,                // safe squares behind the own pawns
    TERM_MULTIPLE_THREATS,     // more than one threat
    TERM_COUNT
};

// The engine's trace: records nothing and costs nothing.
struct NoTrace {
    static constexpr bool enabled = false;
    constexpr void record(EvaluationTerm, Color, PackedValue) {}
};
static_assert(std::is_empty_v<NoTrace>);

// The tests' trace: [term][colour] sums of the values each colour gained, from its own view.
struct TermTrace {
    static constexpr bool enabled = true;
    std::array<std::array<PackedValue, 2>, TERM_COUNT> values{};

    void record(EvaluationTerm term, Color color, PackedValue value) { values[term][color] += value; }
    // The term's white-relative sum: white's gains minus black's.
    PackedValue getWhiteValue(EvaluationTerm term) const { return values[term][WHITE] - values[term][BLACK]; }
    // The white-relative sum of every term.
    PackedValue getWhiteTotal() const {
        PackedValue total = 0;
        for (int term = 0; term < TERM_COUNT; ++term) total += getWhiteValue(static_cast<EvaluationTerm>(term));
        return total;
    }
};

// Adds a value in the colour's favour to positionalSum and reports it to the trace.
template <class Trace>
inline void addTermValue(EvaluationRecord* record, Trace& trace, EvaluationTerm term, Color color, PackedValue value) {
    addEvaluationBonus(record, color, value);
    trace.record(term, color, value);
}

// As above for a term function that sums its values locally first (in the colour's favour) and
// adds the sum to positionalSum once.
template <class Trace>
inline void addTermValue(PackedValue* sum, Trace& trace, EvaluationTerm term, Color color, PackedValue value) {
    *sum += value;
    trace.record(term, color, value);
}
