/*
 * Scores one colour's pieces at a time, with a scan per piece kind that pops the men off a copy of
 * their set. Each scan builds a piece's attack set once and uses it twice: for score terms, which
 * go into a sum local to the colour, and for the record's attack sets and counters. The scans read
 * the pawn sets, king zones and mobility areas in the record, so those must be ready beforehand. A
 * piece hit by an enemy pawn raises the enemy's threat counter, so the counters are final only
 * after both colours have run. evaluatePieces then adds white's sum minus black's to the record.
 */
#include "evaluation/pieces.h"

#include <bit>

#include "board/bitboard.h"
#include "evaluation/evaluation_tables.h"

// The index is a square count, 0 to 8 for a knight. The extern declarations in the header give
// these constexpr tables external linkage; without them each would be local to this file.
constexpr std::array<PackedValue, 9> knightMobility = {packValues(-14, -12), packValues(-9, -8), packValues(-4, -5),
                                                       packValues(0, -1),    packValues(4, 2),   packValues(9, 6),
                                                       packValues(12, 8),    packValues(14, 10), packValues(14, 10)};
// A bishop in the centre of an empty board reaches 13 squares, hence indices 0 to 13.
constexpr std::array<PackedValue, 14> bishopMobility = {
    packValues(-9, -11), packValues(-4, -6), packValues(1, 0),   packValues(6, 4),   packValues(12, 10),
    packValues(17, 15),  packValues(22, 20), packValues(25, 23), packValues(27, 25), packValues(28, 26),
    packValues(29, 27),  packValues(30, 28), packValues(30, 28), packValues(31, 29)};
// A rook reaches 14 squares from any square of an empty board. The second, endgame half climbs far
// more steeply than the opening half.
constexpr std::array<PackedValue, 15> rookMobility = {
    packValues(-7, -14), packValues(-5, -7), packValues(-3, -1), packValues(0, 5),   packValues(1, 11),
    packValues(3, 17),   packValues(5, 24),  packValues(7, 30),  packValues(8, 37),  packValues(10, 41),
    packValues(10, 43),  packValues(10, 44), packValues(11, 45), packValues(11, 45), packValues(12, 46)};
// Up to 27 squares; the values stay flat from 14 squares on.
constexpr std::array<PackedValue, 28> queenMobility = {
    packValues(-3, -7), packValues(-3, -5), packValues(-2, -2), packValues(-1, 0), packValues(0, 1),  packValues(0, 3),
    packValues(1, 5),   packValues(1, 7),   packValues(3, 8),   packValues(3, 10), packValues(4, 12), packValues(5, 13),
    packValues(6, 13),  packValues(6, 13),  packValues(7, 13),  packValues(7, 13), packValues(7, 13), packValues(7, 13),
    packValues(7, 13),  packValues(7, 13),  packValues(7, 13),  packValues(7, 13), packValues(7, 13), packValues(7, 13),
    packValues(7, 13),  packValues(7, 13),  packValues(7, 13),  packValues(7, 13)};

// A piece attacking the enemy king's zone adds its weight and one attacker to the packed counter.
constexpr int KING_ATTACKER = 65536;
// The weights add up in the low 16 bits and the attackers in the bits above. A knight and a rook
// on the zone give 2 + 3 + 2 * 65536 = 131077, which reads back as weight 5 from 2 attackers.
constexpr int KNIGHT_ATTACK_WEIGHT = 2, BISHOP_ATTACK_WEIGHT = 2, ROOK_ATTACK_WEIGHT = 3, QUEEN_ATTACK_WEIGHT = 5;

// Packed pairs hold the opening value first and the endgame value second; multiplying by a count
// scales both halves.
constexpr PackedValue HOLE_VALUE = packValues(2, 2);
constexpr PackedValue QUEEN_HOLE_VALUE = packValues(2, 1);
constexpr PackedValue BISHOP_PAWN_TARGET_VALUE = packValues(0, 2);
// Charged in the endgame half alone.
constexpr PackedValue ROOK_BEFORE_PASSER_VALUE = packValues(0, -90);

