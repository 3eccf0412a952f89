/*
 * Rates how far a material advantage can be turned into a win, on a scale from 0 (no winning
 * chances) to 16 (no reduction), and computes a separate white-relative bonus for unequal
 * material. A side's men are packed into a 9-bit part, and initializeMaterialTable fills
 * materialTable for each pair of parts by trading equal pieces off and judging what remains. At
 * search time getMaterialScale looks the pair up for the side that the score favours. Where the
 * entry names a special rule, it also looks at king and pawn squares, which can only lower the
 * result. The table has to be filled before the first lookup, and the rule numbers link
 * hasPlainWinningMaterial to getSpecialScale.
 */
#include "evaluation/material.h"

#include <algorithm>
#include <cstdlib>

#include "board/settings.h"
#include "evaluation/evaluation_tables.h"

// Indexed by white part + 512 * black part. Each entry holds a scale and a rule number for both
// colours, so one lookup serves whichever side is ahead.
MaterialEntry materialTable[MATERIAL_TABLE_SIZE];

// One unit of each field of a material key part, to add or remove it.
constexpr int QUEEN_UNIT = 1, ROOK_UNIT = 2, LIGHT_BISHOP_UNIT = 8, DARK_BISHOP_UNIT = 16, KNIGHT_UNIT = 32,
              PAWN_UNIT = 128;
// tradeOnce and getPawnSideScale subtract these units straight from a part, so each must be the
// lowest bit of its field. A changed packing has to stop the build here, or the subtractions would
// borrow from neighbouring fields.
static_assert(packMaterialIndexPart(1, 1, 1, 1, 1, 1) ==
              QUEEN_UNIT + ROOK_UNIT + LIGHT_BISHOP_UNIT + DARK_BISHOP_UNIT + KNIGHT_UNIT + PAWN_UNIT);

// The fields from the low end are queen in bit 0, rooks in bits 1-2, light bishop in bit 3, dark
// bishop in bit 4, knights in bits 5-6 and pawns in bits 7-8. A rook, a knight and two pawns give
// 2 + 32 + 256 = 290, from which knightsOf reads (290 >> 5) & 3 = 1.
static int queensOf(int part) { return part & 1; }
static int rooksOf(int part) { return (part >> 1) & 3; }
static int lightBishopsOf(int part) { return (part >> 3) & 1; }
static int darkBishopsOf(int part) { return (part >> 4) & 1; }
static int bishopsOf(int part) { return lightBishopsOf(part) + darkBishopsOf(part); }
static int knightsOf(int part) { return (part >> 5) & 3; }
static int pawnsOf(int part) { return (part >> 7) & 3; }
static int piecesOf(int part) { return queensOf(part) + rooksOf(part) + bishopsOf(part) + knightsOf(part); }
static bool hasBothBishops(int part) { return lightBishopsOf(part) != 0 && darkBishopsOf(part) != 0; }

// Without pawns, two knights and one more piece against at most one piece keep their extra piece:
// traded down to two knights they could no longer win. Returns the side that has them: 1 = A,
// 2 = B, 0 = neither.
static int getTwoKnightsSide(int a, int b) {
    if (pawnsOf(a) != 0 || pawnsOf(b) != 0) return 0;
    // Three pieces with exactly two knights means that the third is a queen, rook or bishop. Both
    // sides cannot qualify at once, since one needs three pieces while the other may have at most
    // one.
    const auto holds = [](int side, int other) {
        return knightsOf(side) == 2 && piecesOf(side) == 3 && piecesOf(other) <= 1;
    };
    if (holds(a, b)) return 1;
    if (holds(b, a)) return 2;
    return 0;
}

// Needs a part with exactly one bishop, which both callers check first. With none it would still
// name the dark unit, and subtracting that would corrupt the part.
static int getBishopUnit(int part) { return lightBishopsOf(part) != 0 ? LIGHT_BISHOP_UNIT : DARK_BISHOP_UNIT; }

