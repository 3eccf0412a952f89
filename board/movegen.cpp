/*
 * Hands out the moves of a position one at a time, generating them in stages only when the
 * previous stage is used up. An initialize function picks a starting index in stageList;
 * getNextMove then walks the moves of the current stage, steps to the next and lets enterStage run
 * its generator. The capture stage records each piece's target squares in the list, and the quiet
 * and checking stages build on those records, so they must come after it on the same list.
 * Captures that lose material wait in badCaptures for a later stage, if the sequence has one.
 * initializeModuleMovegeneration must run before the first list is used, and the position must
 * stand as it did at set-up whenever getNextMove is called.
 */
#include "board/movegen.h"

#include <cassert>
#include <cstring>

#include "board/attacks.h"

int stageList[20];
int captureOrder[16];
int promotionValue[16];

// Each constant is the index in stageLists where one sequence begins, so adding or removing a
// stage shifts every constant behind it. A sequence opens with STAGE_START, whose generator never
// runs because getNextMove steps on before it enters a stage; it only gives a hash move placed in
// advance a stage to be handed out from.
constexpr int MAIN_STAGES = 0, EVASION_STAGES = 6, QUIESCENCE_CHECK_STAGES = 9, CAPTURE_STAGES = 13, CHECK_STAGES = 16;
constexpr int stageLists[20] = {
    STAGE_START,         STAGE_CAPTURES, STAGE_KILLERS, STAGE_QUIET_MOVES, STAGE_BAD_CAPTURES, STAGE_END, STAGE_START,
    STAGE_EVASIONS,      STAGE_END,      STAGE_START,   STAGE_CAPTURES,    STAGE_QUIET_CHECKS, STAGE_END, STAGE_START,
    STAGE_CAPTURES_ONLY, STAGE_END,      STAGE_START,   STAGE_CAPTURES,    STAGE_CHECKS,       STAGE_END};
static_assert(stageLists[EVASION_STAGES] == STAGE_START && stageLists[CHECK_STAGES + 3] == STAGE_END);

// Ordering values share a signed 16-bit field. Ordinary captures lie between -1 and 35, a quiet
// move starts at -24000 plus its history, and losing evasions fall to about -28000, so they sort
// behind the quiet ones.
constexpr int HASH_MOVE_VALUE = 32000, QUIET_BASE = 24000, LOSING_PENALTY = 28000;

int initializeModuleMovegeneration() {
    std::memcpy(stageList, stageLists, sizeof stageList);
    // Both colours get the same order, since only the piece type counts, and the empty square
    // keeps 0. A queen promotion's 4000 outranks every plain capture, while the other promotions
    // stay near -28000 even with a captured queen added: 30 - 27998 = -27968.
    for (int piece = 0; piece < 16; ++piece) {
        int order = 0, promotion = 0;
        if (piece >= WHITE_KING) {
            switch (pieceType(piece)) {
                case PAWN: order = 1; break;
                case KNIGHT: order = 2, promotion = -27998; break;
                case BISHOP: order = 3, promotion = -27997; break;
                case ROOK: order = 4, promotion = -27996; break;
                case QUEEN: order = 5, promotion = 4000; break;
                default: order = 6; break;
            }
        }
        captureOrder[piece] = order;
        promotionValue[piece] = promotion;
    }
    return 0;
}

static void resetList(MoveList* list, Position* position, PlyRecord* plyRecord, const std::uint16_t* historyValue,
                      Move hashMove) {
    list->position = position;
    list->plyRecord = plyRecord;
    list->historyValue = historyValue;
    list->hashMove = hashMove;
    // The count of target records is zeroed here and in no generator, which is what lets the
    // records outlive the capture stage. Running generateCaptures twice on one list would
    // therefore append them twice.
    list->numberOfPieceTargets = list->nextIndex = list->numberOfBadCaptures = list->numberOfMoves = 0;
}

static void clearKillerFlags(MoveList* list) { std::memset(list->killerAdded, 0, sizeof list->killerAdded); }

// Outside check the hash move is placed in the list before anything is generated and handed out
// untested, so it must already be playable here. In check, generateEvasions looks for it among its
// own moves instead. The killer flags are left alone because runKillerStage clears them before the
// quiet stage reads them.
void initializeStandardMoveList(MoveList* list, Position* position, PlyRecord* plyRecord,
                                const std::uint16_t* historyValue, Move hashMove, int inCheck) {
    resetList(list, position, plyRecord, historyValue, hashMove);
    if (inCheck) {
        list->stage = EVASION_STAGES;
    } else {
        list->stage = MAIN_STAGES;
        if (hashMove != NO_MOVE) {
            list->moves[0] = hashMove;
            list->numberOfMoves = 1;
        }
    }
}