// Squares that hem in a bishop, white's view; black's are the vertical mirror.
constexpr Bitboard cornerTrapSquares = maskOf({A7, B8, H7, G8});
constexpr Bitboard edgeTrapSquares = maskOf({A6, H6});
constexpr Bitboard homeTrapSquares = maskOf({C1, F1});
// The union serves as a quick exit test before the single patterns are checked.
constexpr Bitboard bishopTrapSquares = cornerTrapSquares | edgeTrapSquares | homeTrapSquares;

static inline int countSquares(Bitboard set) { return std::popcount(set); }
// The set must not be empty: countl_zero would return 64 and the result would be -1, which is no
// valid board index.
static inline Square getHighestSquare(Bitboard set) { return 63 - std::countl_zero(set); }
static inline Bitboard getSquareColourSet(Square square) {
    return containsSquare(lightSquares, square) ? lightSquares : darkSquares;
}
// Ranks run from 0 to 7 from the colour's own side: a black rook on a2 has rank 1 on the board and
// relative rank 6, its seventh rank.
template <Color us>
static inline int getRelativeRank(Square square) {
    return us == WHITE ? getRank(square) : 7 - getRank(square);
}

// The piece between a slider on the square and the enemy king when the slider stands on one of
// the king's lines of the kind (ROOK or BISHOP) and exactly one man separates them; with nothing
// between, an empty square, which reads as NO_PIECE. The attacks are the slider's own.
template <Piece lineKind>
static inline Piece getPieceOnKingLine(const Position* position, Square square, Square theirKing, Bitboard attacks) {
    // This empty-board lookup spares the magic lookup when the slider shares no line with the
    // king.
    if (!containsSquare(emptyBoardMoves[lineKind][theirKing], square)) return NO_PIECE;
    const Bitboard kingLines = lineKind == ROOK ? getMagicRookMoves(theirKing, position->allPieces)
                                                : getMagicBishopMoves(theirKing, position->allPieces);
    // Both rays stop at the first man they meet, so they share a man only if it is the single one
    // between. With a rook on e1, a king on e8 and a man on e4, the rays e2-e4 and e7-e4 meet on
    // e4; with men on e3 and e6 they share nothing. The last mask drops a queen's moves of the
    // other line kind, which could cross the king's lines elsewhere.
    const Bitboard between = kingLines & attacks & emptyBoardMoves[lineKind][square];
    // The set is empty when the slider touches the king or when two or more men stand between. The
    // man found may be of either colour, so the result covers pins and discovered checks alike.
    return between == 0 ? NO_PIECE : position->board[getHighestSquare(between)];
}

// Each victim kind among the targets counts once for the attacker, however many of it are hit.
template <class Trace>
static inline void scanThreats(const Position* position, Piece attacker, Bitboard targets, PackedValue* sum,
                               Trace& trace) {
    while (targets != 0) {
        const Piece victim = position->board[getHighestSquare(targets)];
        addTermValue(sum, trace, TERM_THREATS, pieceColor(attacker), threatValue[attacker][victim]);
        // Clearing the whole kind also ends the loop: a knight that hits two rooks and a queen
        // adds two entries, not three. The targets must be occupied squares, since the victim is
        // read from the board.
        targets &= ~position->piecesOfType[victim];
    }
}

// A piece an enemy pawn attacks is a threat of the enemy's and costs its owner the pawn's entry.
template <Color us, class Trace>
static inline void scorePawnThreat(Square square, Piece piece, EvaluationRecord* record, PackedValue* sum,
                                   Trace& trace) {
    constexpr Color them = getOpponent(us);
    if (containsSquare(record->pawnAttacks[them], square)) {
        // The threat is credited to the other colour, so this counter can still change while that
        // colour's own pieces are not being scanned.
        record->threatCount[them] += 1;
        addTermValue(sum, trace, TERM_PAWN_THREATENED, us, threatValue[PAWN | them][piece]);
    }
}