// Applies the first trade that fits; false when none does.
static bool tradeOnce(int* a, int* b) {
    // Worked out afresh before each trade, because a knight trade ends the exception: two knights
    // and a rook against a knight become knight and rook against nothing.
    const int twoKnightsSide = getTwoKnightsSide(*a, *b);
    const auto trade = [a, b](int unitA, int unitB) {
        *a -= unitA;
        *b -= unitB;
        return true;
    };
    // While the exception holds, only trades that cost its holder a knight remain. With two
    // knights and a bishop against a bishop, trading bishops would leave two bare knights, which
    // do not win. The knight-for-bishop trade below leaves knight and bishop, which do.
    if (twoKnightsSide == 0) {
        if (queensOf(*a) != 0 && queensOf(*b) != 0) return trade(QUEEN_UNIT, QUEEN_UNIT);
        if (rooksOf(*a) != 0 && rooksOf(*b) != 0) return trade(ROOK_UNIT, ROOK_UNIT);
        if (lightBishopsOf(*a) != 0 && lightBishopsOf(*b) != 0) return trade(LIGHT_BISHOP_UNIT, LIGHT_BISHOP_UNIT);
        if (darkBishopsOf(*a) != 0 && darkBishopsOf(*b) != 0) return trade(DARK_BISHOP_UNIT, DARK_BISHOP_UNIT);
        if (lightBishopsOf(*a) != 0 && darkBishopsOf(*b) != 0) return trade(LIGHT_BISHOP_UNIT, DARK_BISHOP_UNIT);
        if (darkBishopsOf(*a) != 0 && lightBishopsOf(*b) != 0) return trade(DARK_BISHOP_UNIT, LIGHT_BISHOP_UNIT);
    }
    if (knightsOf(*a) != 0 && knightsOf(*b) != 0) return trade(KNIGHT_UNIT, KNIGHT_UNIT);
    // Requires a single bishop, so a side with both bishops never gives one up for a knight.
    // getPieceSideScale relies on this when it judges the pair against knights.
    if (twoKnightsSide != 1 && knightsOf(*b) != 0 && bishopsOf(*a) == 1) return trade(getBishopUnit(*a), KNIGHT_UNIT);
    if (twoKnightsSide != 2 && knightsOf(*a) != 0 && bishopsOf(*b) == 1) return trade(KNIGHT_UNIT, getBishopUnit(*b));
    return false;
}

void simplifyMaterialPair(int* partA, int* partB) {
    // Ends because every trade takes one piece from both sides. Pawns are never traded, so the
    // pawn fields come out as they went in.
    while (tradeOnce(partA, partB)) {
    }
}

// The unsimplified judgement; *rule is the special rule of A, 0 when none applies.
static bool hasPlainWinningMaterial(int a, int b, int* rule) {
    *rule = 0;
    const int queens = queensOf(a), rooks = rooksOf(a), bishops = bishopsOf(a), knights = knightsOf(a);
    const int pawns = pawnsOf(a);
    // With no pieces left, only pawns can win, and rule 1 then looks at where they and the
    // defending king stand.
    if (piecesOf(a) == 0) {
        if (pawns == 0) return false;
        *rule = 1;
        return true;
    }
    // Only the two-knights case is decided here: other knight counts are judged below.
    if (queens == 0 && rooks == 0 && bishops == 0 && pawns == 0 && knights == 2 && piecesOf(b) == 0 && pawnsOf(b) > 0) {
        *rule = 2;
        return true;
    }
    if (queens == 0 && rooks == 0 && knights == 0 && bishops == 1 && pawns > 0) {
        *rule = 3;
        return true;
    }
    // The defender's bishop is tested before its rook, so rook and pawn against rook and bishop
    // get rule 4 and not rule 5. A lone rook with three pawns, or with none, gets no rule and
    // falls through to the general test.
    if (knights == 0 && queens == 0 && bishops == 0 && rooks == 1) {
        if (pawns == 1 && bishopsOf(b) > 0) {
            *rule = 4;
            return true;
        }
        if (pawns == 1 && rooksOf(b) > 0) {
            *rule = 5;
            return true;
        }
        if (pawns == 2 && rooksOf(b) > 0) {
            *rule = 6;
            return true;
        }
    }
    if (knights == 0 && rooks == 0 && bishops == 0 && queens == 1 && queensOf(b) != 0) {
        if (pawns == 1) {
            *rule = 7;
            return true;
        }
        if (pawns == 2) {
            *rule = 8;
            return true;
        }
    }
    // What fails here is a pawnless side with a lone bishop or with one or two knights. Three
    // knights, both bishops, or a knight with a bishop are enough.
    return queens != 0 || rooks != 0 || pawns != 0 || knights == 3 || bishops == 2 || (knights > 0 && bishops > 0);
}