void initializeQuiescenceMoveList(MoveList* list, Position* position, PlyRecord* plyRecord,
                                  const std::uint16_t* historyValue, Move hashMove, int depth, int inCheck) {
    resetList(list, position, plyRecord, historyValue, hashMove);
    clearKillerFlags(list);
    // With depth 0 or more the captures are followed by quiet checks; below 0 only captures are
    // generated, and no target records are kept.
    list->stage = inCheck ? EVASION_STAGES : (depth < 0 ? CAPTURE_STAGES : QUIESCENCE_CHECK_STAGES);
}

void initializeCheckMoveList(MoveList* list, Position* position, const std::uint16_t* historyValue) {
    resetList(list, position, nullptr, historyValue, NO_MOVE);
    // This list has no ply record, so the flags must be zero: getKillerTargets follows the
    // plyRecord pointer for any flag that is set.
    clearKillerFlags(list);
    list->stage = CHECK_STAGES;
}

void initializeSimpleMoveList(MoveList* list, Position* position) { initializeCheckMoveList(list, position, nullptr); }

// A missing history table reads as a cleared one.
static inline int getQuietValue(const MoveList* list, Move move) {
    const int history = list->historyValue != nullptr ? list->historyValue[getHistoryIndex(move, list->position)] : 0;
    return history - QUIET_BASE;
}

// The low 16 bits hold the move itself and the high 16 its value, which must fit a signed 16-bit
// number.
static inline Move withValue(Move move, int value) { return (move & 0xffff) | (value << 16); }

static inline void appendMove(MoveList* list, Move move) {
    assert(list->numberOfMoves < MAX_MOVES);
    // A full list drops the move instead of writing past the array, also where assertions are
    // compiled out.
    if (list->numberOfMoves < MAX_MOVES) list->moves[list->numberOfMoves++] = move;
}

static inline void appendBadCapture(MoveList* list, Move move) {
    assert(list->numberOfBadCaptures < MAX_MOVES);
    if (list->numberOfBadCaptures < MAX_MOVES) list->badCaptures[list->numberOfBadCaptures++] = move;
}

// Linear insertion behind every move of equal or greater value; the stopper ends the scan.
static inline void insertMoveLinear(MoveList* list, Move move) {
    const int count = list->numberOfMoves;
    assert(count < MAX_MOVES);
    if (count >= MAX_MOVES) return;
    const int value = getSignedMoveValue(move);
    // The stopper is one lower than the new value, so the scan ends at count at the latest without
    // a bounds test. Inserting 5 into 9, 5, 5, 2 puts a 4 behind them and stops at index 3. The
    // shift or the new move then overwrites it.
    list->moves[count] = (value - 1) << 16;
    int index = 0;
    while (getSignedMoveValue(list->moves[index]) >= value) ++index;
    for (int i = count; i > index; --i) list->moves[i] = list->moves[i - 1];
    list->moves[index] = move;
    list->numberOfMoves = count + 1;
}

// Binary search in a list that must already be in descending order. Moves up to low are at least
// as good as the new one and moves from high on are worse, so it lands behind its equals. For 5 in
// 9, 5, 5, 2 the middles are 1, 2 and 3, low ends at 2 and the index is 3.
void insertMoveSorted(MoveList* list, Move move) {
    const int value = getSignedMoveValue(move);
    int low = -1, high = list->numberOfMoves;
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        if (value > getSignedMoveValue(list->moves[middle])) {
            high = middle;
        } else {
            low = middle;
        }
    }
    insertMoveAt(list, move, low + 1);
}

// The index may equal the number of moves, which appends. The caller answers for the order, as the
// value is not looked at.
void insertMoveAt(MoveList* list, Move move, int index) {
    assert(list->numberOfMoves < MAX_MOVES);
    if (list->numberOfMoves >= MAX_MOVES) return;
    for (int i = list->numberOfMoves; i > index; --i) list->moves[i] = list->moves[i - 1];
    list->moves[index] = move;
    list->numberOfMoves++;
}

void deleteMoveAt(MoveList* list, int index) {
    for (int i = index; i + 1 < list->numberOfMoves; ++i) list->moves[i] = list->moves[i + 1];
    // The count drops whatever the index was, so the index must name an existing move.
    list->numberOfMoves--;
}

