/*
 * Finds the pawn features of both colours with whole-board shifts and turns them into one packed
 * score. evaluatePawnStructure first stores the spans and attacks of both colours in the record,
 * then runs evaluatePawnsOfColor for each, which needs the opponent's sets as well as its own.
 * getPawnStructureValue and getPassedPawnFileSpan read that record, so it must already be filled
 * for the same pawns. The other queries, such as isPassedPawn and isPawnSupportedByKing, work from
 * the position alone.
 */
#include "evaluation/pawn_structure.h"

#include <array>
#include <bit>
#include <initializer_list>
#include <utility>

#include "board/bitboard.h"
#include "evaluation/evaluation_tables.h"

// Shifts seen from a colour: forward is towards the colour's promotion rank. Whole ranks drop
// off the board's edge; nothing shifted by a rank can wrap across the files.
template <Color C>
static constexpr Bitboard shiftForward(Bitboard set) {
    return C == WHITE ? set << 8 : set >> 8;
}
template <Color C>
static constexpr Bitboard shiftBackward(Bitboard set) {
    return C == WHITE ? set >> 8 : set << 8;
}
template <Color C>
static constexpr Bitboard fillForward(Bitboard set) {
    // Shifts of one, two and four ranks grow the filled stretch to two, four and eight ranks, so
    // three steps reach the edge from anywhere. The starting squares stay in the result.
    if constexpr (C == WHITE) {
        set |= set << 8;
        set |= set << 16;
        return set | set << 32;
    } else {
        set |= set >> 8;
        set |= set >> 16;
        return set | set >> 32;
    }
}
template <Color C>
static constexpr Bitboard getPawnAttackSet(Bitboard pawns) {
    return C == WHITE ? getWhitePawnAttacks(pawns) : getBlackPawnAttacks(pawns);
}
// The squares from which a pawn of the colour attacks both diagonal neighbours ahead of it in
// the set; a square on file a or h has only one such neighbour and never qualifies.
template <Color C>
static constexpr Bitboard getSquaresBetweenTwoOf(Bitboard set) {
    if constexpr (C == WHITE) {
        // From c5 (34) the targets are d6 (43) and b6 (41), so shifting them back by 9 and 7 lands
        // both on 34. Masking a file before each shift stops an edge square from wrapping to the
        // other side.
        return ((set & notFileA) >> 9) & ((set & notFileH) >> 7);
    } else {
        return ((set & notFileH) << 9) & ((set & notFileA) << 7);
    }
}
// The set and the five squares behind each of its squares on the file.
template <Color C>
static constexpr Bitboard addFiveSquaresBehind(Bitboard set) {
    Bitboard result = set;
    for (int ranks = 1; ranks <= 5; ++ranks) result |= C == WHITE ? set >> (8 * ranks) : set << (8 * ranks);
    return result;
}

static_assert(getSquaresBetweenTwoOf<WHITE>(maskOf({B6, D6})) == maskOf({C5}));
static_assert(getSquaresBetweenTwoOf<WHITE>(maskOf({A6, H6, B6, H4, A3})) == 0);
static_assert(getSquaresBetweenTwoOf<BLACK>(maskOf({B3, D3})) == maskOf({C4}));
static_assert(addFiveSquaresBehind<WHITE>(maskOf({C5})) == maskOf({C5, C4, C3, C2, C1}));
static_assert(addFiveSquaresBehind<BLACK>(maskOf({C4})) == maskOf({C4, C5, C6, C7, C8}));
static_assert(fillForward<BLACK>(maskOf({E4})) == maskOf({E4, E3, E2, E1}));