bool hasWinningMaterial(int partA, int partB, int* specialRule, bool simplify) {
    int rule = 0;
    // The parts are by-value copies, so the trades do not reach the caller. This path leaves
    // *specialRule untouched, since a rule found after trades would not describe the men on the
    // board.
    if (simplify) {
        simplifyMaterialPair(&partA, &partB);
        return hasPlainWinningMaterial(partA, partB, &rule);
    }
    const bool wins = hasPlainWinningMaterial(partA, partB, &rule);
    if (specialRule != nullptr) *specialRule = rule;
    return wins;
}

static bool winsSimplified(int a, int b) { return hasWinningMaterial(a, b, nullptr, true); }

// Needs at least one pawn in partA, otherwise taking a pawn unit away would borrow from the other
// fields.
int getPawnSideScale(int partA, int partB) {
    const int a = partA, b = partB;
    // The defender's saving sacrifice: the cheapest piece it can give for the last pawn.
    const int fewerPawns = a - PAWN_UNIT;
    int sacrificeScale = 0;
    // Tests whether the defender can give a piece for a pawn and leave nothing that wins. Knight
    // and pawn against knight becomes a bare knight against nothing, so the scale is 4. Rook and
    // pawn against rook leaves a rook, which still wins, so the scale stays 0, meaning no such
    // sacrifice. If several pieces would do, the first branch that fits gives the lowest scale.
    if (rooksOf(b) != 0 && !winsSimplified(fewerPawns, b - ROOK_UNIT)) {
        sacrificeScale = 1;
    } else if ((lightBishopsOf(b) != 0 && !winsSimplified(fewerPawns, b - LIGHT_BISHOP_UNIT)) ||
               (darkBishopsOf(b) != 0 && !winsSimplified(fewerPawns, b - DARK_BISHOP_UNIT))) {
        sacrificeScale = 2;
    } else if (knightsOf(b) != 0 && !winsSimplified(fewerPawns, b - KNIGHT_UNIT)) {
        sacrificeScale = 4;
    }
    // True when the attacker has a bishop and the defender has one on a square colour where the
    // attacker has none.
    const bool mismatch = bishopsOf(a) > 0 && ((lightBishopsOf(b) != 0 && lightBishopsOf(a) == 0) ||
                                               (darkBishopsOf(b) != 0 && darkBishopsOf(a) == 0));
    const int pawns = pawnsOf(a);
    switch (piecesOf(a)) {
        case 0: {
            // A knight holds a lone pawn less surely than a bishop or a major piece.
            const int defenders = rooksOf(b) + queensOf(b) + bishopsOf(b);
            if (pawns == 1) return defenders > 0 ? 0 : (knightsOf(b) > 0 ? 4 : 16);
            if (pawns == 2) return defenders > 1 ? 2 : 8;
            return 16;
        }
        case 1:
            if (mismatch) return pawns == 1 ? 0 : 8;
            if (pawns == 1) {
                // Two rooks have to be caught before the next line, because they also count as
                // more than one piece and would get 12 instead of 1.
                if (queensOf(a) != 0 && rooksOf(b) >= 2) return 1;
                if (queensOf(a) != 0 && knightsOf(b) + rooksOf(b) + bishopsOf(b) > 1) return 12;
                if (sacrificeScale != 0) return sacrificeScale;
            }
            return 16;
        case 2:
            if (pawns == 1) {
                if (rooksOf(a) == 2 && queensOf(b) != 0) return 2;
                if (sacrificeScale != 0) return sacrificeScale;
            }
            // Opposite bishops lower the scale only mildly here: both sides have the same number
            // of rooks, at most one, and the attacker has one more piece beside the bishop.
            if (queensOf(a) == 0 && rooksOf(a) <= 1 && rooksOf(a) == rooksOf(b) && mismatch) return 12;
            return 16;
        default: return 16;
    }
}

