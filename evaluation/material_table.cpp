/*
 * Judges pairs of material key parts by arithmetic on their bit fields alone and fills the
 * material table with the results. initializeMaterialTable walks all pairs, and
 * initializeMaterialEntry judges each pair once per colour. It first asks hasWinningMaterial about
 * the real counts, which also picks the special rule; a colour that fails gets scale 0. A winner
 * with pawns goes to getPawnSideScale, one without to getPieceSideScale, provided it still wins
 * after like pieces are traded off. No entry depends on another, so they can be computed in any
 * order.
 */
#include "evaluation/material_table.h"

#include "board/position.h"

// One unit of each field of a material key part, to add or remove it.
constexpr int QUEEN_UNIT = 1, ROOK_UNIT = 2, LIGHT_BISHOP_UNIT = 8, DARK_BISHOP_UNIT = 16, KNIGHT_UNIT = 32,
              PAWN_UNIT = 128;
// One of everything must equal the sum of the units, so a change to the packing that alters this
// sum stops the build before the subtractions below hit wrong bits.
static_assert(packMaterialIndexPart(1, 1, 1, 1, 1, 1) ==
              QUEEN_UNIT + ROOK_UNIT + LIGHT_BISHOP_UNIT + DARK_BISHOP_UNIT + KNIGHT_UNIT + PAWN_UNIT);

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
    const auto holds = [](int side, int other) {
        return knightsOf(side) == 2 && piecesOf(side) == 3 && piecesOf(other) <= 1;
    };
    // Both tests cannot hold at once, since one needs three pieces on a side where the other
    // allows at most one, so their order does not matter.
    if (holds(a, b)) return 1;
    if (holds(b, a)) return 2;
    return 0;
}

static int getBishopUnit(int part) { return lightBishopsOf(part) != 0 ? LIGHT_BISHOP_UNIT : DARK_BISHOP_UNIT; }

// Applies the first trade that fits; false when none does.
static bool tradeOnce(int* a, int* b) {
    // Judged anew for each trade, because a knight trade ends the case: two knights and a rook
    // against a knight become a knight and a rook against nothing.
    const int twoKnightsSide = getTwoKnightsSide(*a, *b);
    const auto trade = [a, b](int unitA, int unitB) {
        *a -= unitA;
        *b -= unitB;
        return true;
    };
    if (twoKnightsSide == 0) {
        if (queensOf(*a) != 0 && queensOf(*b) != 0) return trade(QUEEN_UNIT, QUEEN_UNIT);
        if (rooksOf(*a) != 0 && rooksOf(*b) != 0) return trade(ROOK_UNIT, ROOK_UNIT);
        if (lightBishopsOf(*a) != 0 && lightBishopsOf(*b) != 0) return trade(LIGHT_BISHOP_UNIT, LIGHT_BISHOP_UNIT);
        if (darkBishopsOf(*a) != 0 && darkBishopsOf(*b) != 0) return trade(DARK_BISHOP_UNIT, DARK_BISHOP_UNIT);
        if (lightBishopsOf(*a) != 0 && darkBishopsOf(*b) != 0) return trade(LIGHT_BISHOP_UNIT, DARK_BISHOP_UNIT);
        if (darkBishopsOf(*a) != 0 && lightBishopsOf(*b) != 0) return trade(DARK_BISHOP_UNIT, LIGHT_BISHOP_UNIT);
    }
    if (knightsOf(*a) != 0 && knightsOf(*b) != 0) return trade(KNIGHT_UNIT, KNIGHT_UNIT);
    // The count of exactly one keeps a bishop pair from being broken up for a knight. A side in
    // the two-knights case does not give its extra bishop either.
    if (twoKnightsSide != 1 && knightsOf(*b) != 0 && bishopsOf(*a) == 1) return trade(getBishopUnit(*a), KNIGHT_UNIT);
    if (twoKnightsSide != 2 && knightsOf(*a) != 0 && bishopsOf(*b) == 1) return trade(KNIGHT_UNIT, getBishopUnit(*b));
    return false;
}