// Credits one piece's pressure on the enemy king to the attacking colour; each piece calls it
// once, so the attacker count stays a count of pieces.
template <Color us>
static inline void countKingAttack(Bitboard attacks, int weight, EvaluationRecord* record, Bitboard theirKingMoves) {
    constexpr Color them = getOpponent(us);
    // The flag belongs to the attacked king. prepareRecord sets it only while the attacking side
    // has a queen and more than two men other than pawns, the king included.
    if (record->kingSafetyActive[them] != 0 && (attacks & record->kingZone[them]) != 0) {
        record->kingAttackUnits[us] += weight + KING_ATTACKER;
        // Only squares next to the king count here, while the zone reaches one rank further. With
        // a black king on e8, a piece that hits only d6 is an attacker but adds no square. A
        // square hit by two pieces counts twice.
        record->kingAttackSquares[us] += countSquares(attacks & theirKingMoves);
    }
}

// Counts the enemy's holes that the piece attacks, plus one if it stands on a hole itself.
template <Color us>
static inline int countHoles(Square square, Bitboard attacks, const EvaluationRecord* record) {
    const Bitboard holes = record->holes[getOpponent(us)];
    return countSquares(attacks & holes) + (containsSquare(holes, square) ? 1 : 0);
}

// An outpost square: no enemy pawn can attack it now or after one safe advance, in the middle ranks.
template <Color us>
static inline bool isOutpostSquare(Square square, int relativeRank, const EvaluationRecord* record) {
    // Relative ranks 3 to 5 are the fourth to sixth ranks seen from the colour.
    return !containsSquare(record->potentialPawnAttacks[getOpponent(us)], square) && relativeRank >= 3 &&
           relativeRank <= 5 && !containsSquare(borderSquares, square);
}

// Knights jump, so their attacks come straight from the empty-board table. They are the one kind
// that can earn an outpost value without a pawn's support.
template <Color us, class Trace>
static void evaluateKnights(const Position* position, EvaluationRecord* record, PackedValue* sum, Trace& trace) {
    constexpr Color them = getOpponent(us);
    constexpr Piece piece = KNIGHT | us;
    const Bitboard theirBishops = position->piecesOfType[BISHOP | them];
    // The mobility area leaves out squares that enemy pawns attack; enemy pieces are joined back
    // in, so a capture counts as mobility even when a pawn guards the square.
    const Bitboard mobilityTargets = getPiecesWithoutPawns(position, them) | record->mobilityArea[us];
    // pawnlessPieces holds the men that no pawn of their own side defends.
    const Bitboard weakTargets = record->pawnlessPieces[them] | record->kingZone[them];
    // Bishops and pawns are targets only without pawn cover, but rooks and queens are targets even
    // when defended, because a knight gains by the exchange.
    const Bitboard threatTargets =
        ((theirBishops | position->piecesOfType[PAWN | them]) & record->pawnlessPieces[them]) |
        getOrthogonalSliders(position, them);
    const Bitboard theirKingMoves = emptyBoardMoves[KING][position->kingSquare[them]];
    // Without knights the opponent guards only one square colour.
    const bool facesLoneBishopColour = position->piecesOfType[KNIGHT | them] == 0 && theirBishops != 0;

    Bitboard knights = position->piecesOfType[piece];
    while (knights != 0) {
        const Square square = popHighestSquare(&knights);
        const int rank = getRelativeRank<us>(square);
        const Bitboard attacks = emptyBoardMoves[KNIGHT][square];
        // The set keeps squares held by own men, so it also tells which of them are defended.
        record->knightAttacks[us] |= attacks;

        addTermValue(sum, trace, TERM_MOBILITY, us, knightMobility[countSquares(attacks & mobilityTargets)]);
        // The bonus goes to a knight on a square that no enemy bishop can reach; it needs all
        // enemy bishops to be on the other colour.
        if (facesLoneBishopColour && (theirBishops & getSquareColourSet(square)) == 0) {
            addTermValue(sum, trace, TERM_MINOR_PIECE_PAIRING, us, packValues(2, 2));
        }
        if (isOutpostSquare<us>(square, rank, record)) {
            PackedValue value = packValues(2, 3);
            // The value rises in steps: 2/3 alone, 4/6 with a pawn's support, then more if the
            // knight also hits a weak target. On the fifth rank and a centre file this gives 11/13
            // plus 3/3, so 14/16; on the fourth or sixth rank it is 9/11.
            if (containsSquare(record->pawnAttacks[us], square)) {
                value = packValues(4, 6);
                if ((attacks & weakTargets) != 0) {
                    if (rank == 4) {
                        value = packValues(11, 13);
                        if (containsSquare(centreFiles, square)) value += packValues(3, 3);
                    } else {
                        value = packValues(9, 11);
                    }
                }
            }
            addTermValue(sum, trace, TERM_OUTPOST, us, value);
        }
        addTermValue(sum, trace, TERM_HOLES, us, HOLE_VALUE * countHoles<us>(square, attacks, record));
        countKingAttack<us>(attacks, KNIGHT_ATTACK_WEIGHT, record, theirKingMoves);
        scanThreats(position, piece, attacks & threatTargets, sum, trace);
        scorePawnThreat<us>(square, piece, record, sum, trace);
        // A piece adds one threat however many heavy pieces it forks. The multiple-threats bonus
        // needs a count above 1, so a second attacker must join in.
        if ((attacks & getOrthogonalSliders(position, them)) != 0) record->threatCount[us] += 1;
    }
}

