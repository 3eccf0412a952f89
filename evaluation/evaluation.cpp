/*
 * Computes the value of a position from the side to move's point of view. Terms are summed as
 * packed opening and endgame pairs relative to white, then scaled, blended by phase and finally
 * negated when black is to move. getEvaluation fills the caller's EvaluationRecord, taking the
 * pawn part from a hash table when it can, and getFinalValue turns that record into the result.
 * getBasicValue takes the same last steps without a record, so it leaves out the positional terms.
 */
#include "evaluation/evaluation.h"

#include <bit>

#include "board/fen.h"
#include "board/io.h"
#include "evaluation/kpkp_bitbase.h"
#include "evaluation/material.h"
#include "evaluation/pawn_structure.h"
#include "evaluation/positional.h"

// Clearing the key is enough, because getEvaluation reads the other fields only when a nonzero key
// matches.
void clearPawnHashTable(PawnHashEntry* table) {
    for (int i = 0; i < PAWN_HASH_TABLE_SIZE; ++i) table[i].key = 0;
}

void clearKingSafetyHashTable(KingSafetyHashEntry* table) {
    for (int i = 0; i < KING_SAFETY_HASH_TABLE_SIZE; ++i) table[i].key = 0;
}

// An en passant square rules the position out because the table lookup takes only the kings, the
// pawns and the side to move. Having no pawn at all is allowed.
bool isKpkpPosition(const Position* position) {
    // No queen, rook, bishop or knight on either side, at most one pawn each.
    return position->materialSignature == 0 && position->numberOfPawns[WHITE] <= 1 &&
           position->numberOfPawns[BLACK] <= 1 && position->enPassantSquare == NO_SQUARE;
}

// The lowest set bit is the pawn's square only while there is at most one pawn, as isKpkpPosition
// ensures. The empty set is handled apart because counting its zeros gives no valid square.
static Square getOnlyPawnSquare(const Position* position, Color color) {
    const Bitboard pawns = position->piecesOfType[PAWN | color];
    return pawns == 0 ? KPKP_NO_PAWN : std::countr_zero(pawns);
}

// This list must match the one in storePawnFields. A field missing from either would keep old or
// undefined content after a hit, and the evaluation would depend on what the table happened to
// hold.
static void loadPawnFields(const PawnHashEntry* entry, EvaluationRecord* record) {
    for (Color color = WHITE; color <= BLACK; ++color) {
        record->pawnAttacks[color] = entry->pawnAttacks[color];
        record->passedPawns[color] = entry->passedPawns[color];
        record->holes[color] = entry->holes[color];
        record->potentialPawnAttacks[color] = entry->potentialPawnAttacks[color];
        record->hasPassedPawns[color] = entry->hasPassedPawns[color];
        record->lightSquarePawnWeight[color] = entry->lightSquarePawnWeight[color];
        record->darkSquarePawnWeight[color] = entry->darkSquarePawnWeight[color];
    }
}

static void storePawnFields(const EvaluationRecord* record, std::uint64_t key, PackedValue structureValue,
                            PawnHashEntry* entry) {
    entry->key = key;
    for (Color color = WHITE; color <= BLACK; ++color) {
        entry->pawnAttacks[color] = record->pawnAttacks[color];
        entry->passedPawns[color] = record->passedPawns[color];
        entry->holes[color] = record->holes[color];
        entry->potentialPawnAttacks[color] = record->potentialPawnAttacks[color];
        entry->hasPassedPawns[color] = record->hasPassedPawns[color];
        entry->lightSquarePawnWeight[color] = record->lightSquarePawnWeight[color];
        entry->darkSquarePawnWeight[color] = record->darkSquarePawnWeight[color];
    }
    entry->structureValue = structureValue;
}

int getEvaluation(const Position* position, EvaluationRecord* record, PawnHashEntry* pawnHashTable,
                  KingSafetyHashEntry* kingSafetyHashTable) {
    // Step 1. The record is scratch: only the sums and the cache pointer start afresh.
    record->positionalSum = 0;
    record->kingSafetyMargin[WHITE] = record->kingSafetyMargin[BLACK] = 0;
    record->kingSafetyHashTable = kingSafetyHashTable;

    // Step 2. The pawn structure depends on the pawns alone; a key of 0 marks an empty entry, so a
    // pawnless position always recomputes (which costs nothing without pawns).
    const std::uint64_t pawnKey = position->pawnHashValue;
    PawnHashEntry* entry = &pawnHashTable[getPawnHashIndex(pawnKey)];
    // Different pawn structures can share a slot, so the full key is compared. A miss overwrites
    // whatever the slot held.
    if (entry->key == pawnKey && pawnKey != 0) {
        loadPawnFields(entry, record);
        record->positionalSum = entry->structureValue;
    } else {
        evaluatePawnStructure(position, record);
        const PackedValue structureValue = getPawnStructureValue(position, record);
        record->positionalSum += structureValue;
        // For a pawnless position this writes key 0, so the slot simply counts as empty again.
        storePawnFields(record, pawnKey, structureValue, entry);
    }

    // Step 3. A drawn king-and-pawn ending is exactly 0; won and lost ones take the ordinary
    // evaluation, which plays them better than a bare verdict would.
    if (isKpkpPosition(position) &&
        getKpkpValue(position->kingSquare[WHITE], getOnlyPawnSquare(position, WHITE), position->kingSquare[BLACK],
                     getOnlyPawnSquare(position, BLACK), position->activeColor) == 0) {
        // This return skips the positional terms, so kingSafetyMargin keeps the zeros from step 1.
        return 0;
    }

    // Step 4. Pieces, king safety, passed pawns, space and threats; sets kingSafetyMargin.
    evaluatePositionalTerms(position, record);

    // Steps 5 and 6.
    return getFinalValue(position, record);
}

