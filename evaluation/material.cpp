#include "evaluation/material.h"

#include <algorithm>
#include <cstdlib>

#include "board/settings.h"
#include "evaluation/evaluation_tables.h"

static int getRelativeRank(Square square, Color color) { return getRank(getRelativeSquare(square, color)); }

// The highest pawn of the colour; the rules that read one pawn are named only for a single pawn.
static Square getSinglePawn(const Position* position, Color color) {
    Bitboard pawns = position->piecesOfType[PAWN | color];
    return popHighestSquare(&pawns);
}

static bool isOnRookOrKnightFile(Square square) { return containsSquare(rookAndKnightFiles, square); }

bool isInFrontSpan(Square square, Square pawnSquare, Color color) {
    return containsSquare(frontRegion[color][pawnSquare], square);
}

int getPawnsOnlyScale(const Position* position, Color attacker) {
    Bitboard pawns = position->piecesOfType[PAWN | attacker];
    if ((pawns & ~(fileSquares[0] | fileSquares[7])) != 0) return 16;
    const Square defendingKing = position->kingSquare[getOpponent(attacker)];
    for (Square pawn = popHighestSquare(&pawns); pawn != NO_SQUARE; pawn = popHighestSquare(&pawns)) {
        if (!isInFrontSpan(defendingKing, pawn, attacker)) return 16;
    }
    return 0;
}

int getTwoKnightsScale(const Position* position, Color attacker) {
    return (position->piecesOfType[PAWN | getOpponent(attacker)] & twoKnightsRegion[attacker]) != 0 ? 8 : 0;
}

Bitboard filterWrongRookPawns(const Position* position, Color attacker) {
    const Bitboard pawns = position->piecesOfType[PAWN | attacker];
    const bool lightBishop = (position->piecesOfType[BISHOP | attacker] & lightSquares) != 0;
    // The promotion corner of a rook file that the bishop cannot cover.
    const Square corner = attacker == WHITE ? (lightBishop ? H8 : A8) : (lightBishop ? A1 : H1);
    const int rookFile = getFile(corner), besideFile = rookFile == 0 ? 1 : 6;
    if (distance[position->kingSquare[getOpponent(attacker)]][corner] <= 1 && (pawns & fileSquares[besideFile]) == 0) {
        return pawns & ~fileSquares[rookFile];
    }
    return pawns;
}

bool hasOppositeColoredBishops(const Position* position) {
    const Bitboard white = position->piecesOfType[WHITE_BISHOP], black = position->piecesOfType[BLACK_BISHOP];
    if (getNumberOfSetSquares(white) != 1 || getNumberOfSetSquares(black) != 1) return false;
    return ((white & lightSquares) != 0) != ((black & lightSquares) != 0);
}

int getBishopAndPawnsScale(const Position* position, Color attacker) {
    const Bitboard pawns = filterWrongRookPawns(position, attacker);
    if (hasOppositeColoredBishops(position)) {
        return getNumberOfSetSquares(pawns) > getPieceCount(position, BISHOP | getOpponent(attacker)) ? 8 : 0;
    }
    return pawns != 0 ? 16 : 0;
}

int getKrpkrScale(const Position* position, Color attacker) {
    const Square pawn = getSinglePawn(position, attacker);
    if (pawn == NO_SQUARE || !isInFrontSpan(position->kingSquare[getOpponent(attacker)], pawn, attacker)) return 16;
    if (isOnRookOrKnightFile(pawn)) return 2;
    if (getRelativeRank(position->kingSquare[attacker], attacker) <= 4) return 2;
    const int pawnRank = getRelativeRank(pawn, attacker);
    if (pawnRank >= 1 && pawnRank <= 4) return 2;
    return 16;
}

int getKrppkrScale(const Position* position, Color attacker) {
    const Color defender = getOpponent(attacker);
    const Square defendingKing = position->kingSquare[defender];
    if (getRelativeRank(defendingKing, defender) == 0) return 16;
    const Bitboard allPawns = position->piecesOfType[PAWN | attacker];
    Bitboard pawns = allPawns;
    for (Square pawn = popHighestSquare(&pawns); pawn != NO_SQUARE; pawn = popHighestSquare(&pawns)) {
        const int fileGap = std::abs(getFile(defendingKing) - getFile(pawn));
        const bool ahead = getRelativeRank(defendingKing, attacker) > getRelativeRank(pawn, attacker);
        if (!isInFrontSpan(defendingKing, pawn, attacker) && fileGap > 1 && !(fileGap == 2 && ahead)) return 16;
    }
    const Bitboard files = static_cast<Bitboard>(getOccupiedFiles(allPawns));
    return getNumberOfSetSquares(files) == 1 || files == filesAC || files == filesFH ? 4 : 16;
}