void simplifyMaterialPair(int* partA, int* partB) {
    // Each trade takes one piece from both parts, so the loop ends. No field is borrowed from,
    // because tradeOnce tests both counts before it subtracts.
    while (tradeOnce(partA, partB)) {
    }
}

// The unsimplified judgement; *rule is the special rule of A, 0 when none applies.
static bool hasPlainWinningMaterial(int a, int b, int* rule) {
    *rule = 0;
    const int queens = queensOf(a), rooks = rooksOf(a), bishops = bishopsOf(a), knights = knightsOf(a);
    const int pawns = pawnsOf(a);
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
    // B is not looked at here, so a bishop with pawns gets rule 3 whatever it faces.
    if (queens == 0 && rooks == 0 && knights == 0 && bishops == 1 && pawns > 0) {
        *rule = 3;
        return true;
    }
    if (knights == 0 && queens == 0 && bishops == 0 && rooks == 1) {
        // The bishop is tested before the rook, so a defender that has both leads to rule 4.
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
    // Without pawns, a lone bishop, a lone knight or two knights give false. The knight field is
    // capped, so 3 stands for three or more.
    return queens != 0 || rooks != 0 || pawns != 0 || knights == 3 || bishops == 2 || (knights > 0 && bishops > 0);
}

bool hasWinningMaterial(int partA, int partB, int* specialRule, bool simplify) {
    int rule = 0;
    if (simplify) {
        // The parts are this function's own copies, so the caller's values stay unchanged. This
        // path does not touch specialRule, which is why winsSimplified can pass null.
        simplifyMaterialPair(&partA, &partB);
        return hasPlainWinningMaterial(partA, partB, &rule);
    }
    const bool wins = hasPlainWinningMaterial(partA, partB, &rule);
    if (specialRule != nullptr) *specialRule = rule;
    return wins;
}

static bool winsSimplified(int a, int b) { return hasWinningMaterial(a, b, nullptr, true); }

// Needs at least one pawn in partA: with none, taking off PAWN_UNIT would give a negative number
// instead of a key part. Example: knight and pawn (160) against a light-square bishop (8). Without
// pawn and bishop, 32 faces 0, a lone knight does not win, and the result is 2.
int getPawnSideScale(int partA, int partB) {
    const int a = partA, b = partB;
    // The defender's saving sacrifice: the cheapest piece it can give for the last pawn.
    const int fewerPawns = a - PAWN_UNIT;
    int sacrificeScale = 0;
    // The tests run from the lowest scale up, so a rook that can be given decides before a bishop
    // or knight. The outcome is used only when A has a single pawn.
    if (rooksOf(b) != 0 && !winsSimplified(fewerPawns, b - ROOK_UNIT)) {
        sacrificeScale = 1;
    } else if ((lightBishopsOf(b) != 0 && !winsSimplified(fewerPawns, b - LIGHT_BISHOP_UNIT)) ||
               (darkBishopsOf(b) != 0 && !winsSimplified(fewerPawns, b - DARK_BISHOP_UNIT))) {
        sacrificeScale = 2;
    } else if (knightsOf(b) != 0 && !winsSimplified(fewerPawns, b - KNIGHT_UNIT)) {
        sacrificeScale = 4;
    }
    // A has a bishop, but B has one on a square colour where A has none.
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
                // Two rooks must be tested first, since they would also pass the wider two-piece
                // test on the next line.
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
            // For example, rook, light-square bishop and two pawns against rook and dark-square
            // bishop give 12.
            if (queensOf(a) == 0 && rooksOf(a) <= 1 && rooksOf(a) == rooksOf(b) && mismatch) return 12;
            return 16;
        default: return 16;
    }
}

