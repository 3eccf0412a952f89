#pragma once
// Evaluation entry: the static evaluation of a position from the side to move's view. Every
// term is a packed (opening, endgame) value summed in white's favour into the caller's
// EvaluationRecord; the sum is scaled by the favoured side's winning chances, blended by the
// phase and turned to the side to move only at the end. The pawn structure is cached per thread
// in a table of 65,536 PawnHashEntry records (index: the low 16 bits of the pawn key; the whole
// key is the check); the king-and-pawn table ends drawn king-and-pawn endings at 0 at once.
// Nothing here keeps state between calls: the record is scratch, the caches are the caller's.

#include <array>
#include <cstdint>

#include "board/bitboard.h"
#include "board/encoding.h"
#include "board/position.h"

// The cached shelter value of one king: key = king square, pawns and that colour's castling
// rights; 0 = empty. Each search thread owns a table of KING_SAFETY_HASH_TABLE_SIZE entries.
struct KingSafetyHashEntry {
    std::uint64_t key;
    int value;
};
constexpr int KING_SAFETY_HASH_TABLE_SIZE = 1 << 19;

// Scratch record of one evaluation, [2] = per colour, white first. "Front" is seen from the
// pawn's own colour. The pawn fields of the first cached group (pawnAttacks, passedPawns,
// hasPassedPawns, holes, potentialPawnAttacks, the pawn weights) are valid in every call; the
// other pawn fields only in a call that computed the pawn structure, and only the pawn-structure
// code reads them. Fields the pawn structure does not write are left as the caller's stack had them.
struct EvaluationRecord {
    Bitboard pawnFrontSpan[2];                 // the colour's pawns and every square in front of them
    Bitboard pawnRearSpan[2];                  // every square behind the colour's pawns, pawns excluded
    Bitboard potentialPawnAttacks[2];          // attacked now or after one safe advance
    Bitboard pawnAttacks[2];                   // attacked by the colour's pawns
    Bitboard doubledPawns[2];                  // pawns with an own pawn in front on the file
    Bitboard passedPawns[2];                   // passed pawns
    Bitboard candidatePawns[2];                // candidate passed pawns
    Bitboard potentialPassedPawns[2];          // blocked, defended pawns no enemy pawn beside or ahead touches
    std::uint8_t hasPassedPawns[2];            // 1 with passed, candidate or potential passed pawns
    Bitboard weakPawns[2];                     // isolated and backward pawns
    Bitboard barredSquares[2];                 // forward path closed by two mutually supported enemy pawns
    Bitboard mobilityArea[2];                  // not attacked by enemy pawns, not holding own pieces
    Bitboard pawnlessPieces[2];                // pieces no own pawn defends
    Bitboard holes[2];                         // centre squares of the colour's half its pawns never defend
    Bitboard kingZone[2];                      // around the king, one rank more forward
    Bitboard attackedBy[2];                    // all squares the colour attacks, filled in stages
    Bitboard reserved[2];                      // kept for the king-safety term's discovered-check sliders
    Bitboard knightAttacks[2];                 // union of the knights' attacks
    Bitboard bishopAttacks[2];                 // union of the bishops' attacks
    Bitboard rookAttacks[2];                   // union of the rooks' attacks
    Bitboard queenAttacks[2];                  // union of the queens' attacks
    Bitboard connectedPawns[2];                // pawns beside or defended by an own pawn
    int kingAttackUnits[2];                    // packed: low half attacker weights, high half attackers
    int kingAttackSquares[2];                  // (attacker, square next to the enemy king) pairs
    int threatCount[2];                        // threats the colour makes
    int invaderCount[2];                       // rooks 1 and queens 2 in the opponent's half
    int lightSquarePawnWeight[2];              // weighted pawns on light squares
    int darkSquarePawnWeight[2];               // weighted pawns on dark squares
    std::uint8_t kingSafetyActive[2];          // the opponent has a queen and one more piece
    KingSafetyHashEntry* kingSafetyHashTable;  // the calling thread's king-safety cache
    PackedValue positionalSum;                 // white-relative sum of the pawn, piece and positional terms
    int kingSafetyMargin[2];                   // at least 0: the largest king-danger figure against the colour
};

// One cached pawn structure; key = the structure's pawn key, 0 = empty.
struct PawnHashEntry {
    std::uint64_t key;
    Bitboard pawnAttacks[2];
    Bitboard passedPawns[2];
    Bitboard holes[2];
    Bitboard potentialPawnAttacks[2];
    std::uint8_t hasPassedPawns[2];
    PackedValue structureValue;  // white-relative
    int lightSquarePawnWeight[2];
    int darkSquarePawnWeight[2];
};
static_assert(sizeof(PawnHashEntry) == 96, "the same layout on both targets");

constexpr int PAWN_HASH_TABLE_SIZE = 65536;
using PawnHashTable = std::array<PawnHashEntry, PAWN_HASH_TABLE_SIZE>;
inline int getPawnHashIndex(std::uint64_t pawnHashValue) { return static_cast<int>(pawnHashValue & 0xffff); }

// (20, 10) for the side to move, white-relative.
inline constexpr PackedValue tempoValue[2] = {packValues(20, 10), -packValues(20, 10)};

// Sets every key of a table of PAWN_HASH_TABLE_SIZE entries to 0 (empty).
void clearPawnHashTable(PawnHashEntry* table);
// Sets the key of every king-safety entry to 0.
void clearKingSafetyHashTable(KingSafetyHashEntry* table);

// The static evaluation from the side to move's view; the tables are the calling thread's caches
// (PAWN_HASH_TABLE_SIZE and KING_SAFETY_HASH_TABLE_SIZE entries).
int getEvaluation(const Position* position, EvaluationRecord* record, PawnHashEntry* pawnHashTable,
                  KingSafetyHashEntry* kingSafetyHashTable);
// True when each side has its king, at most one pawn and nothing else, without an en passant square.
bool isKpkpPosition(const Position* position);
// The white-relative packed value scaled by the favoured side's material scale and blended by
// the phase, truncated toward zero; white-relative.
int interpolateValue(PackedValue value, const Position* position);
// Material, piece-square balance, imbalance and tempo only; side to move's view.
int getBasicValue(const Position* position);
// As getBasicValue, with the record's positionalSum added.
int getFinalValue(const Position* position, const EvaluationRecord* record);
// True when the white-relative value favours the side not to move.
bool favorsOpponent(const Position* position, int value);
// Writes "op=%d eg=%d" of the two halves to the debug log.
void dumpPackedValue(PackedValue value);

inline void addEvaluationBonus(EvaluationRecord* record, Color color, PackedValue value) {
    record->positionalSum += color == WHITE ? value : -value;
}
inline void addEvaluationMalus(EvaluationRecord* record, Color color, PackedValue value) {
    record->positionalSum -= color == WHITE ? value : -value;
}

// Module self-test: exercises the pawn structure on fixed positions and the start position; 0.
int testModuleEvaluation();
int testEvaluationPositions();
int testEvaluationPawnStructure();
int testEvaluationStartPosition();
