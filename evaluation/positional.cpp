#include "evaluation/positional.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

#include "board/bitboard.h"
#include "evaluation/evaluation_tables.h"
#include "evaluation/king_safety.h"
#include "evaluation/pawn_structure.h"
#include "evaluation/pieces.h"

// By relative rank, in 256ths of the full bonus below.
constexpr int unstoppablePasserValue[8] = {0, 0, 0, 26, 77, 154, 256, 0};
constexpr int UNSTOPPABLE_PASSER_SCALE = 800;

// By the number of the colour's men in the enemy half; a side that has them all there has no
// men left to hold its own half.
constexpr std::array<int, 17> invasionWeight = {0, 2, 6, 11, 17, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 0};

constexpr PackedValue blockedPawnValue = packValues(3, 10);
constexpr PackedValue multipleThreatsValue = packValues(15, 25);

static int getKingDistance(Square a, Square b) {
    return std::max(std::abs(getFile(a) - getFile(b)), std::abs(getRank(a) - getRank(b)));
}

static int getRelativeRank(Square square, Color color) {
    return color == WHITE ? getRank(square) : 7 - getRank(square);
}

static int popcount(Bitboard set) { return std::popcount(set); }

static int countPieces(const Position* position, Piece piece) { return popcount(position->piecesOfType[piece]); }

// The square one rank ahead of the square, seen from the colour.
static constexpr Square getSquareAhead(Square square, Color color) { return color == WHITE ? square + 8 : square - 8; }

static void prepareRecord(const Position* position, EvaluationRecord* record) {
    for (Color color = WHITE; color <= BLACK; ++color) {
        const Color them = getOpponent(color);
        record->invaderCount[color] = record->threatCount[color] = 0;
        record->kingAttackUnits[color] = record->kingAttackSquares[color] = 0;
        record->mobilityArea[color] = ~(record->pawnAttacks[them] | position->piecesOfColor[color]);
        record->pawnlessPieces[color] = position->piecesOfColor[color] & ~record->pawnAttacks[color];
        record->attackedBy[color] = record->pawnAttacks[color];
        record->knightAttacks[color] = record->bishopAttacks[color] = 0;
        record->rookAttacks[color] = record->queenAttacks[color] = 0;
        const Bitboard king = emptyBoardMoves[KING][position->kingSquare[color]];
        record->kingZone[color] = king | (color == WHITE ? king << 8 : king >> 8);
        record->kingSafetyActive[color] = getNumberOfNonPawns(position, them) > 2 && hasQueen(position, them);
    }
}

template <class Trace>
static void addKingSafety(const Position* position, EvaluationRecord* record, Trace& trace) {
    for (Color color = WHITE; color <= BLACK; ++color) {
        const int penalty = evaluateKingSafety(position, record, color);
        addTermValue(record, trace, TERM_KING_SAFETY, color, -packValues(penalty, 0));
        record->kingSafetyMargin[color] = std::max(record->kingSafetyMargin[color], penalty);
    }
}

template <class Trace>
static void addBlockedPawns(const Position* position, EvaluationRecord* record, Trace& trace) {
    const Bitboard white = position->piecesOfType[WHITE_PAWN], black = position->piecesOfType[BLACK_PAWN];
    const int whiteBlocked = popcount(white & (position->allPieces >> 8));
    const int blackBlocked = popcount(black & (position->allPieces << 8));
    addTermValue(record, trace, TERM_BLOCKED_PAWNS, WHITE, -whiteBlocked * blockedPawnValue);
    addTermValue(record, trace, TERM_BLOCKED_PAWNS, BLACK, -blackBlocked * blockedPawnValue);
}

// True when the lone enemy king cannot stop the passer on the square: it is outside the pawn's
// square and nothing of ours stands in the way, or our king escorts the pawn to its promotion
// square, or our king supports it and the enemy has no passer of its own to race with.
static bool isUnstoppablePasser(const Position* position, const EvaluationRecord* record, Square square, Color us) {
    const Color them = getOpponent(us);
    const Square ourKing = position->kingSquare[us], theirKing = position->kingSquare[them];
    // The enemy to move gains a tempo: the square is measured from one rank further back.
    const Square origin = position->activeColor == them ? getSquareAhead(square, them) : square;
    if (!containsSquare(squareOfPawn[us][origin], theirKing) &&
        (frontFile[us][square] & position->piecesOfColor[us]) == 0) {
        return true;
    }
    const int file = getFile(square);
    const Square promotion = getSquare(file, us == WHITE ? 7 : 0);
    const bool rookFileBlocker = getFile(ourKing) == file && (file == 0 || file == 7);
    if (getKingDistance(ourKing, square) == 1 && !rookFileBlocker && getKingDistance(ourKing, promotion) <= 1) {
        return true;
    }
    return record->hasPassedPawns[them] == 0 && isPawnSupportedByKing(position, square, us);
}

