#include "search/matesearch.h"

#include <bit>

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/tools.h"
#include "search/alphabeta.h"
#include "search/coordination.h"
#include "search/hash.h"
#include "search/history.h"

// The lowest value: no move searched yet.
constexpr int NO_VALUE = -MATE_VALUE;
constexpr Piece SLIDING_PIECE_BIT = 2;
static_assert((ROOK & BISHOP & QUEEN & SLIDING_PIECE_BIT) != 0 && ((KING | KNIGHT | PAWN) & SLIDING_PIECE_BIT) == 0);

// The pieces of the side to move that may not leave the line between their king and an opposing
// slider: each is the only piece between them.
static Bitboard getPinnedPieces(const Position* position, Color color) {
    const Color opponent = getOpponent(color);
    const Square king = position->kingSquare[color];
    const Bitboard* pieces = position->piecesOfType;
    Bitboard pinners = (emptyBoardMoves[BISHOP][king] & (pieces[BISHOP | opponent] | pieces[QUEEN | opponent])) |
                       (emptyBoardMoves[ROOK][king] & (pieces[ROOK | opponent] | pieces[QUEEN | opponent]));
    Bitboard pinned = 0;
    for (Square pinner = popHighestSquare(&pinners); pinner != NO_SQUARE; pinner = popHighestSquare(&pinners)) {
        const Bitboard between = getSquaresBetween(king, pinner);
        if ((between & position->piecesOfColor[opponent]) != 0) continue;
        const Bitboard blockers = between & position->piecesOfColor[color];
        if (blockers != 0 && (blockers & (blockers - 1)) == 0) pinned |= blockers;
    }
    return pinned;
}

bool hasEscapeFromCheck(const Position* position) {
    const Color color = position->activeColor, opponent = getOpponent(color);
    const Square king = position->kingSquare[color];
    const Bitboard kingMask = squareMask[king];

    // The king leaves the occupancy: a square behind it on a checking line stays attacked.
    const Bitboard withoutKing = position->allPieces & ~kingMask;
    Bitboard steps = emptyBoardMoves[KING][king] & ~position->piecesOfColor[color];
    for (Square square = popHighestSquare(&steps); square != NO_SQUARE; square = popHighestSquare(&steps)) {
        if (getAttackers(position, square, opponent, withoutKing) == 0) return true;
    }

    const Bitboard checkers = getAttackers(position, king, opponent, position->allPieces);
    if (checkers == 0) return true;  // not in check at all
    if ((checkers & (checkers - 1)) != 0) return false;
    const Square checker = std::countr_zero(checkers);
    // Pins matter only now, so the common case of a free king step never looks for them.
    const Bitboard defenders = ~(kingMask | getPinnedPieces(position, color));
    if ((getAttackers(position, checker, color, position->allPieces) & defenders) != 0) return true;

    const Piece checkingPiece = position->board[checker];
    const Square enPassant = position->enPassantSquare;
    if (enPassant != NO_SQUARE && pieceType(checkingPiece) == PAWN &&
        (position->piecesOfType[PAWN | color] & emptyBoardMoves[PAWN | opponent][enPassant] & defenders) != 0) {
        return true;
    }
    // Only a slider's line has squares to step into.
    if ((checkingPiece & SLIDING_PIECE_BIT) == 0) return false;

    Bitboard between = getSquaresBetween(checker, king);
    for (Square square = popHighestSquare(&between); square != NO_SQUARE; square = popHighestSquare(&between)) {
        if ((getPiecesReachingSquare(position, square, color) & defenders) != 0) return true;
    }
    return false;
}

// Makes the move and keeps it when it is legal; false (the move taken back) otherwise.
static bool makeLegalMove(SearchState* state, Move move) {
    if (makeMoveFast(state, move) != 0 || !isPassiveKingSafe(&state->position)) {
        unmakeMove(state);
        return false;
    }
    return true;
}

static void countNode(SearchState* state) { storeShared(state->nodeCount, state->nodeCount + 1); }