// Removes the first match only and keeps the order of the rest; an absent move changes nothing. It
// takes a bare array and count so that it serves both moves and badCaptures.
static void deleteMoveFrom(int* moves, int* count, Move move) {
    for (int i = 0; i < *count; ++i) {
        if (isSameMove(moves[i], move)) {
            for (int j = i; j + 1 < *count; ++j) moves[j] = moves[j + 1];
            --*count;
            return;
        }
    }
}

void deleteMoveFromList(MoveList* list, Move move) { deleteMoveFrom(list->moves, &list->numberOfMoves, move); }

int containsMove(const MoveList* list, Move move) {
    for (int i = 0; i < list->numberOfMoves; ++i) {
        if (isSameMove(list->moves[i], move)) return 1;
    }
    return 0;
}

int containsFromTo(const MoveList* list, int from, int to) { return containsMove(list, getFromTo(from, to)); }

void setPresetMoveValues(MoveList* list) {
    // The values fall by one per entry, -30001, -30002 and so on, so a later sort keeps the
    // present order and puts moves with ordinary quiet values in front.
    for (int i = 0; i < list->numberOfMoves; ++i) setMoveValue(&list->moves[i], -30001 - i);
}

int compareMoveValues(const void* a, const void* b) {
    // Positive when the second move is worth more, which makes a sort descending. The difference
    // of two 16-bit values cannot overflow an int.
    return getSignedMoveValue(*static_cast<const Move*>(b)) - getSignedMoveValue(*static_cast<const Move*>(a));
}

// Insertion sort: stable, allocation-free and quick for the short lists it sorts.
static void sortMovesStable(int* moves, int count) {
    for (int i = 1; i < count; ++i) {
        const Move move = moves[i];
        int j = i;
        // The strict comparison stops at an equal value, so equal moves never pass each other.
        while (j > 0 && compareMoveValues(&moves[j - 1], &move) > 0) {
            moves[j] = moves[j - 1];
            --j;
        }
        moves[j] = move;
    }
}

void sortMoves(MoveList* list) { sortMovesStable(list->moves, list->numberOfMoves); }

// The newest killer takes slot 0 and pushes the former one to slot 1; repeating slot 0 changes
// nothing, so the two never become equal. The whole int is compared, including the piece that
// isQualifyingKiller reads from bits 16 to 19.
void registerKillerMove(int slots[2], Move move) {
    if (move != slots[0]) {
        slots[1] = slots[0];
        slots[0] = move;
    }
}

// Removes the hash move's target from the set of the piece on the square.
static inline Bitboard excludeHashTarget(const MoveList* list, int square, Bitboard targets) {
    return list->hashMove != NO_MOVE && getFromSquare(list->hashMove) == square
               ? targets & squareClearMask[getToSquare(list->hashMove)]
               : targets;
}

static inline Bitboard getSeventhRankPawns(const Position* position, Color color) {
    return position->piecesOfType[PAWN | color] & seventhRank[color];
}

// Queen promotions join the sorted captures. The lesser ones go straight to badCaptures, so the
// main sequence hands them out last, and the sequences without STAGE_BAD_CAPTURES never do. For a
// push the victim is the empty square and counts 0.
void generatePromotions(MoveList* list, int from, Bitboard targets) {
    const int* board = list->position->board;
    for (int to = popHighestSquare(&targets); to >= 0; to = popHighestSquare(&targets)) {
        const int victim = 6 * captureOrder[board[to]];
        insertMoveSorted(list, getMove(from, to, WHITE_QUEEN, victim + promotionValue[WHITE_QUEEN]));
        for (Piece piece : {WHITE_ROOK, WHITE_BISHOP, WHITE_KNIGHT}) {
            appendBadCapture(list, getMove(from, to, piece, victim + promotionValue[piece]));
        }
    }
}

void addCaptures(MoveList* list, const Position* position, int from, Bitboard targets) {
    const int mover = captureOrder[position->board[from]];
    for (int to = popHighestSquare(&targets); to >= 0; to = popHighestSquare(&targets)) {
        // Victims rank first and cheaper capturers break ties: pawn takes queen is 30 - 1 = 29,
        // queen takes pawn 6 - 5 = 1. As a mover subtracts at most 6, a lesser victim never
        // overtakes a greater one. En passant lands on an empty square and gets 0 - 1 = -1, behind
        // the other captures.
        insertMoveLinear(list, getMove(from, to, 0, 6 * captureOrder[position->board[to]] - mover));
    }
}