int getKqpkqScale(const Position* position, Color attacker) {
    const Square pawn = getSinglePawn(position, attacker);
    if (pawn == NO_SQUARE) return 16;
    const Square attackingKing = position->kingSquare[attacker];
    const Square defendingKing = position->kingSquare[getOpponent(attacker)];
    const bool inFront = isInFrontSpan(defendingKing, pawn, attacker);
    const bool closer = distance[attackingKing][pawn] < distance[defendingKing][pawn];
    if (getRelativeRank(pawn, attacker) == 6 || !isOnRookOrKnightFile(pawn)) return inFront ? 4 : (closer ? 16 : 8);
    return inFront ? 1 : (closer ? 4 : 2);
}

int getKqppkqScale(const Position* position, Color attacker) {
    const Square defendingKing = position->kingSquare[getOpponent(attacker)];
    const Bitboard allPawns = position->piecesOfType[PAWN | attacker];
    Bitboard pawns = allPawns;
    for (Square pawn = popHighestSquare(&pawns); pawn != NO_SQUARE; pawn = popHighestSquare(&pawns)) {
        if (!isInFrontSpan(defendingKing, pawn, attacker)) return 16;
    }
    const Bitboard files = static_cast<Bitboard>(getOccupiedFiles(allPawns));
    return getNumberOfSetSquares(files) == 1 || files == filesAB || files == filesGH ? 4 : 16;
}

int getSpecialScale(const Position* position, int rule, Color attacker) {
    switch (rule) {
        case 1: return getPawnsOnlyScale(position, attacker);
        case 2: return getTwoKnightsScale(position, attacker);
        case 3: return getBishopAndPawnsScale(position, attacker);
        case 5: return getKrpkrScale(position, attacker);
        case 6: return getKrppkrScale(position, attacker);
        case 7: return getKqpkqScale(position, attacker);
        case 8: return getKqppkqScale(position, attacker);
        default: return 16;
    }
}

int getMaterialScale(const Position* position, int value) {
    const Color favoured = value < 0 ? BLACK : WHITE;
    if (getNumberOfNonPawns(position, favoured) > 4) return 16;
    // The material key cannot express a second queen.
    if (getPieceCount(position, WHITE_QUEEN) > 1 || getPieceCount(position, BLACK_QUEEN) > 1) return 16;
    const MaterialEntry& entry = materialTable[getMaterialIndex(position)];
    const int scale = entry.scale[favoured];
    if (entry.specialRule[favoured] == 0) return scale;
    return std::min(scale, getSpecialScale(position, entry.specialRule[favoured], favoured));
}

bool hasBishopPair(const Position* position, Color color) {
    const Bitboard bishops = position->piecesOfType[BISHOP | color];
    return (bishops & lightSquares) != 0 && (bishops & darkSquares) != 0;
}

bool hasMoreThanKing(const Position* position, Color color) { return position->numberOfPieces[color] > 1; }

bool isMaterialBalanced(const Position* position) {
    return (position->materialSignature & 0xffff) == (position->materialSignature >> 16);
}

// Two rooks, or a queen with a rook, overlap in what they do.
static PackedValue getMajorRedundancy(int rooks, int queens) {
    if (rooks >= 2) return packValues(7, 21);
    if (queens + rooks >= 2) return packValues(2, 7);
    return 0;
}

PackedValue getMaterialImbalance(const Position* position) {
    const int pawnsWhite = position->numberOfPawns[WHITE] - 5, pawnsBlack = position->numberOfPawns[BLACK] - 5;
    const int queensWhite = getPieceCount(position, WHITE_QUEEN), queensBlack = getPieceCount(position, BLACK_QUEEN);
    const int rooksWhite = getPieceCount(position, WHITE_ROOK), rooksBlack = getPieceCount(position, BLACK_ROOK);
    const int knightsWhite = getPieceCount(position, WHITE_KNIGHT);
    const int knightsBlack = getPieceCount(position, BLACK_KNIGHT);
    const int minorsWhite = knightsWhite + getPieceCount(position, WHITE_BISHOP);
    const int minorsBlack = knightsBlack + getPieceCount(position, BLACK_BISHOP);
    // Read at every call: the front end may change the bishop-pair values during a search.
    const PackedValue bishopPair = packValues(readSetting(valueBishopPairOpening), readSetting(valueBishopPairEndgame));
    PackedValue value = 0;
    if (hasBishopPair(position, WHITE)) value += bishopPair;
    if (hasBishopPair(position, BLACK)) value -= bishopPair;
    // Knights gain with many pawns on the board, rooks with few.
    value += packValues(2, 14) * (knightsWhite * pawnsWhite - knightsBlack * pawnsBlack);
    value -= packValues(11, 3) * (rooksWhite * pawnsWhite - rooksBlack * pawnsBlack);
    value -= getMajorRedundancy(rooksWhite, queensWhite);
    value += getMajorRedundancy(rooksBlack, queensBlack);
    if (minorsWhite > minorsBlack) value += packValues(22, 14);
    if (minorsBlack > minorsWhite) value -= packValues(22, 14);
    return value;
}