template <Color C>
static void evaluatePawnsOfColor(const Position* position, EvaluationRecord* record, Bitboard attackSpan[2]) {
    constexpr Color O = getOpponent(C);
    constexpr Bitboard secondRank = rankSquares[C == WHITE ? 1 : 6];
    constexpr Bitboard fifthAndSixthRanks =
        C == WHITE ? rankSquares[4] | rankSquares[5] : rankSquares[3] | rankSquares[2];
    const Bitboard own = position->piecesOfType[PAWN | C];
    const Bitboard other = position->piecesOfType[PAWN | O];
    const Bitboard allPawns = own | other;
    const Bitboard ownAttacks = record->pawnAttacks[C];
    const Bitboard otherAttacks = record->pawnAttacks[O];
    const Bitboard beside = getHorizontalNeighbors(own);
    const Bitboard otherBeside = getHorizontalNeighbors(other);

    // The rear span holds the squares behind own pawns, so the marked pawn is the one with an own
    // pawn ahead: of white pawns on c3 and c5, only c3.
    record->doubledPawns[C] = own & record->pawnRearSpan[C];
    // No pawn of either colour stands ahead on the file; a pawn inside the enemy front span has an
    // enemy pawn before it.
    const Bitboard fileAhead = own & ~record->pawnFrontSpan[O] & ~record->pawnRearSpan[C];
    // A black pawn on d6 or d7 denies this to a white pawn on e5, because its attacks cover e5 now
    // or after advancing; one on d5 has already gone past.
    record->passedPawns[C] = fileAhead & ~attackSpan[O];
    // Enemy pawns on neighbouring files can still stop this pawn, but an own pawn stands beside it
    // or can guard its square, now or after advancing.
    record->candidatePawns[C] = fileAhead & attackSpan[O] & (beside | attackSpan[C]);
    // Here an enemy pawn directly in front is required. Such a pawn is outside fileAhead, so this
    // set never overlaps the two above.
    record->potentialPassedPawns[C] =
        own & fifthAndSixthRanks & ownAttacks & shiftBackward<C>(other) & ~otherBeside & ~attackSpan[O];
    record->hasPassedPawns[C] =
        (record->passedPawns[C] | record->candidatePawns[C] | record->potentialPassedPawns[C]) != 0 ? 1 : 0;

    // A backward pawn that can step, or double-step from its second rank, beside an own pawn
    // without crossing a pawn or an enemy pawn's attack is not weak.
    const Bitboard passable = ~allPawns & ~otherAttacks;
    const Bitboard singleStep = shiftForward<C>(own) & passable;
    const Bitboard doubleStep = shiftForward<C>(shiftForward<C>(own & secondRank) & passable) & passable;
    // Landing squares are shifted back by one or two ranks to mark the pawn itself. With white
    // pawns on e2 and d4 and the way clear, e4 lies beside d4, so e2 is marked.
    const Bitboard canJoin =
        shiftBackward<C>(singleStep & beside) | shiftBackward<C>(shiftBackward<C>(doubleStep & beside));
    record->weakPawns[C] = own & ~beside & ~attackSpan[C] & ~canJoin;

    const Bitboard defendedOther = other & otherAttacks;
    // Black pawns on b6, c7 and d6 put c5 between two defended pawns, as c7 guards both. If c5 is
    // outside White's attack span, c5 down to c1 are barred for White.
    record->barredSquares[C] = addFiveSquaresBehind<C>(getSquaresBetweenTwoOf<C>(defendedOther) & ~attackSpan[C]);
    // Squares ahead of an own pawn that no own pawn attacks now or after advancing; those behind
    // an enemy pawn are left out.
    record->holes[C] =
        record->pawnFrontSpan[C] & holeSquares[C] & ~allPawns & ~record->pawnRearSpan[O] & ~attackSpan[C];

    // The squares a pawn reaches safely in one move: the step when defended or unattacked, and
    // the double step across an unattacked square onto an unattacked or defended one.
    const Bitboard step = shiftForward<C>(own) & ~allPawns & (ownAttacks | ~otherAttacks);
    // An attacked crossing square rules out the double step even when it is defended, although the
    // single step onto it still counts.
    const Bitboard across = shiftForward<C>(own & secondRank) & ~allPawns & ~otherAttacks;
    const Bitboard jump = shiftForward<C>(across) & ~allPawns & (~otherAttacks | ownAttacks);
    record->potentialPawnAttacks[C] = getPawnAttackSet<C>(own | step | jump);
    // In a diagonal pair only the defended pawn qualifies: of white pawns on d4 and e5 alone, e5
    // is connected and d4 is not.
    record->connectedPawns[C] = own & (beside | ownAttacks);

    // A pawn with an enemy pawn directly in front weighs twice.
    const Bitboard blocked = own & shiftBackward<C>(other);
    int light = 0, dark = 0;
    // Clearing the lowest set bit each time visits every pawn once and ends at zero.
    for (Bitboard set = blocked; set != 0; set &= set - 1) {
        const int square = std::countr_zero(set);
        (containsSquare(lightSquares, square) ? light : dark) += 2 * pawnSquareWeight[square];
    }
    for (Bitboard set = own & ~blocked; set != 0; set &= set - 1) {
        const int square = std::countr_zero(set);
        (containsSquare(lightSquares, square) ? light : dark) += pawnSquareWeight[square];
    }
    record->lightSquarePawnWeight[C] = light;
    record->darkSquarePawnWeight[C] = dark;
}