// With RecordTargets the pieces and the king leave their target squares for the later stages;
// without it that work, castling included, is skipped because no later stage in that sequence
// reads them.
template <bool RecordTargets>
static void generateCaptureMoves(MoveList* list) {
    const Position* position = list->position;
    const Color us = position->activeColor, them = 1 - us;
    const Bitboard all = position->allPieces, opponents = position->piecesOfColor[them];
    list->nextIndex = list->numberOfBadCaptures = list->numberOfMoves = 0;
    // Only pawns may capture on the en passant square, so it is added to their targets and not to
    // opponents.
    Bitboard pawnTargets = opponents;
    if (position->enPassantSquare != NO_SQUARE) pawnTargets |= squareMask[position->enPassantSquare];

    Bitboard promoting = getSeventhRankPawns(position, us);
    for (int from = popHighestSquare(&promoting); from >= 0; from = popHighestSquare(&promoting)) {
        // Pushes to the last rank are made here together with the captures; recordPawnPushes
        // leaves these pawns out in turn, so no promotion appears twice.
        const Bitboard targets = getPawnPushTargets(us, from, all) | (emptyBoardMoves[PAWN | us][from] & pawnTargets);
        if (targets == 0) continue;
        generatePromotions(list, from, targets);
        // The target cannot be masked out beforehand as for other moves, because that would lose
        // all four promotions on the square. The one hash move is deleted afterwards from
        // whichever array holds it.
        if (list->hashMove != NO_MOVE && getFromSquare(list->hashMove) == from) {
            deleteMoveFromList(list, list->hashMove);
            deleteMoveFrom(list->badCaptures, &list->numberOfBadCaptures, list->hashMove);
        }
    }

    // Looks backwards: the squares a black pawn would attack from a target are those from which a
    // white pawn attacks it. Only pawns with something to capture enter the loop.
    const Bitboard attackingPawns = position->piecesOfType[PAWN | us] & ~seventhRank[us] &
                                    (us == WHITE ? getBlackPawnAttacks(pawnTargets) : getWhitePawnAttacks(pawnTargets));
    Bitboard pawns = attackingPawns;
    for (int from = popHighestSquare(&pawns); from >= 0; from = popHighestSquare(&pawns)) {
        addCaptures(list, position, from,
                    excludeHashTarget(list, from, emptyBoardMoves[PAWN | us][from] & pawnTargets));
    }

    Bitboard pieces = getPiecesWithoutKingAndPawns(position, us);
    for (int from = popHighestSquare(&pieces); from >= 0; from = popHighestSquare(&pieces)) {
        const Bitboard targets = excludeHashTarget(list, from, getPieceAttacks(from, position->board[from], all));
        // The record holds the whole attack set, own pieces included; each reader masks it with
        // the squares it allows.
        if constexpr (RecordTargets) list->pieceTargets[list->numberOfPieceTargets++] = {from, targets};
        addCaptures(list, position, from, targets & opponents);
    }

    const int king = position->kingSquare[us];
    Bitboard kingTargets = emptyBoardMoves[KING][king];
    if constexpr (RecordTargets) {
        if ((position->castlingRights & castlingRightsOfColor[us]) != 0) {
            // Castling is never a capture, so it matters only to the stages that read the records;
            // the opponents mask below removes it from the captures.
            kingTargets |= getCastlingMoves(us, position->castlingRights, all);
        }
    }
    kingTargets = excludeHashTarget(list, king, kingTargets);
    if constexpr (RecordTargets) list->pieceTargets[list->numberOfPieceTargets++] = {king, kingTargets};
    addCaptures(list, position, king, kingTargets & opponents);
}

void generateCaptures(MoveList* list) { generateCaptureMoves<true>(list); }

void generateCapturesWithoutTargets(MoveList* list) { generateCaptureMoves<false>(list); }

// Appends a record for every pawn of the side whose square ahead is empty, with its pushes.
static void recordPawnPushes(MoveList* list) {
    const Position* position = list->position;
    const Color us = position->activeColor;
    // Pawns about to promote are left out, since generateCaptureMoves has already produced their
    // pushes.
    Bitboard pawns = position->piecesOfType[PAWN | us] & ~seventhRank[us];
    for (int from = popHighestSquare(&pawns); from >= 0; from = popHighestSquare(&pawns)) {
        const Bitboard targets = getPawnPushTargets(us, from, position->allPieces);
        if (targets != 0) {
            list->pieceTargets[list->numberOfPieceTargets++] = {from, excludeHashTarget(list, from, targets)};
        }
    }
}