// A position seen four, six or more plies back, within the clock, scores 0.
static bool isRepetition(const SearchState* state, int ply) {
    const std::uint64_t key = state->position.hashValue;
    const int oldest = ply + HASH_HISTORY_ROOT - state->position.halfMoveClock;
    for (int i = ply + HASH_HISTORY_ROOT - 4; i >= oldest && i >= 0; i -= 2) {
        if (state->hashHistory[i] == key) return true;
    }
    return false;
}

// The target is empty, and the move is no promotion and no en passant capture.
static bool isQuietMove(const Position* position, Move move) {
    const Square from = getFromSquare(move), to = getToSquare(move);
    if (position->board[to] != NO_PIECE || getPromotionPiece(move) != NO_PIECE) return false;
    return !(pieceType(position->board[from]) == PAWN && to == position->enPassantSquare);
}

// A quiet cut move earns a killer slot of its ply and depth * depth history.
static void rewardQuietMove(SearchState* state, int ply, int depth, Move move) {
    const Position* position = &state->position;
    registerKillerMove(state->plyRecords[ply].killerMove,
                       getPlainMove(move) | (position->board[getFromSquare(move)] << 16));
    std::uint16_t& history = state->historyValue[getHistoryIndex(move, position)];
    history = static_cast<std::uint16_t>(history + depth * depth);
    if (history > HISTORY_MAX) halveHistoryValues(state);
}

int searchMateNode(SearchState* state, int alpha, int beta, int ply, int depth, PrincipalVariation* out) {
    Position* position = &state->position;
    PlyRecord* record = &state->plyRecords[ply];
    const bool inCheck = isActiveKingSafe(position) == 0;
    out->length = 0;
    PrincipalVariation line;
    line.length = 0;

    if (isRepetition(state, ply)) return 0;

    // The table: a hash move leads the line and the list; an entry deep enough may decide.
    Move hashMove = NO_MOVE;
    HashEntry copy;
    if (const HashEntry* entry = getHashEntry(state->hashTable, position->hashValue, &copy); entry != nullptr) {
        hashMove = getHashEntryMove(entry);
        if (hashMove != NO_MOVE && isPseudoLegalMove(position, hashMove) != 0) {
            out->moves[0] = static_cast<std::uint16_t>(hashMove);
            out->length = 1;
        } else {
            hashMove = NO_MOVE;
        }
        if (getHashEntryDepth(entry) >= depth) {
            const int value = convertValueFromHash(getHashEntryValue(entry), ply);
            const int flag = getHashEntryFlag(entry);
            if (flag == HASH_EXACT || (flag == HASH_LOWER_BOUND && value >= beta) ||
                (flag == HASH_UPPER_BOUND && value <= alpha)) {
                return value;
            }
        }
    }

    record->killerMove[2] = ply >= 2 ? state->plyRecords[ply - 2].killerMove[0] : NO_MOVE;
    record->killerMove[3] = ply >= 2 ? state->plyRecords[ply - 2].killerMove[1] : NO_MOVE;
    MoveList list;
    if (depth == 1) {
        initializeCheckMoveList(&list, position, state->historyValue);
    } else {
        initializeStandardMoveList(&list, position, record, state->historyValue, hashMove, inCheck ? 1 : 0);
    }
    storePlyState(state);

    int best = NO_VALUE, a = alpha;
    Move bestMove = NO_MOVE;
    for (Move move = getNextMove(&list); move != NO_MOVE; move = getNextMove(&list)) {
        countNode(state);
        if (!makeLegalMove(state, move)) continue;
        int value;
        if (depth == 1) {
            // The attacker's last move: only a check can mate, and the replies need not be made.
            if (isActiveKingSafe(position) != 0) {
                unmakeMove(state);
                continue;
            }
            value = hasEscapeFromCheck(position) ? 0 : MATE_VALUE - 1 - ply;
        } else if (depth <= 0) {
            value = 0;
        } else {
            value = -searchMateNode(state, -beta, -a, ply + 1, depth - 1, &line);
        }
        unmakeMove(state);
        if (value <= best) continue;
        best = value;
        updatePrincipalVariation(&line, out, move);
        if (value <= a) continue;
        bestMove = getPlainMove(move);
        if (value >= beta) break;
        a = value;
    }

    if (best == NO_VALUE) best = inCheck ? ply - MATE_VALUE : state->drawValue[position->activeColor];
    if (bestMove != NO_MOVE && isQuietMove(position, bestMove)) rewardQuietMove(state, ply, depth, bestMove);

    const int flag = best <= alpha ? HASH_UPPER_BOUND : best >= beta ? HASH_LOWER_BOUND : HASH_EXACT;
    setHashEntry(state->hashTable, position->hashValue, convertValueToHash(best, ply), depth, bestMove, flag);
    return best;
}

