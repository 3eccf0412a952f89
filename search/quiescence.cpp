#include "search/quiescence.h"

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/movegen.h"
#include "evaluation/evaluation.h"
#include "search/alphabeta.h"

// Out of line, so that the evaluation record lives on the stack only while it is used and not
// in every frame of the recursion.
[[gnu::noinline]] static int evaluateIntoCache(SearchState* state, PlyRecord* record) {
    EvaluationRecord evaluation;
    record->staticValue =
        getEvaluation(&state->position, &evaluation, state->pawnHashTable, state->kingSafetyHashTable);
    record->staticValueValid = 1;
    return record->staticValue;
}

int getCachedEvaluation(SearchState* state, int ply) {
    PlyRecord* record = &state->plyRecords[ply];
    return record->staticValueValid != 0 ? record->staticValue : evaluateIntoCache(state, record);
}

// The best a capture can hope for: the stand-pat value, a margin, the king-safety margin of the
// node's evaluation, and the material the move wins at once.
static inline int getOptimisticValue(const Position* position, Move move, int standPat, int kingSafetyMargin) {
    const Square from = getFromSquare(move), to = getToSquare(move);
    const Piece promotion = getPromotionPiece(move);
    int value = standPat + 50 + kingSafetyMargin + pieceValue[position->board[to]];
    if (promotion != NO_PIECE) value += pieceValue[promotion] - pieceValue[WHITE_PAWN];
    if (pieceType(position->board[from]) == PAWN && to == position->enPassantSquare) value += pieceValue[WHITE_PAWN];
    return value;
}

// Moves that delta pruning never skips, however low their optimistic value: queen captures,
// queen promotions, pawn steps to the seventh rank and checks.
static inline bool isDeltaPruningExempt(const Position* position, Move move) {
    const Square from = getFromSquare(move), to = getToSquare(move);
    const Piece piece = position->board[from];
    if (pieceType(position->board[to]) == QUEEN || getPromotionPiece(move) == QUEEN) return true;
    if (pieceType(piece) == PAWN && containsSquare(seventhRank[pieceColor(piece)], to)) return true;
    return isCheckingMove(move, position) != 0;
}

int searchQuiescence(SearchState* state, int alpha, int beta, const int ply, const int depth, const bool pvNode,
                     PrincipalVariation* out) {
    Position* position = &state->position;
    PlyRecord* record = &state->plyRecords[ply];

    // Step 1. The parent's make recorded whether its move gave check; the cache belongs to the
    // previous node at this ply until it is cleared.
    const bool inCheck = state->plyRecords[ply - 1].moveGivesCheck != 0;
    record->staticValueValid = 0;
    EvaluationRecord evaluation;
    evaluation.kingSafetyMargin[WHITE] = evaluation.kingSafetyMargin[BLACK] = 0;
    out->length = 0;
    PrincipalVariation line;
    line.length = 0;

    // Steps 2 and 3. Count the node, stop, and the draws by rule, as the main search does.
    if (countNodeAndTestStop(state)) return 0;
    const Color color = position->activeColor;
    if (isDrawByRule(state, ply)) return state->drawValue[color];

    // Step 4. Stand pat: out of check the side may decline every capture. The evaluation also
    // supplies the king-safety margin of delta pruning.
    int standPat = -MATE_VALUE;
    if (!inCheck) {
        standPat = getEvaluation(position, &evaluation, state->pawnHashTable, state->kingSafetyHashTable);
        record->staticValue = standPat;
        record->staticValueValid = 1;
        if (standPat > alpha) {
            if (standPat >= beta) return standPat;
            alpha = standPat;
        }
    }
    int best = standPat;

    // Step 5. The ply records end here.
    if (ply >= 64) return getCachedEvaluation(state, ply);

    // Step 6. Mate-distance pruning: no line from here mates sooner than the ply allows.
    if (!inCheck && alpha < ply - MATE_VALUE) {
        alpha = ply - MATE_VALUE;
        if (alpha >= beta) return ply - MATE_VALUE;
    }
    if (MATE_VALUE + 1 - ply < beta) {
        beta = MATE_VALUE + 1 - ply;
        if (alpha >= beta) return beta;
    }

    // Steps 7 and 8. Evasions in check; else captures, with quiet checks at the first level only.
    // Losing captures are never handed out. The light makes need the node's fields stored.
    MoveList list;
    initializeQuiescenceMoveList(&list, position, record, state->historyValue, NO_MOVE, depth, inCheck);
    storePlyState(state);

    // Step 9. A node in check passes its depth on, so the checks of its level come back.
    const int childDepth = inCheck ? depth : depth - 2;
    const bool deltaPruning = !pvNode && !inCheck;
    const int kingSafetyMargin = evaluation.kingSafetyMargin[color];

    // Step 10.
    for (Move move = getNextMove(&list); move != NO_MOVE; move = getNextMove(&list)) {
        // a. Delta pruning: a capture that cannot reach alpha even optimistically is skipped, but
        // its optimistic value still bounds the node from below.
        if (deltaPruning) {
            const int optimistic = getOptimisticValue(position, move, standPat, kingSafetyMargin);
            if (optimistic < alpha && !isDeltaPruningExempt(position, move)) {
                if (optimistic > best) best = optimistic;
                continue;
            }
        }
        // b. Legality after the light make.
        if (makeMoveFast(state, move) != 0 || isPassiveKingSafe(position) == 0) {
            unmakeMove(state);
            continue;
        }
        record->moveGivesCheck = isActiveKingSafe(position) == 0 ? 1 : 0;
        // c. and d.
        const int value = -searchQuiescence(state, -beta, -alpha, ply + 1, childDepth, pvNode, &line);
        unmakeMove(state);
        if (isSearchAbandoned(state)) return 0;
        // e.
        if (value > best) {
            if (state->callback != nullptr) updatePrincipalVariation(&line, out, move);
            best = value;
            if (value > alpha) {
                if (value >= beta) return value;
                alpha = value;
            }
        }
    }

    // Step 11. In check without a legal evasion: mated here.
    return best == -MATE_VALUE ? ply - MATE_VALUE : best;
}