// The to-squares of the killers that this list's killer stage handed out, by from-square.
static inline Bitboard getKillerTargets(const MoveList* list, int from) {
    Bitboard targets = 0;
    for (int slot = 0; slot < 4; ++slot) {
        // The flag is tested before plyRecord is touched, which lists without a ply record depend
        // on.
        if (list->killerAdded[slot] && getFromSquare(list->plyRecord->killerMove[slot]) == from) {
            targets |= squareMask[getToSquare(list->plyRecord->killerMove[slot])];
        }
    }
    return targets;
}

// Needs the piece and king records of generateCaptures on this list and adds the pawn pushes
// itself. Killers already handed out are masked away, and the hash move is missing from the
// records, so neither comes up a second time.
void generateQuietMoves(MoveList* list) {
    recordPawnPushes(list);
    list->nextIndex = list->numberOfMoves = 0;
    const Bitboard empty = ~list->position->allPieces;
    for (int record = 0; record < list->numberOfPieceTargets; ++record) {
        const int from = list->pieceTargets[record].square;
        const Bitboard quiet = list->pieceTargets[record].targets & empty & ~getKillerTargets(list, from);
        unsigned char squares[64];
        const int count = getSquares(quiet, squares);
        for (int i = 0; i < count; ++i) {
            const Move move = getFromTo(from, squares[i]);
            insertMoveSorted(list, withValue(move, getQuietValue(list, move)));
        }
    }
}

// The own slider that a move from the square would uncover towards the king along one kind
// of line (the first piece behind the square, seen from the king), or -1.
static inline int getUncoveredSlider(const Position* position, int square, int king, Color us, bool rookLine) {
    const Bitboard attacks =
        rookLine ? getMagicRookMoves(square, position->allPieces) : getMagicBishopMoves(square, position->allPieces);
    // The attack set ends at the first piece met, so at most one own piece can remain here. With
    // the king on e8, the square e4 and a rook on e1, that is e1; a pawn on e2 would hide the rook
    // and give -1.
    Bitboard behind = attacks & squaresBehind[square][king] & position->piecesOfColor[us];
    const Bitboard sliders =
        position->piecesOfType[(rookLine ? ROOK : BISHOP) | us] | position->piecesOfType[QUEEN | us];
    return (behind & sliders) != 0 ? popHighestSquare(&behind) : -1;
}

void generateCheckingMoves(MoveList* list, int allowCaptures) {
    const Position* position = list->position;
    const Color us = position->activeColor, them = 1 - us;
    recordPawnPushes(list);
    list->numberOfMoves = list->numberOfBadCaptures = list->nextIndex = 0;
    const int king = position->kingSquare[them], ownKing = position->kingSquare[us];
    const Bitboard all = position->allPieces;
    const Bitboard rookLines = getMagicRookMoves(king, all), bishopLines = getMagicBishopMoves(king, all);
    // The squares that attack the king are found from the king outwards. A pawn of the king's
    // colour on its square attacks just the squares from which our pawn would check it.
    const Bitboard knightSquares = emptyBoardMoves[KNIGHT][king], pawnSquares = emptyBoardMoves[PAWN | them][king];
    const Bitboard allowed = allowCaptures ? ~position->piecesOfColor[us] : ~all;
    for (int record = 0; record < list->numberOfPieceTargets; ++record) {
        const int from = list->pieceTargets[record].square;
        const Bitboard targets = list->pieceTargets[record].targets & allowed;
        Bitboard checks = 0;
        int uncovered = -1;
        // Being on one of the king's open lines means nothing stands between the piece and the
        // king; only then can its leaving uncover a check.
        if (containsSquare(rookLines, from)) {
            uncovered = getUncoveredSlider(position, from, king, us, true);
        } else if (containsSquare(bishopLines, from)) {
            uncovered = getUncoveredSlider(position, from, king, us, false);
        }
        const Piece piece = position->board[from];
        if (uncovered >= 0) {
            // Any move that leaves the line gives check, whatever the piece; one that stays
            // between slider and king keeps the line shut. With a rook on e1 and the king on e8, a
            // pawn push from e2 to e4 is dropped for that reason.
            checks = targets & ~squaresBetween[king][uncovered];
        } else {
            switch (pieceType(piece)) {
                case ROOK: checks = targets & rookLines; break;
                case BISHOP: checks = targets & bishopLines; break;
                case QUEEN: checks = targets & (rookLines | bishopLines); break;
                case KNIGHT: checks = targets & knightSquares; break;
                case PAWN: checks = targets & pawnSquares; break;
                default: break;
            }
        }
        if (from == ownKing) {
            // Castling targets are the king's targets beyond a single step, and the check comes
            // from the rook, which lands midway: e1 to g1 gives f1, e1 to c1 gives d1. The king's
            // old square is cleared first, since it no longer blocks the rook's rank.
            Bitboard castlings = targets & ~emptyBoardMoves[KING][ownKing];
            for (int to = popHighestSquare(&castlings); to >= 0; to = popHighestSquare(&castlings)) {
                const int rookSquare = (ownKing + to) / 2;
                if (containsSquare(getMagicRookMoves(rookSquare, all & squareClearMask[ownKing]), king)) {
                    checks |= squareMask[to];
                }
            }
        }
        if (checks == 0) continue;
        checks = excludeHashTarget(list, from, checks) & ~getKillerTargets(list, from);
        for (int to = popHighestSquare(&checks); to >= 0; to = popHighestSquare(&checks)) {
            const Move move = getFromTo(from, to);
            insertMoveSorted(list, withValue(move, getQuietValue(list, move)));
        }
    }
}