void evaluatePawnStructure(const Position* position, EvaluationRecord* record) {
    const Bitboard white = position->piecesOfType[WHITE_PAWN];
    const Bitboard black = position->piecesOfType[BLACK_PAWN];
    record->pawnFrontSpan[WHITE] = fillForward<WHITE>(white);
    record->pawnFrontSpan[BLACK] = fillForward<BLACK>(black);
    // Shifting before the fill leaves the pawn's own square out, whereas the front spans include
    // it. With its own square in the rear span, every pawn would count as doubled.
    record->pawnRearSpan[WHITE] = fillForward<BLACK>(white >> 8);
    record->pawnRearSpan[BLACK] = fillForward<WHITE>(black << 8);
    record->pawnAttacks[WHITE] = getWhitePawnAttacks(white);
    record->pawnAttacks[BLACK] = getBlackPawnAttacks(black);
    // Every square a pawn attacks now or after advancing.
    Bitboard attackSpan[2] = {getWhitePawnAttacks(record->pawnFrontSpan[WHITE]),
                              getBlackPawnAttacks(record->pawnFrontSpan[BLACK])};
    evaluatePawnsOfColor<WHITE>(position, record, attackSpan);
    evaluatePawnsOfColor<BLACK>(position, record, attackSpan);
}

namespace {
// Packed (opening, endgame) by file a..h.
using FileValues = std::array<PackedValue, 8>;
// Entries not given stay zero. A ninth would index past the array, which a constexpr table turns
// into a build error.
constexpr FileValues byFile(std::initializer_list<std::pair<int, int>> halves) {
    FileValues values{};
    int file = 0;
    for (const auto& [opening, endgame] : halves) values[file++] = packValues(opening, endgame);
    return values;
}
// The malus tables hold positive amounts, which getPawnTermsOfColor subtracts.
constexpr FileValues isolatedOpenFileMalus =
    byFile({{13, 14}, {19, 16}, {21, 16}, {21, 16}, {21, 16}, {21, 16}, {19, 16}, {13, 14}});
constexpr FileValues isolatedMalus =
    byFile({{9, 9}, {13, 11}, {14, 11}, {14, 11}, {14, 11}, {14, 11}, {13, 11}, {9, 9}});
constexpr FileValues backwardOpenFileMalus =
    byFile({{11, 13}, {15, 14}, {18, 14}, {18, 14}, {18, 14}, {18, 14}, {15, 14}, {11, 13}});
constexpr FileValues backwardMalus =
    byFile({{7, 9}, {10, 10}, {12, 10}, {12, 10}, {12, 10}, {12, 10}, {10, 10}, {7, 9}});
constexpr FileValues connectedBonus = byFile({{4, 0}, {5, 0}, {5, 0}, {6, 0}, {6, 0}, {5, 0}, {5, 0}, {4, 0}});
constexpr FileValues doubledMalus = byFile({{5, 13}, {7, 15}, {8, 15}, {8, 15}, {8, 15}, {8, 15}, {7, 15}, {5, 13}});
// By the pawn's rank counted from its own side, first rank = 0.
constexpr FileValues candidateBonus = byFile({{0, 0}, {2, 5}, {2, 5}, {5, 11}, {13, 26}, {32, 64}, {0, 0}, {0, 0}});
constexpr PackedValue barredWeakPawnMalus = packValues(2, 3);
}  // namespace