// Follows the knights' order of terms, but with attacks that depend on the occupancy, and adds
// terms for the pawns on the bishop's square colour.
template <Color us, class Trace>
static void evaluateBishops(const Position* position, EvaluationRecord* record, PackedValue* sum, Trace& trace) {
    constexpr Color them = getOpponent(us);
    constexpr Piece piece = BISHOP | us;
    const Square theirKing = position->kingSquare[them];
    const Bitboard theirPawns = position->piecesOfType[PAWN | them];
    // The bishop sees through its own queen: the battery is one line of attack.
    const Bitboard occupancy = position->allPieces & ~position->piecesOfType[QUEEN | us];
    const Bitboard mobilityTargets = getPiecesWithoutPawns(position, them) | record->mobilityArea[us];
    const Bitboard weakTargets = record->pawnlessPieces[them] | record->kingZone[them];
    const Bitboard threatTargets =
        ((position->piecesOfType[KNIGHT | them] | theirPawns) & record->pawnlessPieces[them]) |
        getOrthogonalSliders(position, them);
    const Bitboard undefendedPawns = theirPawns & record->pawnlessPieces[them];
    const Bitboard theirKingMoves = emptyBoardMoves[KING][theirKing];

    Bitboard bishops = position->piecesOfType[piece];
    while (bishops != 0) {
        const Square square = popHighestSquare(&bishops);
        const int rank = getRelativeRank<us>(square);
        const Bitboard attacks = getMagicBishopMoves(square, occupancy);
        // With the own queen left out of the occupancy, this set can include squares behind her,
        // and king safety reads it that way.
        record->bishopAttacks[us] |= attacks;

        addTermValue(sum, trace, TERM_MOBILITY, us, bishopMobility[countSquares(attacks & mobilityTargets)]);
        const Piece pinned = getPieceOnKingLine<BISHOP>(position, square, theirKing, attacks);

        // Own pawns on the bishop's colour block it; enemy pawns there are its targets.
        const bool onLight = containsSquare(lightSquares, square);
        // Enemy pawns count half, rounded towards zero, and own pawns in full: weights of 7 for
        // the enemy and 4 for us give 7 / 2 - 4 = -1.
        const int weight = onLight ? record->lightSquarePawnWeight[them] / 2 - record->lightSquarePawnWeight[us]
                                   : record->darkSquarePawnWeight[them] / 2 - record->darkSquarePawnWeight[us];
        addTermValue(sum, trace, TERM_BISHOP_PAWN_COLOUR, us, packValues(weight, weight));
        // The bishop need not attack these pawns now; being behind it, on its colour and without
        // pawn cover is enough.
        const Bitboard targets = undefendedPawns & (onLight ? lightSquares : darkSquares) & backwardSquares[us][square];
        addTermValue(sum, trace, TERM_BISHOP_PAWN_TARGETS, us, BISHOP_PAWN_TARGET_VALUE * countSquares(targets));

        // Unlike a knight, a bishop gets nothing for an outpost without a pawn's support.
        if (isOutpostSquare<us>(square, rank, record) && containsSquare(record->pawnAttacks[us], square)) {
            addTermValue(sum, trace, TERM_OUTPOST, us,
                         (attacks & weakTargets) != 0 ? packValues(4, 6) : packValues(1, 2));
        }
        addTermValue(sum, trace, TERM_HOLES, us, HOLE_VALUE * countHoles<us>(square, attacks, record));
        scanThreats(position, piece, attacks & threatTargets, sum, trace);
        scorePawnThreat<us>(square, piece, record, sum, trace);
        if ((attacks & getOrthogonalSliders(position, them)) != 0) record->threatCount[us] += 1;
        countKingAttack<us>(attacks, BISHOP_ATTACK_WEIGHT, record, theirKingMoves);
        // The colour stays in the piece code, so the table can value an own man on the line
        // differently from an enemy one.
        if (pinned != NO_PIECE) addTermValue(sum, trace, TERM_PINS, us, pinValue[piece][pinned]);
    }
}