int interpolateValue(PackedValue value, const Position* position) {
    const int opening = getOpeningValue(value);
    const int endgame = getEndgameValue(value);
    // The packed int is opening + 65536 * endgame exactly, so its sign is the endgame half's, or
    // the opening half's when the endgame half is 0: the favoured colour, white at 0.
    const int scale = getMaterialScale(position, value);
    const int phase = position->phase;
    // Phase 0 counts only the opening half and phase 256 only the endgame half. At scale 16 both
    // factors are 16 and 256 * 16 cancels the divisor: opening 40, endgame 80 and phase 64 give
    // (81920 + 122880) / 4096 = 50. At scale 8 the endgame factor is 8 but the opening factor is
    // 10, so a reduced scale cuts the opening less: (40960 + 76800) / 4096 gives 28.
    return (endgame * phase * scale + opening * (256 - phase) * ((3 * scale + 16) / 4)) / 4096;
}

static int getSideToMoveValue(const Position* position, PackedValue sum) {
    // The blend is done relative to white because the scale depends on which colour is favoured;
    // the sign is turned only afterwards.
    const int value = interpolateValue(sum, position);
    return position->activeColor == WHITE ? value : -value;
}

int getBasicValue(const Position* position) {
    return getSideToMoveValue(position,
                              getMaterialImbalance(position) + position->balance + tempoValue[position->activeColor]);
}

// The record must already hold the positional sum of this same position, as it does at the end of
// getEvaluation.
int getFinalValue(const Position* position, const EvaluationRecord* record) {
    return getSideToMoveValue(position, getMaterialImbalance(position) + record->positionalSum + position->balance +
                                            tempoValue[position->activeColor]);
}

// The value is relative to white, unlike the results of getEvaluation and getBasicValue. A value
// of 0 favours nobody and gives false for either side.
bool favorsOpponent(const Position* position, int value) {
    return position->activeColor == WHITE ? value < 0 : value > 0;
}

void dumpPackedValue(PackedValue value) { logDebug("op=%d eg=%d\n", getOpeningValue(value), getEndgameValue(value)); }

// Self-tests: they exercise the pawn structure on fixed positions; the unit tests check results.
static int evaluatePawnStructureOfFen(const char* fen) {
    Position position;
    clearPosition(&position);
    if (readFen(fen, &position) != 0) return -1;
    // The FEN reader's result is completed here: the pawn evaluation needs the derived fields, so
    // this has to come before it.
    initializePosition(&position);
    EvaluationRecord record;
    evaluatePawnStructure(&position, &record);
    (void)getPawnStructureValue(&position, &record);
    return 0;
}

int testEvaluationPositions() {
    if (evaluatePawnStructureOfFen("8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - 0 1") != 0) return -1;
    return evaluatePawnStructureOfFen("4k3/2p5/p2p4/P2P4/1PP3p1/7p/7P/4K3 w - - 0 1");
}

static void evaluatePawnStructureOfBoard(Position* position) {
    initializePosition(position);
    EvaluationRecord record;
    evaluatePawnStructure(position, &record);
    (void)getPawnStructureValue(position, &record);
}

// Only the board array is filled in. The position is not ready for evaluation until
// evaluatePawnStructureOfBoard has initialised its derived fields.
static void setKingsAndPawns(Position* position) {
    clearPosition(position);
    position->board[E1] = WHITE_KING;
    position->board[E8] = BLACK_KING;
    for (Square square : {A3, B5, B6, C4, E4, G4, H2}) position->board[square] = WHITE_PAWN;
    for (Square square : {A4, B7}) position->board[square] = BLACK_PAWN;
}

int testEvaluationPawnStructure() {
    Position position;
    setKingsAndPawns(&position);
    evaluatePawnStructureOfBoard(&position);
    position.board[C4] = NO_PIECE;
    position.board[C5] = WHITE_PAWN;
    evaluatePawnStructureOfBoard(&position);
    // Starting afresh puts the pawn back from c5 to c4 before a black pawn is added on d6. The
    // last case keeps that pawn and adds another on g5.
    setKingsAndPawns(&position);
    position.board[D6] = BLACK_PAWN;
    evaluatePawnStructureOfBoard(&position);
    position.board[G5] = BLACK_PAWN;
    evaluatePawnStructureOfBoard(&position);
    return 0;
}

// This checks that the start position can be read and initialised; no evaluation is run on it.
int testEvaluationStartPosition() {
    Position position;
    clearPosition(&position);
    if (readFen(startPositionFen, &position) != 0) return -1;
    initializePosition(&position);
    return 0;
}

int testModuleEvaluation() {
    // The first test that returns nonzero ends the run, and its result is passed on.
    if (const int result = testEvaluationPositions(); result != 0) return result;
    if (const int result = testEvaluationPawnStructure(); result != 0) return result;
    return testEvaluationStartPosition();
}