// The colour's pawn terms, bonuses positive.
template <Color C>
static PackedValue getPawnTermsOfColor(const Position* position, const EvaluationRecord* record) {
    constexpr Color O = getOpponent(C);
    const Bitboard own = position->piecesOfType[PAWN | C];
    const Bitboard other = position->piecesOfType[PAWN | O];
    PackedValue value = 0;
    for (Bitboard set = record->weakPawns[C]; set != 0; set &= set - 1) {
        const int square = std::countr_zero(set);
        const int file = getFile(square);
        // A weak pawn that has an own pawn anywhere on a neighbouring file is charged as backward
        // instead.
        const bool isolated = (own & adjacentFiles[square]) == 0;
        // Open means that no pawn of either colour stands ahead of this one, not that the whole
        // file is empty.
        const bool openFile =
            !containsSquare(record->pawnFrontSpan[O], square) && !containsSquare(record->doubledPawns[C], square);
        value -= isolated ? (openFile ? isolatedOpenFileMalus[file] : isolatedMalus[file])
                          : (openFile ? backwardOpenFileMalus[file] : backwardMalus[file]);
        // An isolated pawn on the d-file with nothing ahead costs (21, 16); on a barred square the
        // total becomes (23, 19).
        if (containsSquare(record->barredSquares[C], square)) value -= barredWeakPawnMalus;
    }
    for (Bitboard set = record->candidatePawns[C]; set != 0; set &= set - 1) {
        const int square = std::countr_zero(set);
        const int supporters = std::popcount(own & adjacentRearSquares[C][square]);
        const int sentries = std::popcount(other & adjacentFrontSquares[C][square]);
        // An enemy pawn on the square would attack the own pawns that defend it, and the other way round.
        const int defenders = std::popcount(own & emptyBoardMoves[PAWN | O][square]);
        const int attackers = std::popcount(other & emptyBoardMoves[PAWN | C][square]);
        // Ties are enough in both comparisons, but failing either one leaves the candidate without
        // a bonus.
        if (supporters >= sentries && defenders >= attackers) {
            // Counting ranks from the pawn's own side lets both colours share the table: a white
            // pawn on e5 and a black one on e4 both use entry 4, (13, 26).
            value += candidateBonus[getRank(getRelativeSquare(square, C))];
        }
    }
    // The endgame halves of this table are zero, so connected pawns add to the opening value only.
    for (Bitboard set = record->connectedPawns[C]; set != 0; set &= set - 1) {
        value += connectedBonus[getFile(std::countr_zero(set))];
    }
    // Each pawn with an own pawn ahead is charged, so three pawns on one file cost the file's
    // malus twice.
    for (Bitboard set = record->doubledPawns[C]; set != 0; set &= set - 1) {
        value -= doubledMalus[getFile(std::countr_zero(set))];
    }
    return value;
}

PackedValue getPawnStructureValue(const Position* position, const EvaluationRecord* record) {
    return getPawnTermsOfColor<WHITE>(position, record) - getPawnTermsOfColor<BLACK>(position, record);
}

// The square need not hold a pawn, so this can also be asked about a square a pawn might reach.
// Own pawns ahead are ignored, unlike in the record's passedPawns, which keeps only the foremost
// pawn of a file.
bool isPassedPawn(const Position* position, Square square, Color color) {
    const Bitboard opposingPawns = position->piecesOfType[PAWN | getOpponent(color)];
    return (opposingPawns & (frontFile[color][square] | adjacentFrontSquares[color][square])) == 0;
}

// Adding the opposing king's square means the set is not empty even when the colour has no pawns.
int getPawnFileSpan(const Position* position, Color color) {
    return getFileSpan(position->piecesOfType[PAWN | color] | squareMask[position->kingSquare[getOpponent(color)]]);
}

// Only the record's passedPawns count here, not its candidates or potential passed pawns. Without
// passed pawns the set is just the opposing king's square.
int getPassedPawnFileSpan(const Position* position, const EvaluationRecord* record, Color color) {
    return getFileSpan(record->passedPawns[color] | squareMask[position->kingSquare[getOpponent(color)]]);
}

// Tests in turn whether the king stands on a suitable rank and file for the pawn, whether it is
// close enough, and whether the opponent can interfere at once. Ranks are counted from the
// colour's own side, from 0, so 6 is the seventh rank.
bool isPawnSupportedByKing(const Position* position, Square pawnSquare, Color color) {
    const Square king = position->kingSquare[color];
    const int kingRank = getRank(getRelativeSquare(king, color));
    const int pawnRank = getRank(getRelativeSquare(pawnSquare, color));
    const int pawnFile = getFile(pawnSquare);
    const int files = fileDistance[king][pawnSquare];
    if (pawnFile == 0 || pawnFile == 7) {
        // For a rook pawn the king must be on the file next to it; standing on the pawn's own file
        // fails. For other pawns, the same file is allowed, but the king must be ahead of the
        // pawn.
        if ((kingRank != 6 && kingRank != 7) || files != 1) return false;
    } else if ((kingRank != 5 && kingRank != 6) || pawnRank >= kingRank || files > 1) {
        return false;
    }
    const int kingDistance = distance[king][pawnSquare];
    if (kingDistance > 2) return false;
    // A king two steps away needs the move or an opposing king not next to the pawn. With White's
    // king on d7, pawn on d5 and Black to move, a black king on c5 gives false.
    if (position->activeColor == color || kingDistance == 1) return true;
    return distance[position->kingSquare[getOpponent(color)]][pawnSquare] > 1;
}