// Works with two attack sets per rook: the true one for threats, holes, files and pins, and the
// x-ray one for mobility and pressure on the king.
template <Color us, class Trace>
static void evaluateRooks(const Position* position, EvaluationRecord* record, PackedValue* sum, Trace& trace) {
    constexpr Color them = getOpponent(us);
    constexpr Piece piece = ROOK | us;
    const Square theirKing = position->kingSquare[them];
    const int theirKingRank = getRelativeRank<us>(theirKing);
    const Bitboard ourPawns = position->piecesOfType[PAWN | us];
    const Bitboard theirPawns = position->piecesOfType[PAWN | them];
    const Bitboard theirMinors = position->piecesOfType[KNIGHT | them] | position->piecesOfType[BISHOP | them];
    const Bitboard ourHeavyPieces = getOrthogonalSliders(position, us);
    // The x-ray set sees through the own rooks and queens, which double the rook's file or rank.
    const Bitboard xrayOccupancy = position->allPieces & ~ourHeavyPieces;
    // Minor pieces and pawns must lack pawn cover to be targets; a queen always is one.
    const Bitboard threatTargets =
        ((theirMinors | theirPawns) & record->pawnlessPieces[them]) | position->piecesOfType[QUEEN | them];
    const Bitboard trappingMen = position->piecesOfType[KING | us] | ourPawns;
    const Bitboard theirKingMoves = emptyBoardMoves[KING][theirKing];
    // The seventh rank pays only if there are enemy pawns on it to attack or the enemy king stands
    // on its first two ranks.
    const bool seventhRankMatters = (theirPawns & seventhRank[us]) != 0 || theirKingRank >= 6;
    // The count includes the king, so 2 means king and one piece; inside the rook loop that piece
    // is the rook.
    const bool loneRook = getNumberOfNonPawns(position, us) == 2;
    const Bitboard enemyHalf = us == WHITE ? upperHalf : lowerHalf;

    Bitboard rooks = position->piecesOfType[piece];
    while (rooks != 0) {
        const Square square = popHighestSquare(&rooks);
        const int rank = getRelativeRank<us>(square);
        const Bitboard file = fileSquares[getFile(square)];
        const Bitboard attacks = getMagicRookMoves(square, position->allPieces);
        const Bitboard xray = getMagicRookMoves(square, xrayOccupancy);
        record->rookAttacks[us] |= attacks;

        // No enemy pieces are joined in here, so for a rook a square guarded by a pawn never
        // counts, even with a piece on it.
        addTermValue(sum, trace, TERM_MOBILITY, us, rookMobility[countSquares(xray & record->mobilityArea[us])]);
        const Piece pinned = getPieceOnKingLine<ROOK>(position, square, theirKing, attacks);

        if (isOutpostSquare<us>(square, rank, record) && containsSquare(record->pawnAttacks[us], square)) {
            // Undefended men count only on the rook's own rank; the king zone counts in any
            // direction.
            const Bitboard weakTargets =
                (record->pawnlessPieces[them] & rankSquares[getRank(square)]) | record->kingZone[them];
            addTermValue(sum, trace, TERM_OUTPOST, us,
                         (attacks & weakTargets) != 0 ? packValues(4, 6) : packValues(1, 2));
        }
        addTermValue(sum, trace, TERM_HOLES, us, HOLE_VALUE * countHoles<us>(square, attacks, record));
        scanThreats(position, piece, attacks & threatTargets, sum, trace);
        scorePawnThreat<us>(square, piece, record, sum, trace);
        if ((attacks & position->piecesOfType[QUEEN | them]) != 0) record->threatCount[us] += 1;

        // An own pawn anywhere on the file, even behind the rook, rules out the file value.
        if ((file & ourPawns) == 0) {
            const Bitboard ahead = file & forwardSquares[us][square];
            // Blockers on the file that an enemy pawn defends.
            const Bitboard blockers = ahead & record->pawnAttacks[them] & (theirPawns | theirMinors);
            PackedValue value;
            // Without a pawn-defended blocker the file is worth 20/20, or 10/10 if an enemy pawn
            // still stands ahead. An undefended minor piece ahead does not lower the value.
            if (blockers == 0) {
                value = (ahead & theirPawns) == 0 ? packValues(20, 20) : packValues(10, 10);
            } else if ((blockers & theirPawns) == 0) {
                // Ahead means higher squares for white and lower ones for black, so the nearest
                // blocker is the lowest bit for white and the highest for black.
                const Square nearest = us == WHITE ? std::countr_zero(blockers) : getHighestSquare(blockers);
                // A minor piece that one of our pawns may yet attack is a weaker blocker, so the
                // file keeps more of its value.
                value =
                    containsSquare(record->potentialPawnAttacks[us], nearest) ? packValues(15, 5) : packValues(10, 0);
            } else {
                // A pawn defended by another pawn is the firmest blocker and leaves a small
                // opening value.
                value = packValues(8, 0);
            }
            addTermValue(sum, trace, TERM_ROOK_FILE, us, value);
        }

        // The rook must reach no centre file and have at most one rank square not held by an own
        // man. A rook on h1 beside its king on g1 has none, whatever it sees along the h-file.
        if (containsSquare(rookTrapCorners[us], square) && (attacks & centreFiles) == 0 &&
            countSquares(attacks & rankSquares[getRank(square)] & ~position->piecesOfColor[us]) <= 1) {
            // The full penalty needs the own king or an own pawn on the path stored for this
            // square; otherwise a quarter of it applies.
            addTermValue(sum, trace, TERM_TRAPPED_ROOK, us,
                         (trappedRookPath[square] & trappingMen) != 0 ? packValues(-48, -48) : packValues(-12, -12));
        }

        if (rank == 6 && seventhRankMatters) {
            // Each of two rooks that see each other along the seventh rank earns the higher value,
            // so the pair gets 40/100 when the enemy king is on its back rank.
            const bool doubled = theirKingRank == 7 && (attacks & ourHeavyPieces & seventhRank[us]) != 0;
            addTermValue(sum, trace, TERM_SEVENTH_RANK, us, doubled ? packValues(20, 50) : packValues(10, 30));
        }

        // The x-ray set lets a rook count through another heavy piece: two rooks doubled against
        // the zone give 6 + 2 * 65536.
        countKingAttack<us>(xray, ROOK_ATTACK_WEIGHT, record, theirKingMoves);
        if (pinned != NO_PIECE) addTermValue(sum, trace, TERM_PINS, us, pinValue[piece][pinned]);

        // A lone rook in front of its own passer, with the enemy rook behind it, only blocks the pawn.
        if (loneRook && rank == 7) {
            // Relative rank 7 guarantees that the square behind is on the board. The pattern is a
            // white rook on e8, its passer on e7 and a black rook lower on the e-file, with no
            // pawn of either colour on the d- and f-files.
            const Square behind = us == WHITE ? square - 8 : square + 8;
            if (containsSquare(record->passedPawns[us], behind) &&
                (position->piecesOfType[ROOK | them] & file & backwardSquares[us][square]) != 0 &&
                ((ourPawns | theirPawns) & adjacentFiles[square]) == 0) {
                addTermValue(sum, trace, TERM_ROOK_BEFORE_PASSER, us, ROOK_BEFORE_PASSER_VALUE);
            }
        }
        // Rooks add 1 and queens 2 to this counter, on top of the plain count of men in the enemy
        // half. With just a queen and a rook there, addInvasion gets (2 + 3) * 6 = 30.
        if (containsSquare(enemyHalf, square)) record->invaderCount[us] += 1;
    }
}

