/*
 * Checks the material side of the evaluation at three levels: the precomputed table with a scale
 * and a rule number per colour, the helpers that table values are built from, and the functions
 * that refine or use them on a real board. Letter strings are turned into key parts to address the
 * table, while FEN strings supply positions for the board functions. Nearly every expectation is
 * repeated with the colours exchanged, so a mistake made for one colour alone shows up. The tests
 * share the global table and the bishop-pair settings, so a test that writes to either has to
 * leave the old contents behind. The last tests swap fixed cases for seeded random placements and
 * games, where only the symmetry is known in advance.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/position.h"
#include "board/search_state.h"
#include "board/settings.h"
#include "evaluation/material.h"
#include "tests/board/reference_moves.h"

namespace {

// A material key part from letters: Q queen, R rook, L light-square bishop, D dark-square
// bishop, N knight, P pawn ("" is a bare king).
int part(const std::string& letters) {
    // Letters are counted, so their order in the string does not matter: "RLP" and "PLR" give the
    // same part. The two bishop colours are separate counters because the table tells them apart;
    // "LP" against "D" and against "L" have different scales.
    int queens = 0, rooks = 0, light = 0, dark = 0, knights = 0, pawns = 0;
    for (char letter : letters) {
        switch (letter) {
            case 'Q': ++queens; break;
            case 'R': ++rooks; break;
            case 'L': ++light; break;
            case 'D': ++dark; break;
            case 'N': ++knights; break;
            case 'P': ++pawns; break;
            // The function returns an int, so a fatal ASSERT cannot be used here. The non-fatal
            // failure marks the test as failed and the letter is left out of the counts.
            default: ADD_FAILURE() << "unknown letter " << letter;
        }
    }
    return packMaterialIndexPart(queens, rooks, light, dark, knights, pawns);
}

// White's part is the low digit and black's the high digit of a base-512 index, so each part has
// to lie in 0 to 511. The result refers to the live table, not to a copy, and would show a later
// refill.
const MaterialEntry& entryOf(const std::string& white, const std::string& black) {
    return materialTable[part(white) + 512 * part(black)];
}

// Works on a copy, so the caller's position stays as it was. initializePosition has to run after
// the flip, as it does in placeRandomly after the board is filled, so that what it sets up belongs
// to the new placement.
Position flipped(const Position& position) {
    Position copy = position;
    flipPosition(&copy);
    initializePosition(&copy);
    return copy;
}

// One table entry as the first and second side's letters, followed by both scales and both rule
// numbers. Rule 0 means that no special rule applies.
struct EntryCase {
    const char* white;
    const char* black;
    int scaleWhite, scaleBlack, ruleWhite, ruleBlack;
};

// Each case is checked as given and with the colours exchanged.
TEST(MaterialTable, Entries) {
    const EntryCase cases[] = {
        {"", "", 0, 0, 0, 0},
        {"P", "", 16, 0, 1, 0},
        {"N", "", 0, 0, 0, 0},
        {"L", "", 0, 0, 0, 0},
        {"D", "", 0, 0, 0, 0},
        {"NN", "", 0, 0, 0, 0},
        {"LD", "", 16, 0, 0, 0},
        {"LN", "", 16, 0, 0, 0},
        {"DN", "", 16, 0, 0, 0},
        {"R", "", 16, 0, 0, 0},
        {"R", "L", 2, 0, 0, 0},
        {"R", "N", 2, 0, 0, 0},
        {"Q", "R", 16, 1, 0, 0},
        {"RP", "R", 16, 1, 5, 0},
        {"RPP", "R", 16, 1, 6, 0},
        {"LP", "D", 0, 0, 3, 0},
        {"LP", "L", 2, 0, 3, 0},
        {"NN", "P", 16, 4, 2, 1},
        {"QP", "Q", 16, 1, 7, 0},
        {"QPP", "Q", 16, 1, 8, 0},
        {"PP", "N", 8, 0, 1, 0},
        {"NP", "N", 4, 0, 0, 0},
        {"RR", "Q", 8, 1, 0, 0},
        // Three knights are judged by the general rule, not the two-knights one.
        {"NNN", "", 16, 0, 0, 0},
        {"NN", "N", 0, 0, 0, 0},
        {"RP", "L", 16, 0, 4, 0},
        {"PP", "", 8, 0, 1, 0},
        {"PPP", "", 16, 0, 1, 0},
        {"P", "L", 0, 0, 1, 0},
        {"QP", "RR", 1, 8, 0, 0},
        {"RRP", "Q", 2, 1, 0, 0},
        {"LPP", "D", 8, 0, 3, 0},
        // Two knights and a rook keep the rook against a rook: traded down they would not win.
        {"RNN", "R", 16, 1, 0, 0},
        {"LDN", "R", 12, 1, 0, 0},
        {"LD", "R", 1, 1, 0, 0},
        {"LD", "N", 8, 0, 0, 0},
    };
    for (const EntryCase& c : cases) {
        for (bool exchanged : {false, true}) {
            const MaterialEntry& entry = exchanged ? entryOf(c.black, c.white) : entryOf(c.white, c.black);
            // These locals name the sides of the case's columns, not the real colours. For {"R",
            // "L", 2, 0} exchanged, the entry is the one with white holding L and black holding R,
            // so the expected 2 is read from scale[BLACK] and the 0 from scale[WHITE].
            const Color white = exchanged ? BLACK : WHITE, black = exchanged ? WHITE : BLACK;
            const std::string label =
                std::string("K") + c.white + " against K" + c.black + (exchanged ? ", colours exchanged" : "");
            EXPECT_EQ(entry.scale[white], c.scaleWhite) << label;
            EXPECT_EQ(entry.scale[black], c.scaleBlack) << label;
            EXPECT_EQ(entry.specialRule[white], c.ruleWhite) << label;
            EXPECT_EQ(entry.specialRule[black], c.ruleBlack) << label;
        }
    }
}

// The special rules by the attacker's and the defender's material, read off the rule table
// directly rather than through the steps of the winning-material test.
int ruleOfMaterial(int attacker, int defender) {
    // The attacker's dark-square bishops are d, and the two-letter names starting with d belong to
    // the defender.
    int q, r, l, d, n, p, dq, dr, dl, dd, dn, dp;
    unpackMaterialIndexPart(attacker, &q, &r, &l, &d, &n, &p);
    unpackMaterialIndexPart(defender, &dq, &dr, &dl, &dd, &dn, &dp);
    // Pawns and kings are not in these sums, so "pieces == 1" below means a single piece beside
    // any number of pawns.
    const int pieces = q + r + l + d + n, defenderPieces = dq + dr + dl + dd + dn;
    if (pieces == 0 && p > 0) return 1;
    if (pieces == 2 && n == 2 && p == 0 && defenderPieces == 0 && dp > 0) return 2;
    if (pieces == 1 && l + d == 1 && p > 0) return 3;
    // This has to come before rule 5, the one place where two conditions can both hold. RP against
    // a rook and a bishop gives 4, while RP against RN has no defending bishop and gives 5.
    if (pieces == 1 && r == 1 && p == 1 && dl + dd > 0) return 4;
    if (pieces == 1 && r == 1 && p == 1 && dr > 0) return 5;
    if (pieces == 1 && r == 1 && p == 2 && dr > 0) return 6;
    if (pieces == 1 && q == 1 && p == 1 && dq > 0) return 7;
    if (pieces == 1 && q == 1 && p == 2 && dq > 0) return 8;
    return 0;
}

// Walks all 512 x 512 = 262,144 pairs of parts. The assertions are fatal, so a broken table stops
// at the first bad pair instead of printing a failure for each one.
TEST(MaterialTable, EveryEntryIsMirroredAndNamesItsRuleByMaterial) {
    for (int white = 0; white < 512; ++white) {
        for (int black = 0; black < 512; ++black) {
            const MaterialEntry& entry = materialTable[white + 512 * black];
            const MaterialEntry& mirror = materialTable[black + 512 * white];
            ASSERT_EQ(entry.scale[WHITE], mirror.scale[BLACK]) << white << " " << black;
            ASSERT_EQ(entry.scale[BLACK], mirror.scale[WHITE]) << white << " " << black;
            ASSERT_EQ(entry.specialRule[WHITE], mirror.specialRule[BLACK]) << white << " " << black;
            // Only white's rule is compared with the material here. Black's is covered too,
            // because the line above ties it to white's rule in the mirrored entry, and the loops
            // visit that entry as well.
            ASSERT_EQ(entry.specialRule[WHITE], ruleOfMaterial(white, black)) << white << " " << black;
            for (Color color : {WHITE, BLACK}) {
                const int scale = entry.scale[color];
                ASSERT_TRUE(scale == 0 || scale == 1 || scale == 2 || scale == 4 || scale == 8 || scale == 12 ||
                            scale == 16)
                    << white << " " << black << " scale " << scale;
            }
            // A side without pawns and pieces has nothing to win with.
            if (white == 0) {
                // Black needs no branch of its own: its scale against a bare white king equals
                // white's scale in the mirrored entry, which the assertions above have already
                // compared.
                ASSERT_EQ(entry.scale[WHITE], 0) << black;
            }
        }
    }
}

// The refill writes into the same global array, so the old contents must be copied out first; a
// pointer to them would compare the table with itself. The table has to be filled before this test
// starts, and when the test passes, later tests find the contents unchanged.
TEST(MaterialTable, RefillingGivesTheSameTable) {
    std::vector<MaterialEntry> before(materialTable, materialTable + MATERIAL_TABLE_SIZE);
    initializeMaterialTable(0, 0, 0);
    for (int index = 0; index < MATERIAL_TABLE_SIZE; ++index) {
        ASSERT_EQ(before[index].scale[WHITE], materialTable[index].scale[WHITE]) << index;
        ASSERT_EQ(before[index].scale[BLACK], materialTable[index].scale[BLACK]) << index;
        ASSERT_EQ(before[index].specialRule[WHITE], materialTable[index].specialRule[WHITE]) << index;
        ASSERT_EQ(before[index].specialRule[BLACK], materialTable[index].specialRule[BLACK]) << index;
    }
}

TEST(MaterialTable, WinningMaterial) {
    const struct {
        const char* a;
        const char* b;
        bool simplify, wins;
        int rule;  // -1: nothing stored
    } cases[] = {
        {"", "", false, false, 0},
        {"", "PPP", false, false, 0},
        {"P", "Q", false, true, 1},
        {"NN", "", false, false, 0},
        {"NN", "PP", false, true, 2},
        {"NN", "NP", false, false, 0},
        {"NNN", "", false, true, 0},
        {"N", "", false, false, 0},
        {"LN", "", false, true, 0},
        {"LD", "", false, true, 0},
        {"DP", "QRR", false, true, 3},
        {"RP", "DN", false, true, 4},
        {"RP", "RN", false, true, 5},
        {"RP", "N", false, true, 0},
        {"RPP", "R", false, true, 6},
        {"RPPP", "R", false, true, 0},
        {"QP", "Q", false, true, 7},
        {"QPP", "QR", false, true, 8},
        {"QP", "R", false, true, 0},
        {"R", "", false, true, 0},
        // With simplification the rook trade leaves a bare king; no rule is stored.
        {"R", "R", true, false, -1},
        {"RP", "R", true, true, -1},
        {"LN", "N", true, false, -1},
        {"RNN", "R", true, true, -1},
    };
    for (const auto& c : cases) {
        // The marker 99 is a rule number that no case expects, and it is set afresh for each case
        // so that no earlier result is left in it. It separates "stored 0" from "stored nothing":
        // N against a bare king must write 0, while R against R with simplification must leave 99
        // in place.
        int rule = 99;
        // The answer concerns the first side's chances only and is not a comparison of strength: P
        // against Q still counts as winning material, with rule 1, and DP against QRR does so with
        // rule 3.
        EXPECT_EQ(hasWinningMaterial(part(c.a), part(c.b), &rule, c.simplify), c.wins) << c.a << " vs " << c.b;
        EXPECT_EQ(rule, c.rule < 0 ? 99 : c.rule) << c.a << " vs " << c.b;
    }
}

// Equal pieces are taken off in pairs and pawns stay: QRRP against QRP loses a queen and a rook on
// each side, which leaves RP against P. Minor pieces also trade for unlike ones, but an equal
// partner goes first, so LD against L leaves D and LN against N leaves L.
TEST(MaterialTable, Simplification) {
    const struct {
        const char *a, *b, *simplifiedA, *simplifiedB;
    } cases[] = {
        {"QR", "Q", "R", ""},
        {"QRRP", "QRP", "RP", "P"},
        {"L", "D", "", ""},
        {"D", "L", "", ""},
        {"LD", "L", "D", ""},
        {"N", "L", "", ""},
        {"D", "N", "", ""},
        {"LN", "N", "L", ""},
        {"NNN", "N", "NN", ""},
        // Two knights and a third piece against at most one piece, no pawns: only knights trade.
        {"RNN", "R", "RNN", "R"},
        {"R", "RNN", "R", "RNN"},
        {"LNN", "D", "LN", ""},
        {"D", "LNN", "", "LN"},
        {"RNN", "RP", "NN", "P"},
        {"RNN", "RN", "N", ""},
    };
    for (const auto& c : cases) {
        // The function rewrites both parts through the pointers, so each case needs fresh
        // variables, and both results are checked: a trade that removed a piece from one side only
        // would otherwise go unnoticed.
        int a = part(c.a), b = part(c.b);
        simplifyMaterialPair(&a, &b);
        EXPECT_EQ(a, part(c.simplifiedA)) << c.a << " vs " << c.b;
        EXPECT_EQ(b, part(c.simplifiedB)) << c.a << " vs " << c.b;
    }
}

// Calls the two scale functions directly, so a failure here points at the scale itself and not at
// the way the table is put together. The first side has pawns in every row of the first list and
// none in the second. Neighbouring rows show what a single man changes: RLP against RD gives 2,
// and one more pawn raises it to 12.
TEST(MaterialTable, SideScales) {
    const struct {
        const char *a, *b;
        int scale;
    } pawnSide[] = {
        {"P", "", 16},     {"P", "N", 4},      {"P", "L", 0},     {"PP", "LD", 2},   {"PP", "R", 8},
        {"PPP", "Q", 16},  {"QP", "RR", 1},    {"QP", "RN", 12},  {"QP", "Q", 16},   {"RRP", "Q", 2},
        {"RLP", "RD", 2},  {"RLPP", "RD", 12}, {"LPP", "D", 8},   {"NP", "N", 4},    {"LP", "N", 4},
        {"RQP", "QRN", 4}, {"QP", "QR", 1},    {"RLPP", "D", 16}, {"LNPP", "D", 12},
    };
    for (const auto& c : pawnSide) EXPECT_EQ(getPawnSideScale(part(c.a), part(c.b)), c.scale) << c.a << " vs " << c.b;
    const struct {
        const char *a, *b;
        int scale;
    } pieceSide[] = {
        {"", "", 0},     {"L", "", 0},     {"Q", "R", 16}, {"Q", "RN", 1},  {"Q", "RR", 1},   {"Q", "NN", 1},
        {"Q", "LN", 16}, {"R", "Q", 1},    {"R", "N", 2},  {"R", "LN", 1},  {"R", "", 16},    {"RR", "Q", 8},
        {"RN", "Q", 1},  {"LN", "R", 2},   {"LN", "Q", 1}, {"LD", "R", 1},  {"LDN", "R", 12}, {"LD", "N", 8},
        {"LD", "NN", 8}, {"LD", "RN", 16}, {"LD", "", 16}, {"QR", "Q", 16}, {"RNN", "R", 16},
    };
    for (const auto& c : pieceSide) EXPECT_EQ(getPieceSideScale(part(c.a), part(c.b)), c.scale) << c.a << " vs " << c.b;
}

// The rule number is passed straight to getSpecialScale and is not derived from the men on the
// board. That is why some rows can ask for a rule whose material is absent, such as rule 7 without
// a pawn, and expect the neutral 16.
struct BoardCase {
    const char* fen;
    int rule;
    Color attacker;
    int scale;
    const char* why;
};

// Each case is checked on the board and on its colour-exchanged mirror.
TEST(MaterialScale, SpecialRulesOnTheBoard) {
    // Many rows differ from a neighbour in one feature, which shows the condition that decides.
    // For rule 3 with a pawn on a5 and the king on a8, a bishop on c1 moves on dark squares and
    // never reaches the light corner a8, so the scale is 0; on d1 it moves on light squares and
    // the scale is 16. With the bishop back on c1, a king on b8 still gives 0, but on e8 it gives
    // 16.
    const BoardCase cases[] = {
        {"7r/4k3/4P3/4K3/8/8/8/R7 w - - 0 1", 5, WHITE, 2, "king in front, attacking king on its 5th rank"},
        {"7r/4k3/2K1P3/8/8/8/8/R7 w - - 0 1", 5, WHITE, 16, "attacking king on its 6th rank"},
        {"7r/8/4P3/4K3/8/8/R7/6k1 w - - 0 1", 5, WHITE, 16, "defending king not in front"},
        {"7r/1k6/1P6/1K6/8/8/8/R7 w - - 0 1", 5, WHITE, 2, "knight-file pawn"},
        {"7r/4k3/8/4P3/8/2K5/8/R7 w - - 0 1", 5, WHITE, 2, "attacking king low"},
        {"7r/4k3/2K5/4P3/8/8/8/R7 w - - 0 1", 5, WHITE, 2, "pawn on its 5th rank"},
        {"7r/4k3/4P3/2K5/8/8/8/R7 w - - 0 1", 5, WHITE, 2, "attacking king on its 5th rank, pawn on the 6th"},
        {"k7/8/8/8/8/P7/P7/2K5 w - - 0 1", 1, WHITE, 0, "rook pawns with the king in front"},
        {"k7/8/8/8/1P6/8/P7/2K5 w - - 0 1", 1, WHITE, 16, "a pawn on the b-file"},
        {"7k/8/8/8/8/8/P6P/2K5 w - - 0 1", 1, WHITE, 16, "rook pawns on both sides"},
        {"2k5/8/8/8/8/8/P7/2K5 w - - 0 1", 1, WHITE, 16, "defending king not in front"},
        {"7k/8/8/p7/8/8/8/1NN1K3 w - - 0 1", 2, WHITE, 8, "defending pawn held back"},
        {"7k/8/8/8/8/p7/8/1NN1K3 w - - 0 1", 2, WHITE, 0, "defending pawn too far on"},
        {"7k/8/1p6/8/8/8/8/1NN1K3 w - - 0 1", 2, WHITE, 8, "b-pawn held back"},
        {"7k/8/8/1p6/8/8/8/1NN1K3 w - - 0 1", 2, WHITE, 0, "b-pawn too far on"},
        {"k7/8/8/P7/8/8/8/2B1K3 w - - 0 1", 3, WHITE, 0, "wrong bishop for the rook pawn"},
        {"k7/8/8/P7/8/8/8/3BK3 w - - 0 1", 3, WHITE, 16, "bishop covers the corner"},
        {"4k3/8/8/P7/8/8/8/2B1K3 w - - 0 1", 3, WHITE, 16, "defending king away from the corner"},
        {"1k6/8/8/P7/8/8/8/2B1K3 w - - 0 1", 3, WHITE, 0, "defending king next to the corner"},
        {"k7/8/8/PP6/8/8/8/2B1K3 w - - 0 1", 3, WHITE, 16, "a pawn beside the rook file"},
        {"k7/8/8/P6P/8/8/8/2B1K3 w - - 0 1", 3, WHITE, 16, "the h-pawn remains"},
        {"4k3/8/8/3P4/4P3/8/8/2B1Kb2 w - - 0 1", 3, WHITE, 8, "opposite bishops, two pawns"},
        {"4k3/8/8/3P4/8/8/8/2B1Kb2 w - - 0 1", 3, WHITE, 0, "opposite bishops, one pawn"},
        {"4k3/8/8/3P4/8/8/8/2B1K1b1 w - - 0 1", 3, WHITE, 16, "bishops of one colour"},
        {"r3k3/8/8/8/4P3/4P3/8/R3K3 w - - 0 1", 6, WHITE, 16, "defending king on its back rank"},
        {"r7/8/4k3/8/4PP2/8/8/R3K3 w - - 0 1", 6, WHITE, 16, "pawns on two neighbouring files"},
        {"r7/8/4k3/8/4P3/4P3/8/R3K3 w - - 0 1", 6, WHITE, 4, "doubled pawns, king in front"},
        {"r7/8/1k6/8/P7/2P5/8/R3K3 w - - 0 1", 6, WHITE, 4, "pawns on a and c"},
        {"r7/8/8/6k1/8/5P1P/8/R3K3 w - - 0 1", 6, WHITE, 4, "pawns on f and h"},
        {"r7/8/8/8/1k6/5P1P/8/R3K3 w - - 0 1", 6, WHITE, 16, "king too far from the pawns"},
        {"r7/8/8/8/3k4/5P2/5P2/R3K3 w - - 0 1", 6, WHITE, 4, "two files away and ahead"},
        {"r7/8/8/8/8/3k1P2/5P2/R3K3 w - - 0 1", 6, WHITE, 16, "two files away, not ahead of the f3 pawn"},
        {"q3k3/8/8/8/4P3/8/8/Q3K3 w - - 0 1", 7, WHITE, 4, "central pawn, king in front"},
        {"q7/8/8/8/4P3/3K4/7k/Q7 w - - 0 1", 7, WHITE, 16, "central pawn, attacking king closer"},
        {"q7/8/8/8/4P3/8/8/QK5k w - - 0 1", 7, WHITE, 8, "central pawn, attacking king not closer"},
        {"q7/1k6/8/8/1P6/8/8/Q3K3 w - - 0 1", 7, WHITE, 1, "knight pawn, king in front"},
        {"q7/8/8/8/1P6/2K4k/8/Q7 w - - 0 1", 7, WHITE, 4, "knight pawn, attacking king closer"},
        {"q7/8/8/8/1P6/3k4/7K/Q7 w - - 0 1", 7, WHITE, 2, "knight pawn, defending king closer"},
        {"qk6/1P6/8/8/8/8/8/Q3K3 w - - 0 1", 7, WHITE, 4, "knight pawn on its 7th rank, king in front"},
        {"q3k3/8/8/8/8/8/7K/Q7 b - - 0 1", 7, WHITE, 16, "no pawn: no refinement"},
        {"q7/8/8/k7/8/P7/1P6/Q3K3 w - - 0 1", 8, WHITE, 4, "pawns on a and b, king in front of both"},
        {"q7/8/8/4k3/8/4P3/4P3/1Q2K3 w - - 0 1", 8, WHITE, 4, "doubled pawns, king in front"},
        {"q7/8/8/3k4/8/3PP3/8/Q3K3 w - - 0 1", 8, WHITE, 16, "pawns on d and e"},
        {"q7/8/8/7k/8/7P/6P1/Q3K3 w - - 0 1", 8, WHITE, 4, "pawns on g and h, king in front of both"},
        {"q7/8/4P3/4k3/4P3/8/8/1Q2K3 w - - 0 1", 8, WHITE, 16, "king between doubled pawns: in front of one only"},
        {"q7/8/8/k7/8/P6P/8/Q3K3 w - - 0 1", 8, WHITE, 16, "king in front of only one pawn"},
        {"q3k3/8/8/8/8/8/8/Q3K3 w - - 0 1", 4, WHITE, 16, "rule 4 has no board test"},
        {"q3k3/8/8/8/8/8/8/Q3K3 w - - 0 1", 9, WHITE, 16, "no such rule"},
    };
    for (const BoardCase& c : cases) {
        // The position is kept by value, so it does not depend on how long the state returned by
        // makeTestState lives or on what is done to it afterwards.
        const Position position = makeTestState(c.fen)->position;
        EXPECT_EQ(getSpecialScale(&position, c.rule, c.attacker), c.scale) << c.why << ": " << c.fen;
        const Position mirror = flipped(position);
        // The attacker has to change along with the board. Asking for the same colour on the
        // mirror would apply the rule to the defending side.
        EXPECT_EQ(getSpecialScale(&mirror, c.rule, getOpponent(c.attacker)), c.scale)
            << c.why << ", mirrored: " << c.fen;
    }
}

// The packed value stands for the evaluation so far. Its size plays no part in these cases; its
// sign chooses whose scale is expected.
struct ScaleCase {
    const char* fen;
    PackedValue value;
    int scale;
    const char* why;
};

TEST(MaterialScale, FromTheTableAndTheBoard) {
    // Where a special rule applies, these cases expect the lower of its scale and the table's: 16
    // and 2 give 2, 8 and 0 give 0, 8 and 16 give 8. The rows with a rook against the bishop on h1
    // isolate the sign test, as white's scale there is 2 and black's is 0. For (5, -1) the endgame
    // half is negative and selects black's 0; for (-5, 0) the endgame half is zero, so the opening
    // half decides and again selects black.
    const ScaleCase cases[] = {
        {"7r/4k3/4P3/4K3/8/8/8/R7 w - - 0 1", packValues(30, 90), 2, "rule 5 below the table's 16"},
        {"7r/4k3/2K1P3/8/8/8/8/R7 w - - 0 1", packValues(30, 90), 16, "rule 5 and the table agree"},
        {"7r/4k3/4P3/4K3/8/8/8/R7 w - - 0 1", packValues(-30, -90), 1, "the rook side"},
        {"k7/8/8/8/8/P7/P7/2K5 w - - 0 1", packValues(100, 200), 0, "the table's 8, rule 1's 0"},
        {"k7/8/8/8/1P6/8/P7/2K5 w - - 0 1", packValues(100, 200), 8, "rule 1 gives 16, the table's 8 stands"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, 0, "bare kings"},
        // Two queens are beyond the material key: one queen against two rooks would give 1.
        {"r3k2r/8/8/8/8/8/8/QQ2K3 w - - 0 1", packValues(100, 200), 16, "two white queens"},
        {"qq2k3/8/8/8/8/8/8/R3K2R w - - 0 1", packValues(100, 200), 16, "two black queens, white favoured"},
        {"q3k3/8/8/8/8/8/8/R3K2R w - - 0 1", packValues(100, 200), 8, "one queen: the table"},
        // Five men besides pawns, king included, are never scaled; four are.
        {"r3k3/8/8/8/8/8/8/1NB1KBN1 w - - 0 1", packValues(100, 200), 16, "five men besides pawns"},
        {"r3k3/8/8/8/8/8/8/1NB1KB2 w - - 0 1", packValues(100, 200), 12, "four men besides pawns"},
        // The sign of the packed value picks the colour: endgame half first, then opening half.
        {"4k3/8/8/8/8/8/8/R3K2b w - - 0 1", packValues(-5, 0), 0, "(-5, 0) takes black's scale"},
        {"4k3/8/8/8/8/8/8/R3K2b w - - 0 1", packValues(5, 0), 2, "(5, 0) takes white's scale"},
        {"4k3/8/8/8/8/8/8/R3K2b w - - 0 1", 0, 2, "(0, 0) takes white's scale"},
        {"4k3/8/8/8/8/8/8/R3K2b w - - 0 1", packValues(5, -1), 0, "(5, -1) takes black's scale"},
        {"4k3/8/8/8/8/8/8/R3K2b w - - 0 1", packValues(-5, 1), 2, "(-5, 1) takes white's scale"},
        {"4k3/8/8/8/8/8/8/R3K2b b - - 0 1", packValues(-5, 0), 0, "the side to move does not matter"},
    };
    for (const ScaleCase& c : cases) {
        const Position position = makeTestState(c.fen)->position;
        EXPECT_EQ(getMaterialScale(&position, c.value), c.scale) << c.why << ": " << c.fen;
        // Zero is its own negation and selects white's scale on either board, so the mirror rule
        // does not hold for it. With the rook against the bishop it gives 2, but on the mirror
        // white owns the bishop and the scale would be 0.
        if (c.value != 0) {
            const Position mirror = flipped(position);
            EXPECT_EQ(getMaterialScale(&mirror, -c.value), c.scale) << c.why << ", mirrored: " << c.fen;
        }
    }
    // The single-queen key of the two-queen position really scales to 1.
    const Position twoQueens = makeTestState("r3k2r/8/8/8/8/8/8/QQ2K3 w - - 0 1")->position;
    // Keeps the two-queen case above meaningful. If the entry itself held 16, that case would pass
    // even without any special treatment of a second queen.
    EXPECT_EQ(materialTable[getMaterialIndex(&twoQueens)].scale[WHITE], 1);
}

// Both halves are seen from white's side, so an advantage of black counts as negative.
struct ImbalanceCase {
    const char* fen;
    int opening, endgame;
};

TEST(MaterialImbalance, Cases) {
    // Sums are left written out term by term, so a wrong total can be traced to one term. The
    // third case comes to -113 in the opening and -22 in the endgame. In the last two cases the
    // terms 22 and 55 are the same, and the extra -2 and -7 appear only where a queen stands
    // beside the rook.
    const ImbalanceCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 0},
        // Two bishops and a knight against a bishop and two knights, five pawns each: the pair alone.
        {"rnbqk1nr/ppppp3/8/8/8/8/PPPPP3/R1BQKBNR w - - 0 1", 52, 67},
        // Black's pair, white's knights and rooks with eight pawns, white's two rooks.
        {"2bqkb2/pppp4/8/8/8/8/PPPPPPPP/RN2K1NR w - - 0 1", -52 + 12 - 66 - 7, -67 + 84 - 18 - 21},
        // Two bishops on one colour are no pair; a minor-piece majority and queen with rook.
        {"4k3/8/8/8/8/8/8/2B1K1BR b - - 0 1", 22 + 55, 14 + 15},
        {"4k3/8/8/8/8/8/8/1QB1K2R w - - 0 1", 22 - 2 + 55, 14 - 7 + 15},
    };
    for (const ImbalanceCase& c : cases) {
        const Position position = makeTestState(c.fen)->position;
        const PackedValue value = getMaterialImbalance(&position);
        EXPECT_EQ(getOpeningValue(value), c.opening) << c.fen;
        EXPECT_EQ(getEndgameValue(value), c.endgame) << c.fen;
        const Position mirror = flipped(position);
        // Compares the whole packed value, which covers both halves at once.
        EXPECT_EQ(getMaterialImbalance(&mirror), -value) << c.fen;
    }
}

TEST(MaterialImbalance, ReadsTheBishopPairSettingsAtEveryCall) {
    const Position position = makeTestState("rnbqk1nr/ppppp3/8/8/8/8/PPPPP3/R1BQKBNR w - - 0 1")->position;
    // The current settings are saved so that they can be put back. The position is the one from
    // the cases above in which the bishop pair is the only term, so the result must equal the two
    // settings exactly.
    const int opening = readSetting(valueBishopPairOpening), endgame = readSetting(valueBishopPairEndgame);
    writeSetting(valueBishopPairOpening, 10);
    writeSetting(valueBishopPairEndgame, -20);
    const PackedValue changed = getMaterialImbalance(&position);
    // The settings are restored before anything is checked, so later tests see the old values even
    // when an expectation below fails.
    writeSetting(valueBishopPairOpening, opening);
    writeSetting(valueBishopPairEndgame, endgame);
    EXPECT_EQ(changed, packValues(10, -20));
    EXPECT_EQ(getMaterialImbalance(&position), packValues(opening, endgame));
}

TEST(MaterialQueries, Positions) {
    const struct {
        const char* fen;
        bool pairWhite, pairBlack, moreWhite, moreBlack, balanced;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true, true, true, true, true},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", false, false, false, false, true},
        {"4k3/p7/8/8/8/8/8/4K3 w - - 0 1", false, false, false, true, true},
        {"4kb2/8/8/8/8/8/8/2B1KB2 w - - 0 1", true, false, true, true, false},
        {"2b1kb2/8/8/8/8/8/8/3BKB2 w - - 0 1", false, true, true, true, true},
        {"3nk3/8/8/8/8/8/8/4KB2 w - - 0 1", false, false, true, true, false},
        {"3rk3/8/8/8/8/8/8/3QK3 w - - 0 1", false, false, true, true, false},
        {"3qkr2/8/8/8/8/8/8/3QKR2 w - - 0 1", false, false, true, true, true},
    };
    for (const auto& c : cases) {
        const Position position = makeTestState(c.fen)->position;
        EXPECT_EQ(hasBishopPair(&position, WHITE), c.pairWhite) << c.fen;
        EXPECT_EQ(hasBishopPair(&position, BLACK), c.pairBlack) << c.fen;
        EXPECT_EQ(hasMoreThanKing(&position, WHITE), c.moreWhite) << c.fen;
        EXPECT_EQ(hasMoreThanKing(&position, BLACK), c.moreBlack) << c.fen;
        // Balance goes by the number of pieces of each type and ignores pawns and bishop colours.
        // A lone black pawn leaves it true, and so do two light-square bishops against a bishop
        // pair, while a bishop against a knight does not.
        EXPECT_EQ(isMaterialBalanced(&position), c.balanced) << c.fen;
    }
}

TEST(MaterialQueries, FrontSpan) {
    const struct {
        Square square, pawn;
        Color color;
        bool inside;
    } cases[] = {
        {E4, E4, WHITE, true},  {D4, E4, WHITE, true},  {F8, E4, WHITE, true},  {C5, E4, WHITE, false},
        {E3, E4, WHITE, false}, {E1, E5, BLACK, true},  {D5, E5, BLACK, true},  {E6, E5, BLACK, false},
        {B8, A7, WHITE, true},  {H8, A7, WHITE, false}, {A5, H4, WHITE, false}, {G5, H4, WHITE, true},
    };
    // The span covers the pawn's own file and its neighbours, from the pawn's own rank onwards in
    // its direction of travel, so E4 and D4 are inside for a white pawn on E4 and E3 is not. A5
    // and H4 have adjacent square numbers, so that case catches a span that wraps round the edge
    // of the board.
    for (const auto& c : cases) EXPECT_EQ(isInFrontSpan(c.square, c.pawn, c.color), c.inside) << c.square;
}

// A position with the listed men (upper case white, lower case black, kings included) on random
// squares, pawns off the first and last ranks; false when the placement is not playable.
bool placeRandomly(const char* men, Color side, std::mt19937* random, Position* position) {
    // pieceByChar is read below without a FEN having been parsed here, so the tables are prepared
    // first.
    initializeFenTables();
    clearPosition(position);
    position->activeColor = side;
    for (const char* man = men; *man != '\0'; ++man) {
        const Piece piece = pieceByChar[static_cast<unsigned char>(*man)];
        // The lowest bit of a piece holds its colour. The mask 14 clears it, so pawns of both
        // colours match.
        const bool pawn = (piece & 14) == PAWN;
        Square square;
        // Draws again until the square is empty and, for a pawn, off the outer ranks. The lists
        // used here have at most six men, so a free square always exists.
        do {
            square = static_cast<Square>((*random)() % 64);
        } while (position->board[square] != NO_PIECE || (pawn && (getRank(square) == 0 || getRank(square) == 7)));
        position->board[square] = piece;
    }
    initializePosition(position);
    return isPlayablePosition(position) != 0;
}

// Returns nothing because fatal assertions require it. A failed one leaves only this helper, so
// the calling loop goes on to its next position.
void expectMirroredMaterialTerms(const Position& position, const std::string& label) {
    const Position mirror = flipped(position);
    ASSERT_EQ(getMaterialImbalance(&mirror), -getMaterialImbalance(&position)) << label;
    // The values cover each way the sign can decide: by the endgame half, including against the
    // opening half, and by the opening half when the endgame half is zero. Zero itself is left
    // out, as it has no mirrored counterpart.
    for (PackedValue value : {packValues(-5, 0), packValues(5, 0), packValues(40, -3), packValues(-300, 200),
                              packValues(0, 1), packValues(1, -1)}) {
        ASSERT_EQ(getMaterialScale(&mirror, -value), getMaterialScale(&position, value)) << label << " " << value;
    }
    for (Color color : {WHITE, BLACK}) {
        ASSERT_EQ(hasBishopPair(&mirror, getOpponent(color)), hasBishopPair(&position, color)) << label;
        ASSERT_EQ(hasMoreThanKing(&mirror, getOpponent(color)), hasMoreThanKing(&position, color)) << label;
    }
    ASSERT_EQ(isMaterialBalanced(&mirror), isMaterialBalanced(&position)) << label;
}

// Every term is an exact mirror: the colour-exchanged position gives the negated imbalance and,
// for the negated value, the same scale.
TEST(MaterialSymmetry, EndgamesWithSpecialRules) {
    const char* const materials[] = {"KPk",   "KPPk",  "KPPPkn", "KNNkp",  "KNNkpp", "KBPk",   "KBPPkb",
                                     "KBPkn", "KRPkr", "KRPkb",  "KRPPkr", "KQPkq",  "KQPPkq", "KRkb",
                                     "KQkrr", "KBBkn", "KRNNkr", "KQQkrr", "KPkp",   "KBNk"};
    // A fixed seed gives the same placements on each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    int checked = 0;
    for (const char* men : materials) {
        for (int trial = 0; trial < 400; ++trial) {
            Position position;
            // The side to move alternates with the trial number. Unplayable placements are
            // skipped, not redrawn, so the number of checked positions is below or equal to the
            // number of trials.
            if (!placeRandomly(men, static_cast<Color>(trial & 1), &random, &position)) continue;
            expectMirroredMaterialTerms(position, men);
            ++checked;
        }
    }
    // There are 20 x 400 = 8,000 trials, and more than half must be playable. Without this bound,
    // a placement routine that rejected everything would let the test pass without checking
    // anything.
    EXPECT_GT(checked, 4000);
}

TEST(MaterialSymmetry, RandomGames) {
    const char* const fens[] = {
        startPositionFen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "4k3/3ppp2/8/8/8/8/2PPP3/4K2R w K - 0 1",
    };
    std::mt19937 random(4711);
    int checked = 0;
    for (const char* fen : fens) {
        for (int game = 0; game < 16; ++game) {
            // Each game starts again from the FEN, but the random stream runs on, so the sixteen
            // games from one start can take different paths.
            BoardState* state = makeTestState(fen);
            for (int step = 0; step < 60; ++step) {
                expectMirroredMaterialTerms(state->position, fen);
                ++checked;
                const std::vector<Move> moves = getReferenceLegalMoves(state);
                // The empty list has to be caught before the next line, where the remainder by its
                // size would divide by zero. It means mate or stalemate, and that final position
                // has already been checked above.
                if (moves.empty() || state->ply >= 60) break;
                makeMove(state, moves[random() % moves.size()]);
            }
        }
    }
    // At most 4 x 16 x 60 = 3,840 positions can be checked. Games may end early, so the bound is
    // well below that, yet high enough to notice games that hardly get going.
    EXPECT_GT(checked, 1000);
}

}  // namespace