// For a side without pawns. It judges the position after trades, so a rook that the defender still
// has is one the attacker could not match.
int getPieceSideScale(int partA, int partB) {
    int a = partA, b = partB;
    simplifyMaterialPair(&a, &b);
    const int pieces = piecesOf(a);
    const int minors = bishopsOf(a) + knightsOf(a);
    const int minorsB = bishopsOf(b) + knightsOf(b), majorsB = rooksOf(b) + queensOf(b);
    if (pieces == 0) return 0;
    if (pieces == 1) {
        if (queensOf(a) != 0) {
            // A lone rook makes the sum exactly 1 and passes on to 16, while a rook with any
            // second rook or minor piece gives 1.
            if (rooksOf(b) > 0 && minorsB + rooksOf(b) != 1) return 1;
            if (knightsOf(b) >= 2) return 1;
        } else if (rooksOf(a) != 0) {
            if (majorsB > 0) return 1;
            if (minorsB == 1) return 2;
            if (minorsB > 1) return 1;
        } else {
            return 0;
        }
    } else if (pieces <= 3) {
        if (queensOf(a) == 0 && queensOf(b) != 0) return rooksOf(a) < 2 ? 1 : 8;
        // Bishop and knight against a rook, for example, get 2. Both bishops are left to the tests
        // below.
        if (minors == pieces && !hasBothBishops(a) && majorsB > 0) return queensOf(b) != 0 ? 1 : 2;
    }
    // The bare pair against a lone rook gets 1. With a third piece beside the pair it gets 12.
    if (hasBothBishops(a) && piecesOf(b) == 1 && rooksOf(b) == 1) return pieces == 2 ? 1 : 12;
    if (hasBothBishops(a) && knightsOf(b) > 0 && piecesOf(b) == knightsOf(b)) return 8;
    return 16;
}

void initializeMaterialEntry(int whitePart, int blackPart) {
    // White comes first in both arrays because they are indexed by colour. The rules are taken
    // without trades, so they match the men actually on the board.
    const int parts[2] = {whitePart, blackPart};
    int rules[2] = {0, 0};
    const bool wins[2] = {hasWinningMaterial(whitePart, blackPart, &rules[WHITE], false),
                          hasWinningMaterial(blackPart, whitePart, &rules[BLACK], false)};
    MaterialEntry& entry = materialTable[whitePart + 512 * blackPart];
    for (Color color : {WHITE, BLACK}) {
        const int own = parts[color], other = parts[getOpponent(color)];
        int scale = 0;
        if (wins[color]) {
            if (pawnsOf(own) > 0) {
                scale = getPawnSideScale(own, other);
            } else {
                // A pawnless side that wins only before trades keeps a token 1. Rook against rook
                // is an example: the rook alone counts as winning, but nothing is left once the
                // rooks come off.
                scale = winsSimplified(own, other) ? getPieceSideScale(own, other) : 1;
            }
        }
        entry.scale[color] = static_cast<std::uint8_t>(scale);
        entry.specialRule[color] = rules[color];
    }
}

// Start it with level 0. That pass runs through the 2 * 4 * 2 * 2 * 4 * 4 = 512 white parts and
// calls itself with level 1, which runs through the same 512 black parts, so 262,144 entries are
// written.
void initializeMaterialTable(int whitePart, int blackPart, int level) {
    for (int queen = 0; queen <= 1; ++queen) {
        for (int rooks = 0; rooks <= 3; ++rooks) {
            for (int light = 0; light <= 1; ++light) {
                for (int dark = 0; dark <= 1; ++dark) {
                    for (int knights = 0; knights <= 3; ++knights) {
                        for (int pawns = 0; pawns <= 3; ++pawns) {
                            const int part = packMaterialIndexPart(queen, rooks, light, dark, knights, pawns);
                            if (level == 0) {
                                initializeMaterialTable(part, blackPart, 1);
                            } else {
                                initializeMaterialEntry(whitePart, part);
                            }
                        }
                    }
                }
            }
        }
    }
}

static int getRelativeRank(Square square, Color color) { return getRank(getRelativeSquare(square, color)); }

// The highest pawn of the colour; the rules that read one pawn are named only for a single pawn.
static Square getSinglePawn(const Position* position, Color color) {
    // Pops from a local copy, so the position keeps its pawns. The result is NO_SQUARE when the
    // colour has none, and callers must test for that before using it as an index.
    Bitboard pawns = position->piecesOfType[PAWN | color];
    return popHighestSquare(&pawns);
}