// Queens use the true occupancy throughout, with no x-ray set, and have no outpost or file terms.
template <Color us, class Trace>
static void evaluateQueens(const Position* position, EvaluationRecord* record, PackedValue* sum, Trace& trace) {
    constexpr Color them = getOpponent(us);
    constexpr Piece piece = QUEEN | us;
    const Square theirKing = position->kingSquare[them];
    const int theirKingRank = getRelativeRank<us>(theirKing);
    const Bitboard theirKingMoves = emptyBoardMoves[KING][theirKing];
    const bool seventhRankMatters = (position->piecesOfType[PAWN | them] & seventhRank[us]) != 0 || theirKingRank >= 6;
    const Bitboard enemyHalf = us == WHITE ? upperHalf : lowerHalf;

    Bitboard queens = position->piecesOfType[piece];
    while (queens != 0) {
        const Square square = popHighestSquare(&queens);
        const int rank = getRelativeRank<us>(square);
        const Bitboard attacks = getMagicQueenMoves(square, position->allPieces);
        record->queenAttacks[us] |= attacks;

        addTermValue(sum, trace, TERM_MOBILITY, us, queenMobility[countSquares(attacks & record->mobilityArea[us])]);
        // A square cannot lie on both a rook line and a bishop line of the same king, so at most
        // one of these two lookups finds a man.
        const Piece onRookLine = getPieceOnKingLine<ROOK>(position, square, theirKing, attacks);
        const Piece onDiagonal = getPieceOnKingLine<BISHOP>(position, square, theirKing, attacks);
        // Standing on a hole earns a queen nothing; only the holes she attacks count.
        addTermValue(sum, trace, TERM_HOLES, us, QUEEN_HOLE_VALUE * countSquares(attacks & record->holes[them]));

        if (rank == 6 && seventhRankMatters) {
            // Only an own rook on the seventh rank makes the pair here; a second queen does not.
            const bool doubled =
                theirKingRank == 7 && (attacks & position->piecesOfType[ROOK | us] & seventhRank[us]) != 0;
            addTermValue(sum, trace, TERM_SEVENTH_RANK, us, doubled ? packValues(15, 40) : packValues(5, 25));
        }
        countKingAttack<us>(attacks, QUEEN_ATTACK_WEIGHT, record, theirKingMoves);

        // A piece that moves along the line cannot be pinned to it.
        const Piece rookLineKind = pieceType(onRookLine);
        // The kind is tested without its colour, but the table is indexed with the coloured piece,
        // so men of both sides are valued.
        if (rookLineKind == KNIGHT || rookLineKind == BISHOP) {
            addTermValue(sum, trace, TERM_PINS, us, pinValue[piece][onRookLine]);
        }
        const Piece diagonalKind = pieceType(onDiagonal);
        if (diagonalKind == KING || diagonalKind == ROOK) {
            addTermValue(sum, trace, TERM_PINS, us, pinValue[piece][onDiagonal]);
        }
        if (containsSquare(enemyHalf, square)) record->invaderCount[us] += 2;
        // Every target must lack pawn cover, since trading a queen for a defended man gains
        // nothing. These threats score but leave the own threatCount as it is.
        scanThreats(position, piece, attacks & record->pawnlessPieces[them], sum, trace);
        scorePawnThreat<us>(square, piece, record, sum, trace);
    }
}