// The passer's value grows with the enemy king's distance from the square ahead and shrinks with
// ours; the path to promotion counts by how much of it the enemy controls and we cover.
static int getKingAndPathValue(const Position* position, const EvaluationRecord* record, Square square, Color us,
                               int w) {
    const Color them = getOpponent(us);
    const Square ourKing = position->kingSquare[us], theirKing = position->kingSquare[them];
    const Square front = getSquareAhead(square, us);
    int value = 6 * w * getKingDistance(theirKing, front) - 4 * w * getKingDistance(ourKing, front);
    if (position->board[front] != NO_PIECE) return value;
    const Bitboard path = frontFile[us][square];
    const Bitboard covered = emptyBoardMoves[KING][ourKing] | record->attackedBy[us];
    Bitboard contested = path & (record->attackedBy[them] | emptyBoardMoves[KING][theirKing]);
    // A heavy piece behind the pawn on its file watches the whole path through it.
    const Bitboard heavyBehind = getOrthogonalSliders(position, them) & frontFile[them][square];
    if (containsSquare(record->attackedBy[them], square) &&
        (heavyBehind & getMagicRookMoves(square, position->allPieces)) != 0) {
        contested = path;
    }
    contested |= path & position->piecesOfColor[them];
    if (contested == 0) {
        value += (path & ~covered) == 0 ? 18 * w : 14 * w;
    } else {
        value += (contested & ~covered) == 0 ? 10 * w : 6 * w;
    }
    if ((path & position->piecesOfColor[us]) == 0) value += w;
    return value;
}

template <class Trace>
static void addPassedPawn(const Position* position, EvaluationRecord* record, Square square, Color us, Trace& trace) {
    const Color them = getOpponent(us);
    const int rank = getRelativeRank(square, us);
    const int a = rank - 1;
    const int w = (rank - 2) * (rank - 1);
    int e = 10 * (a * a + 1);
    const int theirNonPawns = getNumberOfNonPawns(position, them);
    const int theirRooks = countPieces(position, ROOK | them), theirQueens = countPieces(position, QUEEN | them);
    const int f = 121 - 3 * theirNonPawns - 3 * theirRooks - 9 * theirQueens;

    bool unstoppable = false;
    if (theirNonPawns == 1 && isUnstoppablePasser(position, record, square, us)) {
        unstoppable = true;
        addTermValue(record, trace, TERM_UNSTOPPABLE_PASSER, us, packValues(0, getUnstoppablePasserValue(rank)));
    }
    if (!unstoppable && w > 0) e += getKingAndPathValue(position, record, square, us, w);

    if ((besideSquares[square] & position->piecesOfType[PAWN | us]) != 0) {
        e += 20 * a;
    } else if (containsSquare(record->pawnAttacks[us], square)) {
        e += 12 * a;
    }

    const int file = getFile(square);
    if (file == 0 || file == 7) {
        // A knight is poor against a rook-file pawn; a rook or queen holds it more easily.
        if (theirNonPawns == 2 && position->piecesOfType[KNIGHT | them] != 0) {
            e += e / 4;
        } else if (getOrthogonalSliders(position, them) != 0) {
            e -= e / 4;
        }
    }

    const int opening = f * 20 * w / 256;
    const int endgame = f * e / 256;
    record->kingSafetyMargin[them] = std::max({record->kingSafetyMargin[them], opening, endgame});
    addTermValue(record, trace, TERM_PASSED_PAWNS, us, packValues(opening, endgame));
}

template <class Trace>
static void addPassedPawns(const Position* position, EvaluationRecord* record, Trace& trace) {
    for (Color us = WHITE; us <= BLACK; ++us) {
        Bitboard passers = record->passedPawns[us];
        for (Square square = popHighestSquare(&passers); square >= 0; square = popHighestSquare(&passers)) {
            addPassedPawn(position, record, square, us, trace);
        }
    }
}

static int getStrength(const Position* position, Color color) {
    return getNumberOfNonPawns(position, color) - 1 + countPieces(position, ROOK | color) +
           3 * countPieces(position, QUEEN | color);
}

// The drive value of the weak king's square: towards any corner, or towards a corner of the
// colour of the stronger side's bishops when it has bishops of one colour and no heavy piece.
static int getMateDriveValue(const Position* position, Color strong) {
    const Square king = position->kingSquare[getOpponent(strong)];
    const Bitboard bishops = position->piecesOfType[BISHOP | strong];
    if (getOrthogonalSliders(position, strong) == 0 && bishops != 0) {
        if ((bishops & lightSquares) == 0) return mateDriveDarkValue[king];
        if ((bishops & darkSquares) == 0) return mateDriveLightValue[king];
    }
    return mateDriveValue[king];
}