// Squares the opponent attacks once the king has left its square.
static inline bool isAttackedWithoutKing(const Position* position, int square, Color them, Bitboard allButKing) {
    return getAttackers(position, square, them, allButKing) != 0;
}

// The square a pawn of the colour would push from onto the square; none behind the pawns' first rank.
static inline Bitboard getPawnPushers(Color us, int square, Bitboard all) {
    const bool reachable = us == WHITE ? square >= 16 : square < 48;
    return reachable ? getPawnPushOrigins(us, square, all) : 0;
}

// King steps come first and are the only answer to a double check. A single checker can also be
// captured or, from a distance, blocked. King steps are tested for attack, but pins are not, so a
// pinned piece's moves are listed too and the caller has to test them.
void generateEvasions(MoveList* list) {
    Position* position = list->position;
    const Color us = position->activeColor, them = 1 - us;
    const int king = position->kingSquare[us];
    // The king must not shield the squares behind it. Checked on e2 by a rook on e8, it cannot
    // flee to e1, though its own body seems to cover that square.
    const Bitboard all = position->allPieces, allButKing = all & squareClearMask[king];
    const Bitboard checkers = getAttackers(position, king, them, all);
    const int* board = position->board;
    list->nextIndex = list->numberOfBadCaptures = list->numberOfMoves = 0;

    Bitboard steps = emptyBoardMoves[KING][king] & ~position->piecesOfColor[us];
    for (int to = popHighestSquare(&steps); to >= 0; to = popHighestSquare(&steps)) {
        if (isAttackedWithoutKing(position, to, them, allButKing)) continue;
        const Move move = getFromTo(king, to);
        appendMove(
            list, withValue(move, board[to] != NO_PIECE ? 6 * captureOrder[board[to]] - 6 : getQuietValue(list, move)));
    }

    if (getNumberOfSetSquares(checkers) == 1) {
        Bitboard single = checkers;
        const int checker = popHighestSquare(&single);
        const int victim = 6 * captureOrder[board[checker]];
        // The king is left out because its capture of the checker is already among the steps.
        Bitboard capturers = getAttackers(position, checker, us, all) & squareClearMask[king];
        for (int from = popHighestSquare(&capturers); from >= 0; from = popHighestSquare(&capturers)) {
            const Piece mover = board[from];
            if (pieceType(mover) == PAWN && containsSquare(seventhRank[us], from)) {
                for (Piece piece : {WHITE_QUEEN, WHITE_ROOK, WHITE_BISHOP, WHITE_KNIGHT}) {
                    appendMove(list, getMove(from, checker, piece, victim + promotionValue[piece]));
                }
                continue;
            }
            Move move = getMove(from, checker, 0, victim - captureOrder[mover]);
            // The exchange is evaluated only when the capturer is worth more than the checker. A
            // queen that loses itself for a pawn gets 6 - 5 - 28000 = -27999.
            if (pieceValue[mover] > pieceValue[board[checker]] && getStaticExchangeValue(position, move) < 0) {
                move = withValue(move, victim - captureOrder[mover] - LOSING_PENALTY);
            }
            appendMove(list, move);
        }
        const Piece checkerPiece = board[checker];
        if (pieceType(checkerPiece) == PAWN) {
            const int enPassant = position->enPassantSquare;
            if (enPassant != NO_SQUARE) {
                // Own pawns able to capture en passant are found backwards from the target square.
                // The move does not land on the checker's square, so the capturers above miss it.
                Bitboard pawns = emptyBoardMoves[PAWN | them][enPassant] & position->piecesOfType[PAWN | us];
                for (int from = popHighestSquare(&pawns); from >= 0; from = popHighestSquare(&pawns)) {
                    appendMove(list, getMove(from, enPassant, 0, pieceValue[WHITE_PAWN]));
                }
            }
        } else if ((checkerPiece & 2) != 0) {
            // The squares between checker and king are empty, so every block is a quiet move or a
            // promotion by a push.
            Bitboard between = squaresBetween[checker][king];
            for (int square = popHighestSquare(&between); square >= 0; square = popHighestSquare(&between)) {
                const Bitboard* pieces = position->piecesOfType;
                // Each piece type looks outwards from the blocking square to find own men that
                // reach it. The king is absent, as it cannot block its own check.
                Bitboard blockers = (getMagicBishopMoves(square, all) & (pieces[BISHOP | us] | pieces[QUEEN | us])) |
                                    (getMagicRookMoves(square, all) & (pieces[ROOK | us] | pieces[QUEEN | us])) |
                                    (emptyBoardMoves[KNIGHT][square] & pieces[KNIGHT | us]) |
                                    (getPawnPushers(us, square, all) & pieces[PAWN | us]);
                for (int from = popHighestSquare(&blockers); from >= 0; from = popHighestSquare(&blockers)) {
                    const Piece mover = board[from];
                    if (pieceType(mover) == PAWN && containsSquare(seventhRank[us], from)) {
                        Move queen = getMove(from, square, WHITE_QUEEN, promotionValue[WHITE_QUEEN]);
                        if (getStaticExchangeValue(position, queen) < 0) {
                            // A queen lost on arrival drops from 4000 to -28000, behind the quiet
                            // blocks.
                            queen = withValue(queen, promotionValue[WHITE_QUEEN] - 32000);
                        }
                        appendMove(list, queen);
                        for (Piece piece : {WHITE_ROOK, WHITE_BISHOP, WHITE_KNIGHT}) {
                            appendMove(list, getMove(from, square, piece, promotionValue[piece]));
                        }
                        continue;
                    }
                    const Move move = getFromTo(from, square);
                    // Losing blocks rank below the quiet ones and start with the cheapest piece: a
                    // pawn gets -28001, a queen -28005.
                    appendMove(list, withValue(move, getStaticExchangeValue(position, move) < 0
                                                         ? -LOSING_PENALTY - captureOrder[mover]
                                                         : getQuietValue(list, move)));
                }
            }
        }
    }

    // Only a generated move is raised, so a hash move that does not answer the check never enters
    // the list. With a single move the order is settled anyway.
    if (list->hashMove != NO_MOVE && list->numberOfMoves >= 2) {
        for (int i = 0; i < list->numberOfMoves; ++i) {
            if (isSameMove(list->moves[i], list->hashMove)) {
                list->moves[i] = withValue(list->hashMove, HASH_MOVE_VALUE);
                break;
            }
        }
    }
    sortMoves(list);
}