// Bishops shut in by pawns; each of the three groups counts at most once.
template <Color us, class Trace>
static void evaluateTrappedBishops(const Position* position, PackedValue* sum, Trace& trace) {
    const Bitboard bishops = position->piecesOfType[BISHOP | us];
    const Bitboard trapSquares = us == WHITE ? bishopTrapSquares : getFlippedBitboard(bishopTrapSquares);
    // Leaves at once when no bishop stands on a square that any pattern below uses.
    if ((bishops & trapSquares) == 0) return;
    const Bitboard ourPawns = position->piecesOfType[PAWN | us];
    const Bitboard theirPawns = position->piecesOfType[PAWN | getOpponent(us)];
    // The patterns are written from white's view; the square is mapped to the colour here, so
    // black's a7 is tested on a2.
    const auto has = [](Bitboard set, Square square) { return containsSquare(set, getRelativeSquare(square, us)); };
    const auto hemmed = [&](Square bishop, Square pawn) { return has(bishops, bishop) && has(theirPawns, pawn); };
    // A bishop on a7 with an enemy pawn on b6 cannot retreat along its long diagonal. Two such
    // bishops still cost 125 once, but groups add up: one here and one shut in on c1 cost 175.
    if (hemmed(A7, B6) || hemmed(B8, C7) || hemmed(H7, G6) || hemmed(G8, F7)) {
        addTermValue(sum, trace, TERM_TRAPPED_BISHOP, us, packValues(-125, -125));
    }
    if (hemmed(A6, B5) || hemmed(H6, G5)) addTermValue(sum, trace, TERM_TRAPPED_BISHOP, us, packValues(-62, -62));
    const Bitboard all = position->allPieces;
    // Any man on d3, of either colour, stops the d2 pawn from stepping forward to open the
    // diagonal.
    if ((has(bishops, C1) && has(ourPawns, D2) && has(all, D3)) ||
        (has(bishops, F1) && has(ourPawns, E2) && has(all, E3))) {
        addTermValue(sum, trace, TERM_TRAPPED_BISHOP, us, packValues(-50, -50));
    }
}

