#include "evaluation/king_safety.h"

#include <algorithm>
#include <bit>

#include "board/bitboard.h"
#include "evaluation/evaluation_tables.h"

static_assert(KING_SAFETY_HASH_TABLE_SIZE == 0x80000 &&
              (KING_SAFETY_HASH_TABLE_SIZE & (KING_SAFETY_HASH_TABLE_SIZE - 1)) == 0);

// [distance of the king's file from the nearer edge][relative rank of the nearest own pawn on
// the king's diagonal towards the centre, 0 = none].
constexpr int shelterDiagonal[4][8] = {
    {10, 0, 2, 4, 6, 8, 10, 10},
    {8, 0, 2, 4, 6, 7, 8, 8},
    {6, 0, 2, 3, 4, 5, 6, 6},
    {4, 0, 1, 2, 3, 4, 4, 4},
};
// [kind][relative rank of the nearest own pawn on the file, 0 = none].
constexpr int shelterPawn[3][8] = {
    {30, 0, 5, 15, 20, 25, 25, 25},
    {55, 0, 15, 40, 50, 55, 55, 55},
    {30, 0, 10, 20, 25, 30, 30, 30},
};
// [kind][relative rank of the nearest enemy pawn on the file, 0 = none].
constexpr int shelterStorm[3][8] = {
    {5, 0, 35, 15, 5, 0, 0, 0},
    {10, 0, 50, 20, 10, 0, 0, 0},
    {10, 0, 50, 20, 10, 0, 0, 0},
};

// Rows of the key table that no piece code uses: the castling part of the key lives there.
constexpr int KING_SAFETY_CASTLING_ROW = 2;

std::uint64_t getKingSafetyKey(const Position* position, Color color) {
    const int rights = color == WHITE ? 16 + (position->castlingRights & 3) : 32 + (position->castlingRights & 12);
    return zobristKeys[color * 64 + position->kingSquare[color]] ^ position->pawnHashValue ^
           zobristKeys[KING_SAFETY_CASTLING_ROW * 64 + rights];
}

static int getRelativeRank(Square square, Color color) {
    return color == WHITE ? getRank(square) : 7 - getRank(square);
}

// The square of the set nearest to the colour's back rank; the set is not empty.
static Square getNearestSquare(Bitboard set, Color color) {
    return color == WHITE ? std::countr_zero(set) : 63 - std::countl_zero(set);
}

// The relative rank of the nearest square of the set, 0 when it is empty.
static int getNearestRelativeRank(Bitboard set, Color color) {
    return set == 0 ? 0 : getRelativeRank(getNearestSquare(set, color), color);
}

int getPawnShelterFileValue(const Position* position, int file, Square kingSquare, int kind, Color color) {
    const Color them = getOpponent(color);
    const Bitboard region = rankSquares[getRank(kingSquare)] | forwardSquares[color][kingSquare];
    const Bitboard fileRegion = region & fileSquares[file];
    const Bitboard own = fileRegion & position->piecesOfType[PAWN | color];
    const Bitboard enemy = fileRegion & position->piecesOfType[PAWN | them];
    int diagonal = 0;
    if (kind == SHELTER_KING_FILE) {
        const Square onKingRank = getSquare(file, getRank(kingSquare));
        const Bitboard towardsCentre = getFile(kingSquare) <= 3 ? eastSquares[onKingRank] : westSquares[onKingRank];
        const Bitboard guards =
            region & emptyBoardMoves[BISHOP][onKingRank] & towardsCentre & position->piecesOfType[PAWN | color];
        diagonal = shelterDiagonal[std::min(file, 7 - file)][getNearestRelativeRank(guards, color)];
    }
    const int ownRank = getNearestRelativeRank(own, color);
    const int enemyRank = getNearestRelativeRank(enemy, color);
    int storm = shelterStorm[kind][enemyRank];
    // A storming pawn that our pawn blocks is half the threat, unless it already stands next to
    // a king on its back rank.
    if (own != 0 && enemy != 0 && enemyRank == ownRank + 1) {
        const bool backRank = getRelativeRank(kingSquare, color) == 0;
        storm /= enemyRank <= 2 && backRank ? 1 : 2;
    }
    return diagonal + shelterPawn[kind][ownRank] + storm;
}