static bool isOnRookOrKnightFile(Square square) { return containsSquare(rookAndKnightFiles, square); }

// The colour is that of the pawn, not of the piece on the square; the scale functions pass the
// defending king's square with the attacker's colour.
bool isInFrontSpan(Square square, Square pawnSquare, Color color) {
    return containsSquare(frontRegion[color][pawnSquare], square);
}

// Gives 0 only when all pawns stand on the two edge files and the defending king is in front of
// each of them. One pawn elsewhere, or one the king is not in front of, gives 16.
int getPawnsOnlyScale(const Position* position, Color attacker) {
    Bitboard pawns = position->piecesOfType[PAWN | attacker];
    if ((pawns & ~(fileSquares[0] | fileSquares[7])) != 0) return 16;
    const Square defendingKing = position->kingSquare[getOpponent(attacker)];
    for (Square pawn = popHighestSquare(&pawns); pawn != NO_SQUARE; pawn = popHighestSquare(&pawns)) {
        if (!isInFrontSpan(defendingKing, pawn, attacker)) return 16;
    }
    return 0;
}

// Two knights can force mate only while the defender still has a pawn move to avoid stalemate, so
// it is the defender's pawns that are tested, against a region chosen by the attacker's colour.
int getTwoKnightsScale(const Position* position, Color attacker) {
    return (position->piecesOfType[PAWN | getOpponent(attacker)] & twoKnightsRegion[attacker]) != 0 ? 8 : 0;
}

Bitboard filterWrongRookPawns(const Position* position, Color attacker) {
    const Bitboard pawns = position->piecesOfType[PAWN | attacker];
    const bool lightBishop = (position->piecesOfType[BISHOP | attacker] & lightSquares) != 0;
    // The promotion corner of a rook file that the bishop cannot cover.
    const Square corner = attacker == WHITE ? (lightBishop ? H8 : A8) : (lightBishop ? A1 : H1);
    const int rookFile = getFile(corner), besideFile = rookFile == 0 ? 1 : 6;
    // The edge pawns are dropped only if the defending king is on the corner or next to it and no
    // pawn stands on the file beside. With a white light-squared bishop, a pawn on h5 and the
    // black king on g8, the corner is H8 and the pawn no longer counts.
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
        // The defender has exactly one bishop in this branch, so two pawns that still count give
        // 8, while one or none gives 0.
        return getNumberOfSetSquares(pawns) > getPieceCount(position, BISHOP | getOpponent(attacker)) ? 8 : 0;
    }
    return pawns != 0 ? 16 : 0;
}

int getKrpkrScale(const Position* position, Color attacker) {
    const Square pawn = getSinglePawn(position, attacker);
    // The lower scales below apply only with the defending king in front of the pawn; otherwise
    // the ending keeps 16.
    if (pawn == NO_SQUARE || !isInFrontSpan(position->kingSquare[getOpponent(attacker)], pawn, attacker)) return 16;
    if (isOnRookOrKnightFile(pawn)) return 2;
    // Ranks count from 0 on the attacker's side. With the defending king in front of a white pawn
    // on e6, a white king on d5 (rank 4) gives 2, while on d6 (rank 5) it goes on to the pawn's
    // rank, 5, and gets 16.
    if (getRelativeRank(position->kingSquare[attacker], attacker) <= 4) return 2;
    const int pawnRank = getRelativeRank(pawn, attacker);
    if (pawnRank >= 1 && pawnRank <= 4) return 2;
    return 16;
}