int searchMateRoot(SearchState* state, int alpha, int beta, int depth, MoveList* mateMoves) {
    Position* position = &state->position;
    const bool inCheck = isActiveKingSafe(position) == 0;
    MoveList list;
    if (depth == 1) {
        initializeCheckMoveList(&list, position, state->historyValue);
    } else {
        initializeStandardMoveList(&list, position, &state->plyRecords[0], state->historyValue, NO_MOVE,
                                   inCheck ? 1 : 0);
    }
    storePlyState(state);

    int best = NO_VALUE;
    for (Move move = getNextMove(&list); move != NO_MOVE; move = getNextMove(&list)) {
        countNode(state);
        if (!makeLegalMove(state, move)) continue;
        if (depth == 1 && isActiveKingSafe(position) != 0) {
            unmakeMove(state);
            continue;
        }
        PrincipalVariation line;
        const int value = -searchMateNode(state, -beta, -alpha, 1, depth - 1, &line);
        unmakeMove(state);
        if (value < best) continue;
        best = value;
        state->bestValue = value;
        updatePrincipalVariation(&line, &state->pv, move);
        // Alpha stays: every move that mates within the depth is recorded.
        if (value <= alpha) continue;
        Move recorded = getPlainMove(move);
        setMoveValue(&recorded, value);
        state->bestMove = recorded;
        // A full list keeps its moves; the best move and the events go on.
        if (mateMoves->numberOfMoves < MAX_MOVES) mateMoves->moves[mateMoves->numberOfMoves++] = recorded;
        if (state->callback != nullptr) state->callback(EVENT_NEW_BEST_MOVE, state);
    }
    if (best == NO_VALUE && !inCheck) return state->drawValue[position->activeColor];
    return best;
}

void iterateMateSearch(SearchState* state, MoveList* mateMoves, int n) {
    state->startTime = getMonotonicTimestamp();
    state->startTimeProcess = getProcessTimestamp();
    storeShared(state->timestamp, state->startTime + 1);
    resetHashTable(state->hashTable);
    getLegalMoves(state, mateMoves);
    state->numberOfRootMoves = mateMoves->numberOfMoves;
    storeShared(state->searchStatus, STATUS_RUNNING);
    mateMoves->numberOfMoves = 0;
    if (state->historyValue != nullptr) clearHistoryValues(state);

    // Deeper requests would run past the ply records.
    const int moves = n < MAX_MATE_SEARCH_MOVES ? n : MAX_MATE_SEARCH_MOVES;
    for (int j = 1; j <= moves; ++j) {
        const int depth = 2 * j - 1;
        state->iteration = depth;
        // No extensions: the iteration's depth is also the deepest ply it reaches.
        state->selDepth = depth;
        searchMateRoot(state, MATE_VALUE - 1 - depth, MATE_VALUE - depth, depth, mateMoves);
    }

    state->finishTime = getMonotonicTimestamp();
    state->finishTimeProcess = getProcessTimestamp();
    storeShared(state->searchStatus, STATUS_STOP_REQUESTED);
    if (state->callback != nullptr) state->callback(EVENT_SEARCH_FINISHED, state);
}