// Runs all scans for one colour. Larger is better for that colour, so the caller must negate
// black's sum.
template <Color us, class Trace>
static PackedValue evaluateColorPieces(const Position* position, EvaluationRecord* record, Trace& trace) {
    PackedValue sum = 0;
    evaluateKnights<us>(position, record, &sum, trace);
    evaluateBishops<us>(position, record, &sum, trace);
    evaluateRooks<us>(position, record, &sum, trace);
    evaluateQueens<us>(position, record, &sum, trace);
    evaluateTrappedBishops<us>(position, &sum, trace);
    return sum;
}

template <class Trace>
void evaluatePieces(const Position* position, EvaluationRecord* record, Trace& trace) {
    // Each colour's values are from its own view; the order of the pieces does not matter.
    const PackedValue white = evaluateColorPieces<WHITE>(position, record, trace);
    const PackedValue black = evaluateColorPieces<BLACK>(position, record, trace);
    // Adds to the sum instead of setting it, so what the record already holds is kept.
    record->positionalSum += white - black;
}

// The template body is visible only here, so each trace type used elsewhere needs its own
// instantiation line.
template void evaluatePieces<NoTrace>(const Position*, EvaluationRecord*, NoTrace&);
template void evaluatePieces<TermTrace>(const Position*, EvaluationRecord*, TermTrace&);

// The king is taken off the non-pawn count, and queens and rooks are counted in both parts, which
// makes a queen 950 and a rook 500. A queen, two rooks and a bishop give 650 + 400 + 300 * 4 =
// 2250.
int getPieceWeight(const Position* position, Color color) {
    return 650 * countSquares(position->piecesOfType[QUEEN | color]) +
           200 * countSquares(position->piecesOfType[ROOK | color]) + 300 * (getNumberOfNonPawns(position, color) - 1);
}