// A killer comes from another position, so it must be possible here with the same piece, quiet and
// not the hash move. Captures, en passant among them, belong to the capture stages and would
// otherwise come up twice.
static inline bool isQualifyingKiller(const MoveList* list, int killer) {
    const Position* position = list->position;
    if (!isPseudoLegalMove(position, killer)) return false;
    const int from = getFromSquare(killer), to = getToSquare(killer);
    const Piece piece = position->board[from];
    return position->board[to] == NO_PIECE && piece == ((killer >> 16) & 15) &&
           !(pieceType(piece) == PAWN && to == position->enPassantSquare) && !isSameMove(killer, list->hashMove);
}

static void runKillerStage(MoveList* list) {
    clearKillerFlags(list);
    list->nextIndex = list->numberOfMoves = 0;
    const int* killers = list->plyRecord->killerMove;
    for (int slot = 0; slot < 2; ++slot) {
        if (isQualifyingKiller(list, killers[slot])) {
            appendMove(list, withValue(killers[slot], 4 - slot));
            list->killerAdded[slot] = 1;
        }
    }
    // Slots 2 and 3 are a fallback, tried only when neither of the first two fits. The flags set
    // along the way tell the quiet stage which killers to leave out.
    if (list->numberOfMoves > 0) return;
    for (int slot = 2; slot < 4; ++slot) {
        if (isQualifyingKiller(list, killers[slot])) {
            appendMove(list, withValue(killers[slot], 4 - slot));
            list->killerAdded[slot] = 1;
        }
    }
}