int getPawnShelterValue(const Position* position, Square kingSquare, Color color) {
    const int file = getFile(kingSquare);
    int sum = getPawnShelterFileValue(position, file, kingSquare, SHELTER_KING_FILE, color);
    if (file == 0) {
        sum += getPawnShelterFileValue(position, 1, kingSquare, SHELTER_CENTRE_FILE, color);
    } else if (file <= 3) {
        sum += getPawnShelterFileValue(position, file - 1, kingSquare, SHELTER_EDGE_FILE, color);
        sum += getPawnShelterFileValue(position, file + 1, kingSquare, SHELTER_CENTRE_FILE, color);
    } else if (file <= 6) {
        sum += getPawnShelterFileValue(position, file - 1, kingSquare, SHELTER_CENTRE_FILE, color);
        sum += getPawnShelterFileValue(position, file + 1, kingSquare, SHELTER_EDGE_FILE, color);
    } else {
        sum += getPawnShelterFileValue(position, 6, kingSquare, SHELTER_CENTRE_FILE, color);
    }
    // A zero sum would read as a perfect shelter; even the best one keeps a small value.
    return sum == 0 ? 10 : sum;
}

// The shelter of the king where it stands, averaged with the best shelter that castling could
// still reach: a king that may castle is not yet committed to its present pawns.
static int computeShelter(const Position* position, Color color) {
    const Square kingSquare = position->kingSquare[color];
    const int current = getPawnShelterValue(position, kingSquare, color);
    int best = current;
    const int kingSide = color == WHITE ? WHITE_KING_SIDE : BLACK_KING_SIDE;
    const int queenSide = color == WHITE ? WHITE_QUEEN_SIDE : BLACK_QUEEN_SIDE;
    if ((position->castlingRights & kingSide) != 0) {
        best = std::min(best, getPawnShelterValue(position, color == WHITE ? G1 : G8, color));
    }
    if ((position->castlingRights & queenSide) != 0) {
        best = std::min(best, getPawnShelterValue(position, color == WHITE ? B1 : B8, color));
    }
    return (current + best) / 2;
}

static int getCachedShelter(const Position* position, const EvaluationRecord* record, Color color) {
    const std::uint64_t key = getKingSafetyKey(position, color);
    KingSafetyHashEntry* entry = &record->kingSafetyHashTable[getKingSafetyHashIndex(key)];
    if (entry->key == key && key != 0) return entry->value;
    const int shelter = computeShelter(position, color);
    entry->key = key;
    entry->value = shelter;
    return shelter;
}

static int popcount(Bitboard set) { return std::popcount(set); }

int evaluateKingSafety(const Position* position, const EvaluationRecord* record, Color color) {
    const Color them = getOpponent(color);
    const Square kingSquare = position->kingSquare[color];
    const int shelter = getCachedShelter(position, record, color);

    // Pawns that reach the squares around the king count half an attacker each; the pawn right
    // in front of the king blocks rather than attacks.
    const Bitboard kingMoves = emptyBoardMoves[KING][kingSquare];
    const Bitboard pawns = position->piecesOfType[PAWN | them] & kingPawnAttackOrigins[kingSquare][them] &
                           ~(kingMoves & frontFile[color][kingSquare]);
    const int units = record->kingAttackUnits[them];
    const int attackers = popcount(pawns) / 2 + (units >> 16);
    if (record->kingSafetyActive[color] == 0 || attackers < 2 || record->kingAttackSquares[them] < 1) {
        return shelter + kingAttackCurve[0];
    }

    const Bitboard ours = record->queenAttacks[color] | record->attackedBy[color];
    const Bitboard theirs = emptyBoardMoves[KING][position->kingSquare[them]] | record->attackedBy[them];
    const Bitboard queens = record->queenAttacks[them];
    // Attacked squares next to the king that nothing of ours defends (the king itself does not count).
    const Bitboard undefended = (queens | theirs) & kingMoves & ~ours;
    // Where their queen could land next to the king with support.
    const Bitboard queenContacts = queens & theirs & undefended;
    const Bitboard safe = ~(ours | position->piecesOfColor[them]);
    const Bitboard rookLines = getMagicRookMoves(kingSquare, position->allPieces) & safe;
    const Bitboard bishopLines = getMagicBishopMoves(kingSquare, position->allPieces) & safe;
    const Bitboard knightLines = emptyBoardMoves[KNIGHT][kingSquare] & safe;

    const int weights = getOpeningValue(units);
    const int product = weights * attackers;
    const int mass = position->numberOfPieces[them] - position->numberOfPawns[them] +
                     popcount(position->piecesOfType[ROOK | them]) +
                     3 * popcount(position->piecesOfType[QUEEN | them]) + 11;
    int index = 3 * (popcount(undefended) + record->kingAttackSquares[them]) + shelter / 16 +
                shelterWeight[getRelativeSquare(kingSquare, color)] * mass / 24 + (product > 51 ? 25 : product / 2);
    index += popcount(queenContacts) * (position->activeColor == them ? 6 : 3);
    // One point per square from which a safe check can be given.
    index += popcount(queens & rookLines) + popcount(record->rookAttacks[them] & rookLines) +
             popcount(queens & bishopLines) + popcount(record->bishopAttacks[them] & bishopLines) +
             popcount(record->knightAttacks[them] & knightLines);
    return shelter + kingAttackCurve[std::min(index, 99)];
}