int getKrppkrScale(const Position* position, Color attacker) {
    const Color defender = getOpponent(attacker);
    const Square defendingKing = position->kingSquare[defender];
    // A defending king still on its own back rank gets no reduction, wherever the pawns are.
    if (getRelativeRank(defendingKing, defender) == 0) return 16;
    const Bitboard allPawns = position->piecesOfType[PAWN | attacker];
    Bitboard pawns = allPawns;
    for (Square pawn = popHighestSquare(&pawns); pawn != NO_SQUARE; pawn = popHighestSquare(&pawns)) {
        const int fileGap = std::abs(getFile(defendingKing) - getFile(pawn));
        const bool ahead = getRelativeRank(defendingKing, attacker) > getRelativeRank(pawn, attacker);
        // The king holds a pawn from its front span, from the same or a neighbouring file, or from
        // two files away if it is further up the board. With white pawns on f4 and f5 and the
        // black king on d6, the gap is 2 and rank 5 is beyond 3 and 4, so both are held and the
        // shared file gives 4.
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
    // A strict comparison, so kings at equal distance from the pawn count as not closer.
    const bool closer = distance[attackingKing][pawn] < distance[defendingKing][pawn];
    // A pawn one step from promotion is judged by the higher set of scales whatever its file. A
    // white pawn on d5 with its king on e6 and the black king on h1 has distances 1 and 4, which
    // gives 16.
    if (getRelativeRank(pawn, attacker) == 6 || !isOnRookOrKnightFile(pawn)) return inFront ? 4 : (closer ? 16 : 8);
    return inFront ? 1 : (closer ? 4 : 2);
}

int getKqppkqScale(const Position* position, Color attacker) {
    const Square defendingKing = position->kingSquare[getOpponent(attacker)];
    const Bitboard allPawns = position->piecesOfType[PAWN | attacker];
    Bitboard pawns = allPawns;
    for (Square pawn = popHighestSquare(&pawns); pawn != NO_SQUARE; pawn = popHighestSquare(&pawns)) {
        // Stricter than the rook ending with two pawns: standing beside a pawn is not enough, and
        // one pawn without the king in its front span gives 16.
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
        // 16 leaves the table's scale as it is, since the caller takes the minimum. Rule 4 ends
        // here too.
        default: return 16;
    }
}

int getMaterialScale(const Position* position, int value) {
    // A value of 0 is treated as favouring white.
    const Color favoured = value < 0 ? BLACK : WHITE;
    if (getNumberOfNonPawns(position, favoured) > 4) return 16;
    // The material key cannot express a second queen.
    if (getPieceCount(position, WHITE_QUEEN) > 1 || getPieceCount(position, BLACK_QUEEN) > 1) return 16;
    const MaterialEntry& entry = materialTable[getMaterialIndex(position)];
    const int scale = entry.scale[favoured];
    if (entry.specialRule[favoured] == 0) return scale;
    // Rook and pawn against rook has 16 in the table, for example, and rule 5 lowers it to 2 when
    // the defending king stands in front of the pawn and the attacking king has not passed rank 4.
    return std::min(scale, getSpecialScale(position, entry.specialRule[favoured], favoured));
}

bool hasBishopPair(const Position* position, Color color) {
    // Two bishops on the same square colour are not a pair.
    const Bitboard bishops = position->piecesOfType[BISHOP | color];
    return (bishops & lightSquares) != 0 && (bishops & darkSquares) != 0;
}

bool hasMoreThanKing(const Position* position, Color color) { return position->numberOfPieces[color] > 1; }

bool isMaterialBalanced(const Position* position) {
    return (position->materialSignature & 0xffff) == (position->materialSignature >> 16);
}

// Two rooks, or a queen with a rook, overlap in what they do.
static PackedValue getMajorRedundancy(int rooks, int queens) {
    // Tested first, so two rooks with a queen cost only this larger amount and the two penalties
    // never add up. The next line also applies to two queens without a rook.
    if (rooks >= 2) return packValues(7, 21);
    if (queens + rooks >= 2) return packValues(2, 7);
    return 0;
}

PackedValue getMaterialImbalance(const Position* position) {
    // Five pawns are the neutral point, and each side's pieces are weighed by its own pawns. With
    // eight pawns the factor is 3, so every knight gains (6, 42) and every rook loses (33, 9) in
    // opening and endgame. Below five pawns the signs turn round.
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
    // The sum is white-relative, so a white redundancy is subtracted and a black one added.
    value -= getMajorRedundancy(rooksWhite, queensWhite);
    value += getMajorRedundancy(rooksBlack, queensBlack);
    // A fixed bonus for having more minor pieces: being two ahead earns no more than being one
    // ahead.
    if (minorsWhite > minorsBlack) value += packValues(22, 14);
    if (minorsBlack > minorsWhite) value -= packValues(22, 14);
    return value;
}