// Runs the generator of the stage just entered; false when the list is finished.
static bool enterStage(MoveList* list, int stage) {
    switch (stage) {
        case STAGE_END: return false;
        case STAGE_CAPTURES: generateCaptures(list); break;
        case STAGE_CAPTURES_ONLY: generateCapturesWithoutTargets(list); break;
        case STAGE_KILLERS: runKillerStage(list); break;
        case STAGE_QUIET_MOVES: generateQuietMoves(list); break;
        case STAGE_BAD_CAPTURES:
            // Not sorted: the lesser promotions stand first, stored during generation, followed by
            // the captures in the order getNextMove rejected them.
            std::memcpy(list->moves, list->badCaptures,
                        sizeof(int) * static_cast<std::size_t>(list->numberOfBadCaptures));
            list->numberOfMoves = list->numberOfBadCaptures;
            list->nextIndex = 0;
            break;
        case STAGE_EVASIONS: generateEvasions(list); break;
        case STAGE_CHECKS: generateCheckingMoves(list, 1); break;
        case STAGE_QUIET_CHECKS: generateCheckingMoves(list, 0); break;
        // An unknown stage yields an empty list, so getNextMove simply moves on.
        default: list->nextIndex = list->numberOfMoves = 0; break;
    }
    return true;
}

Move getNextMove(MoveList* list) {
    for (;;) {
        if (list->nextIndex < list->numberOfMoves) {
            const Move move = list->moves[list->nextIndex++];
            const int stage = stageList[list->stage];
            if (stage == STAGE_CAPTURES || stage == STAGE_CAPTURES_ONLY) {
                const int* board = list->position->board;
                // A capturer worth no more than its victim skips the exchange evaluation; the
                // others are evaluated only when their turn comes, and the losing ones are put
                // aside.
                if (pieceValue[board[getFromSquare(move)]] <= pieceValue[board[getToSquare(move)]] ||
                    getStaticExchangeValue(list->position, move) >= 0) {
                    return move;
                }
                appendBadCapture(list, move);
                continue;
            }
            // Quiet checks that lose material are dropped for good, whereas STAGE_CHECKS hands out
            // its moves unfiltered.
            if (stage == STAGE_QUIET_CHECKS && getStaticExchangeValue(list->position, move) < 0) continue;
            return move;
        }
        // The stage stays on STAGE_END once it is reached, so further calls keep returning NO_MOVE
        // and never run into the next sequence.
        if (stageList[list->stage] == STAGE_END) return NO_MOVE;
        if (!enterStage(list, stageList[++list->stage])) return NO_MOVE;
    }
}

int isLegalMove(const Position* position, Move move) {
    if (!isPseudoLegalMove(position, move)) return 0;
    // The move is tried on a scratch copy, so the caller's position stays untouched. Only ply and
    // position are set; the rest of the state is uninitialised and must not be relied on.
    BoardState state;
    state.ply = 0;
    state.position = *position;
    const int result = makeMove(&state, move) == 1 ? 0 : isPassiveKingSafe(&state.position);
    unmakeMove(&state);
    return result;
}

// Runs the main sequence even when in check and filters each move through isLegalMove. The list
// out serves only as a container and is never walked through its own stages. The first two killers
// of the current ply are overwritten in the caller's state.
void getLegalMoves(BoardState* state, MoveList* out) {
    initializeSimpleMoveList(out, &state->position);
    PlyRecord* record = &state->plyRecords[state->ply];
    record->killerMove[0] = record->killerMove[1] = NO_MOVE;
    MoveList picker;
    initializeStandardMoveList(&picker, &state->position, record, state->historyValue, NO_MOVE, 0);
    for (Move move = getNextMove(&picker); move != NO_MOVE; move = getNextMove(&picker)) {
        if (isLegalMove(&state->position, move)) appendMove(out, move);
    }
    // Sorting by value changes the order of hand-out: a losing queen takes pawn keeps its 1 and
    // moves ahead of quiet moves near -24000.
    sortMoves(out);
}