int getPieceSideScale(int partA, int partB) {
    int a = partA, b = partB;
    simplifyMaterialPair(&a, &b);
    const int pieces = piecesOf(a);
    const int minors = bishopsOf(a) + knightsOf(a);
    const int minorsB = bishopsOf(b) + knightsOf(b), majorsB = rooksOf(b) + queensOf(b);
    if (pieces == 0) return 0;
    if (pieces == 1) {
        if (queensOf(a) != 0) {
            // A rook alone leaves the queen its full 16; a second rook or a minor piece beside it
            // brings the scale down to 1.
            if (rooksOf(b) > 0 && minorsB + rooksOf(b) != 1) return 1;
            if (knightsOf(b) >= 2) return 1;
        } else if (rooksOf(a) != 0) {
            if (majorsB > 0) return 1;
            // Rook against a single knight ends here with 2; against no pieces at all the rook
            // falls through to 16.
            if (minorsB == 1) return 2;
            if (minorsB > 1) return 1;
        } else {
            return 0;
        }
    } else if (pieces <= 3) {
        if (queensOf(a) == 0 && queensOf(b) != 0) return rooksOf(a) < 2 ? 1 : 8;
        if (minors == pieces && !hasBothBishops(a) && majorsB > 0) return queensOf(b) != 0 ? 1 : 2;
    }
    // Bishop pairs were exempt from the minor-piece test above and are judged here: 1 without
    // further pieces, 12 with them.
    if (hasBothBishops(a) && piecesOf(b) == 1 && rooksOf(b) == 1) return pieces == 2 ? 1 : 12;
    // Two bishops (24) against a knight (32) reach this line untraded and give 8.
    if (hasBothBishops(a) && knightsOf(b) > 0 && piecesOf(b) == knightsOf(b)) return 8;
    return 16;
}

void initializeMaterialEntry(MaterialEntry* table, int whitePart, int blackPart) {
    const int parts[2] = {whitePart, blackPart};
    int rules[2] = {0, 0};
    // Each call puts the judged colour first, so one set of rules serves both. The counts are not
    // simplified, because a special rule depends on the pieces actually present.
    const bool wins[2] = {hasWinningMaterial(whitePart, blackPart, &rules[WHITE], false),
                          hasWinningMaterial(blackPart, whitePart, &rules[BLACK], false)};
    MaterialEntry& entry = table[getMaterialTableIndex(whitePart, blackPart)];
    for (Color color : {WHITE, BLACK}) {
        const int own = parts[color], other = parts[getOpponent(color)];
        int scale = 0;
        if (wins[color]) {
            if (pawnsOf(own) > 0) {
                scale = getPawnSideScale(own, other);
            } else {
                // Rook against rook wins by the plain count, but trading leaves nothing, so the
                // scale is 1 rather than 0.
                scale = winsSimplified(own, other) ? getPieceSideScale(own, other) : 1;
            }
        }
        entry.scale[color] = static_cast<std::uint8_t>(scale);
        entry.specialRule[color] = rules[color];
    }
}

// The loops build 2 x 4 x 2 x 2 x 4 x 4 = 512 parts at each level, so every entry is written once.
// Level 0 does not read whitePart and level 1 does not read blackPart.
void initializeMaterialTable(MaterialEntry* table, int whitePart, int blackPart, int level) {
    for (int queen = 0; queen <= 1; ++queen) {
        for (int rooks = 0; rooks <= 3; ++rooks) {
            for (int light = 0; light <= 1; ++light) {
                for (int dark = 0; dark <= 1; ++dark) {
                    for (int knights = 0; knights <= 3; ++knights) {
                        for (int pawns = 0; pawns <= 3; ++pawns) {
                            const int part = packMaterialIndexPart(queen, rooks, light, dark, knights, pawns);
                            if (level == 0) {
                                initializeMaterialTable(table, part, blackPart, 1);
                            } else {
                                initializeMaterialEntry(table, whitePart, part);
                            }
                        }
                    }
                }
            }
        }
    }
}
