/*
 * Looks positions up through getKpkpValue and scans the table's packed words directly. Two tests
 * cover what is stored for bare kings and in every word; the last compares chosen positions with
 * known results. Several of those are mirrored or colour-exchanged twins, so both ways of reaching
 * a position must agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "evaluation/kpkp_bitbase.h"

namespace {

constexpr Square NONE = KPKP_NO_PAWN;
// Results are from the view of the side to move: with kings on a1 and h8 and a black pawn on h2,
// white to move gives 2 and black to move gives 1.
constexpr int DRAW = 0, WINS = 1, LOSES = 2;

int getKingDistance(Square a, Square b) {
    return std::max(std::abs(getFile(a) - getFile(b)), std::abs(getRank(a) - getRank(b)));
}

TEST(KpkpBitbase, BareKingsStandingApartHoldOne) {
    for (Square whiteKing = 0; whiteKing < 64; ++whiteKing) {
        for (Square blackKing = 0; blackKing < 64; ++blackKing) {
            if (getKingDistance(whiteKing, blackKing) < 2) continue;
            // The expected value is a plain 1 and not WINS, because bare kings are a draw and this
            // slot is not a game result.
            for (Color side : {WHITE, BLACK})
                ASSERT_EQ(getKpkpValue(whiteKing, NONE, blackKing, NONE, side), 1)
                    << "kings " << whiteKing << " and " << blackKing << ", side " << side;
        }
    }
}

TEST(KpkpBitbase, NoEntryHoldsThree) {
    // Each word packs 32 two-bit entries. The shift lays an entry's high bit over its low bit and
    // the mask keeps the low positions, so only binary 11 leaves a bit; 10 and 01 give 0.
    for (int word = 0; word < KPKP_BITBASE_WORDS; ++word)
        ASSERT_EQ(kpkpBitbase[word] & (kpkpBitbase[word] >> 1) & 0x5555555555555555ULL, 0u) << "word " << word;
}

TEST(KpkpBitbase, KnownPositions) {
    const struct {
        Square whiteKing, whitePawn, blackKing, blackPawn;
        Color sideToMove;
        int expected;
        const char* why;
    } cases[] = {
        {D5, D4, D7, NONE, WHITE, DRAW, "black keeps the opposition"},
        {D5, D4, D7, NONE, BLACK, LOSES, "black must give way"},
        {A1, A2, A8, NONE, WHITE, DRAW, "rook pawn with the king in front"},
        {A1, A2, A8, NONE, BLACK, DRAW, "rook pawn with the king in front"},
        {A1, NONE, H8, H2, WHITE, LOSES, "the pawn runs"},
        {A1, NONE, H8, H2, BLACK, WINS, "the pawn runs"},
        {H1, A7, A1, NONE, WHITE, WINS, "promotes at once"},
        {H1, A7, A1, NONE, BLACK, LOSES, "the king cannot reach the pawn"},
        // Queening stalemates; c8=R wins.
        {A5, C7, A7, NONE, WHITE, WINS, "only the rook promotion wins"},
        {H2, NONE, H4, F2, BLACK, WINS, "the same, colours exchanged and mirrored"},
        {A5, C7, A7, A6, WHITE, WINS, "only the rook promotion wins; the a-pawn is blocked"},
        {H2, H3, H4, F2, BLACK, WINS, "the same, colours exchanged and mirrored"},
        // b4 would win if axb3 en passant were not possible; every other move lets black draw.
        {A3, B2, A1, A4, WHITE, DRAW, "the double step is met by an en passant capture"},
        {H3, G2, H1, H4, WHITE, DRAW, "the same, mirrored"},
        {A8, A5, A6, B7, BLACK, DRAW, "the same, colours exchanged"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getKpkpValue(c.whiteKing, c.whitePawn, c.blackKing, c.blackPawn, c.sideToMove), c.expected)
            << c.why << " (kings " << c.whiteKing << ", " << c.blackKing << ", pawns " << c.whitePawn << ", "
            << c.blackPawn << ", side " << c.sideToMove << ")";
    }
}

}  // namespace