// Without pawns the stronger side drives the lone king (at most one piece left) to the edge and
// brings its own king close.
template <class Trace>
static void addMatingDrive(const Position* position, EvaluationRecord* record, Trace& trace) {
    const int strength[2] = {getStrength(position, WHITE), getStrength(position, BLACK)};
    for (Color weak = WHITE; weak <= BLACK; ++weak) {
        const Color strong = getOpponent(weak);
        if (getNumberOfNonPawns(position, weak) - 1 <= 1 && strength[weak] < strength[strong]) {
            const int x = 15 * getMateDriveValue(position, strong) -
                          5 * getKingDistance(position->kingSquare[WHITE], position->kingSquare[BLACK]) + 35;
            addTermValue(record, trace, TERM_MATING_DRIVE, strong, packValues(x, x));
            return;
        }
    }
}

template <class Trace>
static void addInvasion(const Position* position, EvaluationRecord* record, Trace& trace) {
    const int white = popcount(position->piecesOfColor[WHITE] & upperHalf);
    const int black = popcount(position->piecesOfColor[BLACK] & lowerHalf);
    addTermValue(record, trace, TERM_INVASION, WHITE,
                 packValues((white + record->invaderCount[WHITE]) * invasionWeight[white], 0));
    addTermValue(record, trace, TERM_INVASION, BLACK,
                 packValues((black + record->invaderCount[BLACK]) * invasionWeight[black], 0));
}

// Safe squares of the colour's space area, those behind its pawns counting twice.
static int countSpace(const Position* position, const EvaluationRecord* record, Color color) {
    const Color them = getOpponent(color);
    const Bitboard pawns = position->piecesOfType[PAWN | color];
    const Bitboard safe = spaceArea[color] & ~(pawns | record->pawnAttacks[them] |
                                               (record->attackedBy[them] & ~record->attackedBy[color]));
    const Bitboard behind = color == WHITE ? (pawns >> 8) | (pawns >> 16) : (pawns << 8) | (pawns << 16);
    return popcount(safe) + popcount(safe & behind);
}

template <class Trace>
static void addSpace(const Position* position, EvaluationRecord* record, Trace& trace) {
    const int minors = countPieces(position, WHITE_KNIGHT) + countPieces(position, BLACK_KNIGHT) +
                       countPieces(position, WHITE_BISHOP) + countPieces(position, BLACK_BISHOP);
    if (minors == 0) return;
    const int difference = countSpace(position, record, WHITE) - countSpace(position, record, BLACK);
    addTermValue(record, trace, TERM_SPACE, WHITE, packValues(minors * minors * difference / 4, 0));
}

template <class Trace>
static void addMultipleThreats(EvaluationRecord* record, Trace& trace) {
    for (Color color = WHITE; color <= BLACK; ++color) {
        if (record->threatCount[color] > 1)
            addTermValue(record, trace, TERM_MULTIPLE_THREATS, color, multipleThreatsValue);
    }
}

int getUnstoppablePasserValue(int relativeRank) {
    return (unstoppablePasserValue[relativeRank] * UNSTOPPABLE_PASSER_SCALE + 128) >> 8;
}

template <class Trace>
void evaluatePositionalTerms(const Position* position, EvaluationRecord* record, Trace& trace) {
    prepareRecord(position, record);
    evaluatePieces(position, record, trace);
    // King safety sees every attack but the queens'; the queens join for the later terms.
    for (Color color = WHITE; color <= BLACK; ++color) {
        record->attackedBy[color] |=
            record->knightAttacks[color] | record->bishopAttacks[color] | record->rookAttacks[color];
    }
    addKingSafety(position, record, trace);
    for (Color color = WHITE; color <= BLACK; ++color) record->attackedBy[color] |= record->queenAttacks[color];
    addBlockedPawns(position, record, trace);
    if ((record->passedPawns[WHITE] | record->passedPawns[BLACK]) != 0) addPassedPawns(position, record, trace);
    if (position->numberOfPawns[WHITE] + position->numberOfPawns[BLACK] == 0) {
        addMatingDrive(position, record, trace);
    }
    addInvasion(position, record, trace);
    addSpace(position, record, trace);
    addMultipleThreats(record, trace);
}

void evaluatePositionalTerms(const Position* position, EvaluationRecord* record) {
    NoTrace trace;
    evaluatePositionalTerms(position, record, trace);
}

template void evaluatePositionalTerms<NoTrace>(const Position*, EvaluationRecord*, NoTrace&);
template void evaluatePositionalTerms<TermTrace>(const Position*, EvaluationRecord*, TermTrace&);
