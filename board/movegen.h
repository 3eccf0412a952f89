#pragma once
// Movegeneration: move lists and the staged move picker. A MoveList is both a plain list of
// moves with ordering values and the state of the picker, which walks a short list of stage
// codes and generates each class of moves only when the previous one is spent: hash move,
// good captures and queen promotions, killers, quiet moves by history, deferred captures.
// Every stage keeps its moves in descending order of value, ties in generation order.

#include <array>
#include <cstdint>

#include "board/encoding.h"
#include "board/position.h"
#include "board/search_state.h"

// History tables (kept by the search, read by the quiet-move stage) hold one block of 4096
// entries per piece: king 0, queen 1, rook 2, bishop 3, knight 4, pawn 5, black six blocks on.
constexpr int HISTORY_SIZE = 49152;
// By piece code, the first entry of the piece's block; codes below WHITE_KING hold 0.
inline constexpr std::array<int, 16> historyPieceIndex = [] {
    std::array<int, 16> table{};
    for (Piece piece = WHITE_KING; piece < 16; ++piece) {
        int block = 5;
        switch (pieceType(piece)) {
            case KING: block = 0; break;
            case QUEEN: block = 1; break;
            case ROOK: block = 2; break;
            case BISHOP: block = 3; break;
            case KNIGHT: block = 4; break;
            default: break;
        }
        table[piece] = (block + 6 * pieceColor(piece)) * 4096;
    }
    return table;
}();
static_assert(historyPieceIndex == std::array<int, 16>{0, 0, 0, 0, 0, 24576, 8192, 32768, 16384, 40960, 12288, 36864,
                                                       20480, 45056, 4096, 28672});
static_assert(HISTORY_SIZE == 12 * 4096 && historyPieceIndex[BLACK_QUEEN] + 4096 <= HISTORY_SIZE);

// The index of a move in the position before it.
inline int getHistoryIndex(Move move, const Position* position) {
    const auto capped = [](int count) { return count < 8 ? count : 8; };
    const int white = capped(position->numberOfPieces[WHITE] - position->numberOfPawns[WHITE]);
    const int black = capped(position->numberOfPieces[BLACK] - position->numberOfPawns[BLACK]);
    return historyPieceIndex[position->board[getFromSquare(move)]] + 64 * ((white - 1) + 8 * (black - 1)) +
           getToSquare(move);
}

// No position reachable in a game yields more moves in one stage; the inserts guard the bound.
constexpr int MAX_MOVES = 250;

constexpr int STAGE_START = 0, STAGE_END = 1, STAGE_CAPTURES = 2, STAGE_CAPTURES_ONLY = 3, STAGE_KILLERS = 4,
              STAGE_QUIET_MOVES = 5, STAGE_BAD_CAPTURES = 6, STAGE_EVASIONS = 7, STAGE_CHECKS = 8,
              STAGE_QUIET_CHECKS = 9;

struct PieceTargets {
    int square;
    Bitboard targets;
};

struct MoveList {
    Position* position;
    PlyRecord* plyRecord;
    int hashMove;
    int moves[MAX_MOVES + 1];  // one more for the stopper of the linear insertion
    int badCaptures[MAX_MOVES];
    std::uint8_t killerAdded[4];
    PieceTargets pieceTargets[16];
    int numberOfMoves;
    int numberOfBadCaptures;
    int nextIndex;
    int stage;
    int numberOfPieceTargets;
    const std::uint16_t* historyValue;
};

extern int stageList[20];
extern int captureOrder[16];
extern int promotionValue[16];

// Builds the stage lists and the ordering tables.
int initializeModuleMovegeneration();

// Main stages, or evasions when in check; a hash move other than NO_MOVE is preset (not in check).
void initializeStandardMoveList(MoveList* list, Position* position, PlyRecord* plyRecord,
                                const std::uint16_t* historyValue, Move hashMove, int inCheck);
// Evasions in check; else captures only (depth < 0) or captures then quiet checks (depth >= 0).
void initializeQuiescenceMoveList(MoveList* list, Position* position, PlyRecord* plyRecord,
                                  const std::uint16_t* historyValue, Move hashMove, int depth, int inCheck);
// Captures that do not lose, then every checking move (the mate search's last move).
void initializeCheckMoveList(MoveList* list, Position* position, const std::uint16_t* historyValue);
// A container for appended moves; never handed to getNextMove.
void initializeSimpleMoveList(MoveList* list, Position* position);

// The next pseudo-legal move with its ordering value, or NO_MOVE (then always NO_MOVE).
Move getNextMove(MoveList* list);
// The stage that produced the move getNextMove returned last.
inline int getCurrentStage(const MoveList* list) { return stageList[list->stage]; }

constexpr int getSignedMoveValue(Move move) { return move >> 16; }
// Inserts behind every move of equal or greater value (binary search).
void insertMoveSorted(MoveList* list, Move move);
void insertMoveAt(MoveList* list, Move move, int index);
void deleteMoveAt(MoveList* list, int index);
// Removes the first entry of moves equal to the move in its low 16 bits.
void deleteMoveFromList(MoveList* list, Move move);
int containsMove(const MoveList* list, Move move);
int containsFromTo(const MoveList* list, int from, int to);
// Values -30001 - i keep the present order and rank below every generated move.
void setPresetMoveValues(MoveList* list);
// Comparator for a descending sort by signed value.
int compareMoveValues(const void* a, const void* b);
// Stable sort of moves by descending value.
void sortMoves(MoveList* list);
// Slot 1 takes the old slot 0 and slot 0 the move, unless the move already is slot 0.
void registerKillerMove(int slots[2], Move move);

// The stage generators, run by getNextMove.
void generateCaptures(MoveList* list);
void generateCapturesWithoutTargets(MoveList* list);
void addCaptures(MoveList* list, const Position* position, int from, Bitboard targets);
void generatePromotions(MoveList* list, int from, Bitboard targets);
void generateQuietMoves(MoveList* list);
void generateCheckingMoves(MoveList* list, int allowCaptures);
void generateEvasions(MoveList* list);

// 1 when the move is legal in the position; the position is not changed.
int isLegalMove(const Position* position, Move move);
// Every legal move of the state's position, sorted; sets killer slots 0 and 1 of the ply to NO_MOVE.
void getLegalMoves(BoardState* state, MoveList* out);
