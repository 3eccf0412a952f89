#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "board/attacks.h"
#include "board/position.h"
#include "tests/board/placement.h"
#include "tests/support.h"

namespace {

// A FEN-like set-up: board field, side to move, castling field and en passant square.
Position makePosition(const char* placement, Color toMove = WHITE, const char* castling = "-",
                      const char* enPassant = "-") {
    Position position;
    clearPosition(&position);
    placePieces(&position, placement);
    position.activeColor = toMove;
    int rights = 0;
    for (const char* c = castling; *c != '\0'; ++c) {
        rights |= *c == 'K'   ? WHITE_KING_SIDE
                  : *c == 'Q' ? WHITE_QUEEN_SIDE
                  : *c == 'k' ? BLACK_KING_SIDE
                  : *c == 'q' ? BLACK_QUEEN_SIDE
                              : 0;
    }
    position.castlingRights = static_cast<std::uint8_t>(rights);
    position.enPassantSquare = enPassant[0] == '-' ? NO_SQUARE : getSquare(enPassant[0] - 'a', enPassant[1] - '1');
    initializePosition(&position);
    return position;
}

Square parseSquare(const char* text) { return getSquare(text[0] - 'a', text[1] - '1'); }

// "e7e8q"; the promotion letter may also be 'p' to build an invalid promotion code.
Move parseMove(const char* text) {
    int promotion = 0;
    switch (text[4]) {
        case 'q': promotion = QUEEN; break;
        case 'r': promotion = ROOK; break;
        case 'b': promotion = BISHOP; break;
        case 'n': promotion = KNIGHT; break;
        case 'p': promotion = PAWN; break;
        default: break;
    }
    return getPackedMove(parseSquare(text), parseSquare(text + 2), promotion);
}

Bitboard squares(std::initializer_list<const char*> names) {
    Bitboard set = 0;
    for (const char* name : names) set |= squareMask[parseSquare(name)];
    return set;
}

// The fields the exchange writes, and the rest of the record for good measure.
void expectSamePosition(const Position& a, const Position& b, const std::string& label) {
    EXPECT_EQ(std::memcmp(a.board, b.board, sizeof a.board), 0) << label;
    EXPECT_EQ(a.enPassantSquare, b.enPassantSquare) << label;
    EXPECT_EQ(a.allPieces, b.allPieces) << label;
    EXPECT_EQ(a.activeColor, b.activeColor) << label;
    EXPECT_EQ(a.castlingRights, b.castlingRights) << label;
    EXPECT_EQ(std::memcmp(a.piecesOfType, b.piecesOfType, sizeof a.piecesOfType), 0) << label;
    EXPECT_EQ(a.hashValue, b.hashValue) << label;
}

// Exchange values with the default piece-value settings.
constexpr int P = 112, N = 353, B = 352, R = 560, Q = 1120;

TEST(Attacks, DefaultExchangeValues) {
    EXPECT_EQ(pieceValue[WHITE_PAWN], P);
    EXPECT_EQ(pieceValue[BLACK_KNIGHT], N);
    EXPECT_EQ(pieceValue[WHITE_BISHOP], B);
    EXPECT_EQ(pieceValue[BLACK_ROOK], R);
    EXPECT_EQ(pieceValue[WHITE_QUEEN], Q);
    EXPECT_EQ(pieceValue[BLACK_KING], MATE_VALUE);
    EXPECT_EQ(pieceValue[NO_PIECE], 0);
}

struct ExchangeCase {
    const char* placement;
    Color toMove;
    const char* enPassant;
    const char* move;
    int expected;
};

TEST(Attacks, StaticExchangeValues) {
    const ExchangeCase cases[] = {
        // The d1 rook x-rays through d2 and wins the recapturing rook.
        {"3r3k/8/8/3p4/8/8/3R4/3R3K", WHITE, "-", "d2d5", P},
        // The first capture is forced even when it loses the queen.
        {"4k3/8/2p5/3p4/8/8/3Q4/4K3", WHITE, "-", "d2d5", P - Q},
        {"4k3/8/8/3p4/8/8/3Q4/4K3", WHITE, "-", "d2d5", P},
        // The king takes back only when nothing else attacks the square.
        {"8/8/4k3/R2p4/8/8/3Q4/4K3", WHITE, "-", "d2d5", P},
        {"8/8/4k3/3p4/8/8/3Q4/4K3", WHITE, "-", "d2d5", P - Q},
        // En passant: the captured pawn, minus what the opponent wins back.
        {"4k3/2p5/8/3pP3/8/8/8/4K3", WHITE, "d6", "e5d6", 0},
        {"4k3/8/8/3pP3/8/8/8/4K3", WHITE, "d6", "e5d6", P},
        // Removing the captured pawn opens the file for the d1 rook.
        {"3rk3/8/8/3pP3/8/8/8/3RK3", WHITE, "d6", "e5d6", P},
        {"3rk3/8/8/3pP3/8/8/8/4K3", WHITE, "d6", "e5d6", 0},
        // A capture that promotes adds the new piece less the pawn.
        {"r3k3/1P6/8/8/8/8/8/4K3", WHITE, "-", "b7a8q", R + Q - P},
        {"r3k3/1P6/1n6/8/8/8/8/4K3", WHITE, "-", "b7a8q", R + Q - P - Q},
        {"r3k3/1P6/8/8/8/8/8/4K3", WHITE, "-", "b7a8n", R + N - P},
        // A pawn that recaptures on its last rank counts as a queen.
        {"4k3/8/8/8/8/8/1p2N3/2b1K3", WHITE, "-", "e2c1", B - (N + Q - P)},
        {"1R2k3/P7/2n5/8/8/8/8/4K3", BLACK, "-", "c6b8", R - (N + Q - P)},
        // A king that takes a defended piece is taken itself.
        {"3Rk3/8/8/8/8/8/8/3RK3", BLACK, "-", "e8d8", R - MATE_VALUE},
        // Capturing the king ends the exchange at once.
        {"4k3/8/8/8/8/8/8/4QK2", WHITE, "-", "e1e8", MATE_VALUE},
        // Quiet moves: 0 when safe, minus the piece when the square is lost.
        {"4k3/8/8/2p5/8/8/2N5/4K3", WHITE, "-", "c2d4", -N},
        {"4k3/8/8/8/8/8/2N5/4K3", WHITE, "-", "c2d4", 0},
        // A diagonal battery: the queen behind the bishop recaptures.
        {"4k3/8/5p2/4n3/8/8/1B6/Q3K3", WHITE, "-", "b2e5", N - (B - P)},
        {"4k3/8/5p2/4n3/8/8/1B6/4K3", WHITE, "-", "b2e5", N - B},
        // A pushed pawn uncovers the rook behind it, which defends the new square.
        {"4k3/8/5n2/8/8/4P3/8/4RK2", WHITE, "-", "e3e4", 0},
        {"4k3/8/5n2/8/8/4P3/8/5K2", WHITE, "-", "e3e4", -P},
        // The least valuable attacker recaptures: the pawn, not the queen.
        {"3q3k/8/4p3/3p4/5N2/1B6/8/4K3", WHITE, "-", "b3d5", P - B},
        {"4k3/8/8/8/4n3/3P1N2/8/4K3", BLACK, "-", "e4d2", -N},
    };
    for (const ExchangeCase& c : cases) {
        Position position = makePosition(c.placement, c.toMove, "-", c.enPassant);
        const Position before = position;
        const std::string label = std::string(c.placement) + " " + c.move;
        EXPECT_EQ(getStaticExchangeValue(&position, parseMove(c.move)), c.expected) << label;
        expectSamePosition(position, before, label);
    }
}

TEST(Attacks, ExchangeOnTheKingChangesNothing) {
    Position position = makePosition("4k3/8/8/8/8/8/8/4QK2");
    const Position before = position;
    Bitboard attackers[2] = {squares({"e1"}), 0};
    EXPECT_EQ(evaluateExchange(&position, parseMove("e1e8"), attackers, -MATE_VALUE), MATE_VALUE);
    EXPECT_EQ(attackers[WHITE], squares({"e1"}));
    EXPECT_EQ(attackers[BLACK], 0u);
    expectSamePosition(position, before, "king capture");
}

TEST(Attacks, ExchangeLeavesTheThreeFieldsForTheCaller) {
    // The mover stands on the to-square afterwards, and both attackers have been used up.
    Position position = makePosition("4k3/2p5/8/3pP3/8/8/8/4K3", WHITE, "-", "d6");
    Bitboard attackers[2] = {squares({"e5"}), squares({"c7"})};
    EXPECT_EQ(evaluateExchange(&position, parseMove("e5d6"), attackers, -MATE_VALUE), 0);
    EXPECT_EQ(position.board[D6], BLACK_PAWN);
    EXPECT_EQ(position.enPassantSquare, NO_SQUARE);
    EXPECT_EQ(position.allPieces & squares({"e5", "d5", "c7"}), 0u);
    EXPECT_EQ(attackers[WHITE] | attackers[BLACK], 0u);
}

struct PseudoLegalCase {
    const char* move;
    int expected;
};

void expectPseudoLegal(const Position& position, std::initializer_list<PseudoLegalCase> cases, const char* label) {
    for (const PseudoLegalCase& c : cases) {
        EXPECT_EQ(isPseudoLegalMove(&position, parseMove(c.move)), c.expected) << label << " " << c.move;
    }
}

TEST(Attacks, PseudoLegalMoves) {
    const Position white = makePosition("r3k2r/1P6/8/3pP3/7n/2n5/PPP4P/R3K2R", WHITE, "KQkq", "d6");
    const PseudoLegalCase whiteCases[] = {
        {"e4e5", 0},   // empty from-square
        {"c3d1", 0},   // a piece of the side not to move
        {"b7b8", 0},   // seventh-rank pawn without a promotion piece
        {"b7b8p", 0},  // a pawn as promotion piece
        {"b7b8q", 1}, {"b7b8r", 1}, {"b7b8b", 1}, {"b7b8n", 1},
        {"b7a8q", 1}, {"b7c8q", 0},  // capture onto an empty square
        {"a2a3q", 0},                // promotion piece on any other move
        {"e1d1q", 0}, {"a2a3", 1},  {"a2a4", 1},  {"b2c3", 1},
        {"e5f6", 0},                // capture onto an empty square that is not the en passant square
        {"a2b3", 0},  {"e5d6", 1},  // en passant
        {"c2c3", 0},                // blocked push
        {"c2c4", 0},                // double push over an occupied square
        {"h2h4", 0},                // double push onto an occupied square
        {"h2h3", 1},  {"e1g1", 1},  {"e1c1", 1},  {"a1a2", 0},  // onto an own piece
        {"a1d1", 1},  {"a1b1", 1},  {"a1a8", 0},                // blocked by the own pawn
        {"h1f1", 1},  {"h1h4", 0},  {"e1e2", 1},  {"e1d2", 1},
        {"e1e3", 0},  {"e8g8", 0},  // the other side's castling
    };
    for (const PseudoLegalCase& c : whiteCases) {
        EXPECT_EQ(isPseudoLegalMove(&white, parseMove(c.move)), c.expected) << c.move;
    }
    EXPECT_EQ(isPseudoLegalMove(&white, NO_MOVE), 0);
    EXPECT_EQ(isPseudoLegalMove(&white, NULL_MOVE), 0);
    // The value bits are ignored.
    EXPECT_EQ(isPseudoLegalMove(&white, getMove(A2, A4, 0, 1234)), 1);
    EXPECT_EQ(isPseudoLegalMove(&white, getMove(A2, A4, 0, -7)), 1);

    expectPseudoLegal(makePosition("r3k2r/1P6/8/8/8/8/8/R3K2R", WHITE, "Q"), {{"e1g1", 0}, {"e1c1", 1}}, "rights Q");
    expectPseudoLegal(makePosition("r3k2r/8/8/8/8/8/8/R3K2R", WHITE, "k"), {{"e1g1", 0}, {"e1c1", 0}}, "rights k");
    // The rook's path counts too: b1 blocks long castling although the king never crosses it.
    expectPseudoLegal(makePosition("4k3/8/8/8/8/8/8/RN2K1NR", WHITE, "KQ"), {{"e1c1", 0}, {"e1g1", 0}}, "blocked");
    // King safety is not examined: castling through an attacked square passes.
    expectPseudoLegal(makePosition("4k3/8/8/8/8/8/5r2/R3K2R", WHITE, "KQ"), {{"e1g1", 1}, {"e1c1", 1}, {"e1f2", 1}},
                      "attacked");

    const Position black = makePosition("r3k2r/8/8/8/3Pp3/8/p7/1R2K2R", BLACK, "KQkq", "d3");
    expectPseudoLegal(black,
                      {{"e8g8", 1},
                       {"e8c8", 1},
                       {"e1g1", 0},
                       {"a2a1", 0},
                       {"a2a1q", 1},
                       {"a2a1n", 1},
                       {"a2b1r", 1},
                       {"a2b1", 0},
                       {"a2b1p", 0},
                       {"e4d3", 1},
                       {"e4e3", 1},
                       {"e4f3", 0},
                       {"e4d4", 0},
                       {"a8a3", 1},
                       {"a8a2", 0},
                       {"h8h1", 1},
                       {"e4e2", 0}},
                      "black");

    const Position start = makePosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", WHITE, "KQkq");
    expectPseudoLegal(start,
                      {{"g1f3", 1},
                       {"g1e2", 0},
                       {"b1d2", 0},
                       {"e2e4", 1},
                       {"e2e5", 0},
                       {"d1d3", 0},
                       {"f1c4", 0},
                       {"e1g1", 0},
                       {"e7e5", 0},
                       {"e2d3", 0}},
                      "start");
    EXPECT_EQ(isPseudoLegalMove(&start, NO_MOVE), 0);
    const Position open = makePosition("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR", WHITE, "KQkq");
    expectPseudoLegal(open,
                      {{"f1c4", 1},
                       {"f1a6", 1},
                       {"d1h5", 1},
                       {"d1e2", 1},
                       {"d1d3", 0},
                       {"e1e2", 1},
                       {"f1b5", 1},
                       {"f1g2", 0},
                       {"e4e5", 0},
                       {"d1f3", 1}},
                      "open");
    EXPECT_EQ(isPseudoLegalMove(&open, NO_MOVE), 0);
    // Not even a knight on a1 reaches b4.
    const Position knight = makePosition("4k3/8/8/8/8/8/8/N3K3");
    EXPECT_EQ(isPseudoLegalMove(&knight, NO_MOVE), 0);
    EXPECT_EQ(isPseudoLegalMove(&knight, parseMove("a1b3")), 1);
}

// The test's own move maker: board edits, then the whole record derived again.
Position applyMove(const Position& position, Move move) {
    Position next = position;
    const Square from = getFromSquare(move), to = getToSquare(move);
    const Piece piece = position.board[from];
    const Color color = position.activeColor;
    if (pieceType(piece) == PAWN && to == position.enPassantSquare)
        next.board[getSquare(getFile(to), getRank(from))] = 0;
    if (pieceType(piece) == KING && std::abs(to - from) == 2) {
        const Square rook = to > from ? from + 3 : from - 4;
        next.board[(from + to) / 2] = next.board[rook];
        next.board[rook] = NO_PIECE;
    }
    next.board[to] = getPromotionPiece(move) != 0 ? getPromotionPiece(move) | color : piece;
    next.board[from] = NO_PIECE;
    next.enPassantSquare = pieceType(piece) == PAWN && std::abs(to - from) == 16 ? (from + to) / 2 : NO_SQUARE;
    next.castlingRights &= castlingMask[from] & castlingMask[to];
    next.activeColor = getOpponent(color);
    initializePosition(&next);
    return next;
}

struct CheckCase {
    const char* placement;
    const char* castling;
    const char* enPassant;
    const char* move;
    int gives;     // the move really checks
    int complete;  // isCheckingMove
    int fast;      // givesDirectOrDiscoveredCheck
};

// A checking move that a test scores 0 is one of that test's deliberate misses.
TEST(Attacks, CheckTests) {
    const CheckCase cases[] = {
        {"4k3/8/8/3N4/8/8/8/4K3", "-", "-", "d5f6", 1, 1, 1},    // knight check
        {"4k3/8/2N5/8/B7/8/8/4K3", "-", "-", "c6e5", 1, 1, 1},   // knight steps off the bishop's diagonal
        {"4k3/8/8/8/4K3/8/8/4R3", "-", "-", "e4d4", 1, 1, 1},    // king steps off the rook's file
        {"4k3/8/8/8/8/8/8/R3K3", "-", "-", "a1a8", 1, 1, 1},     // rook along the back rank
        {"4k3/8/3P4/8/8/8/8/4K3", "-", "-", "d6d7", 1, 1, 1},    // pawn
        {"8/4k3/8/3pP3/8/8/8/4K3", "-", "d6", "e5d6", 1, 1, 1},  // en passant pawn checks itself
        {"4k3/8/8/8/8/8/8/R3K3", "-", "-", "a1a2", 0, 0, 0},     // quiet
        {"4k3/8/2N5/8/8/8/8/4K3", "-", "-", "c6b4", 0, 0, 0},    // nothing behind the knight
        {"4k3/8/2N5/8/B7/8/8/4K3", "-", "-", "a4b5", 0, 0, 0},   // the bishop stays blocked
        // En passant opens the rank towards the king: only the complete test sees it.
        {"8/8/8/k2pP2R/8/8/8/4K3", "-", "d6", "e5d6", 1, 1, 0},
        // Promotions and castling: only the complete test sees them.
        {"8/4P3/3k4/8/8/8/8/4K3", "-", "-", "e7e8n", 1, 1, 0},
        {"k7/4P3/8/8/8/8/8/4K3", "-", "-", "e7e8q", 1, 1, 0},
        {"5k2/8/8/8/8/8/8/4K2R", "K", "-", "e1g1", 1, 1, 0},
        {"8/8/8/8/8/8/8/R3K2k", "Q", "-", "e1c1", 1, 1, 0},  // through the square the king left
        {"8/8/8/8/8/8/8/R3K1nk", "Q", "-", "e1c1", 0, 0, 0},
        {"3k4/8/8/8/8/8/8/R3K3", "Q", "-", "e1c1", 1, 1, 0},
        // Misses of both: a rook moving away from the king along its own file, and a rank opened
        // by en passant when the capturing pawn stood between the king and the captured pawn.
        {"4k3/8/4R3/8/8/8/8/K7", "-", "-", "e6e4", 1, 0, 0},
        {"8/8/8/R2pP2k/8/8/8/4K3", "-", "d6", "e5d6", 1, 0, 0},
    };
    for (const CheckCase& c : cases) {
        const Position position = makePosition(c.placement, WHITE, c.castling, c.enPassant);
        const Move move = parseMove(c.move);
        const std::string label = std::string(c.placement) + " " + c.move;
        ASSERT_EQ(isPseudoLegalMove(&position, move), 1) << label;
        const Position next = applyMove(position, move);
        EXPECT_EQ(isActiveKingSafe(&next), 1 - c.gives) << label;
        EXPECT_EQ(isCheckingMove(move, &position), c.complete) << label;
        EXPECT_EQ(givesDirectOrDiscoveredCheck(&position, move), c.fast) << label;
    }
}

TEST(Attacks, CheckTestsForBlack) {
    // The same geometry seen from the other side: the flipped position and the mirrored move.
    const Position white = makePosition("8/8/8/k2pP2R/8/8/8/4K3", WHITE, "-", "d6");
    Position black = white;
    flipPosition(&black);
    initializePosition(&black);
    const Move move = parseMove("e4d3");
    ASSERT_EQ(black.enPassantSquare, D3);
    EXPECT_EQ(isCheckingMove(move, &black), 1);
    EXPECT_EQ(givesDirectOrDiscoveredCheck(&black, move), 0);
    const Position castle = makePosition("4k2r/8/8/8/8/8/8/5K2", BLACK, "k");
    EXPECT_EQ(isCheckingMove(parseMove("e8g8"), &castle), 1);
    EXPECT_EQ(isCheckingMove(parseMove("e8f8"), &castle), 0);
}

TEST(Attacks, Attackers) {
    const Position start = makePosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", WHITE, "KQkq");
    EXPECT_EQ(getAttackers(&start, F3, WHITE, start.allPieces), squares({"e2", "g2", "g1"}));
    EXPECT_EQ(getAttackers(&start, F3, BLACK, start.allPieces), 0u);
    EXPECT_EQ(getAttackers(&start, F6, BLACK, start.allPieces), squares({"e7", "g7", "g8"}));
    EXPECT_EQ(getAttackers(&start, D2, WHITE, start.allPieces), squares({"b1", "c1", "d1", "e1"}));

    // Every kind of piece at once; the black rook, pawn and bishop do not count for white.
    const Position mixed = makePosition("k7/8/8/3r1K2/Q3p3/3P4/5N2/4R2B");
    EXPECT_EQ(getAttackers(&mixed, E4, WHITE, mixed.allPieces), squares({"a4", "d3", "f2", "e1", "f5", "h1"}));
    EXPECT_EQ(getAttackers(&mixed, E4, BLACK, mixed.allPieces), 0u);
    EXPECT_EQ(getAttackers(&mixed, D3, BLACK, mixed.allPieces), squares({"e4", "d5"}));

    // The pieces come from the position, the blocking from the occupancy.
    const Position rooks = makePosition("k7/8/8/8/8/8/R7/R6K");
    EXPECT_EQ(getAttackers(&rooks, A8, WHITE, rooks.allPieces), squares({"a2"}));
    EXPECT_EQ(getAttackers(&rooks, A8, WHITE, rooks.allPieces & ~squares({"a2"})), squares({"a2", "a1"}));
    EXPECT_EQ(getAttackers(&rooks, A8, WHITE, rooks.allPieces & ~squares({"a2", "a1"})), squares({"a2", "a1"}));
    EXPECT_EQ(getAttackers(&rooks, A8, WHITE, rooks.allPieces | squares({"a5"})), 0u);
}

TEST(Attacks, KingSafety) {
    const struct {
        const char* placement;
        Color toMove;
        int active, passive;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4R1K1", WHITE, 1, 0},  // the side not to move is in check
        {"4k3/8/8/8/8/8/8/4R1K1", BLACK, 0, 1},
        {"4k3/8/8/8/8/8/4p3/3K4", WHITE, 0, 1},  // a black pawn attacks downwards
        {"4k3/8/8/8/8/8/3p4/3K4", WHITE, 1, 1},
        {"4k3/3P4/8/8/8/8/8/4K3", BLACK, 0, 1},  // a white pawn attacks upwards
        {"4k3/4N3/8/8/8/8/8/4K3", BLACK, 1, 1},
        {"4k3/8/8/8/8/6q1/5N2/4K3", WHITE, 1, 1},  // the knight blocks the queen
        {"4k3/8/8/8/8/6q1/8/4K3", WHITE, 0, 1},
        {"8/8/8/8/8/8/8/b3K2k", WHITE, 1, 1},
        {"8/8/8/8/8/8/8/B3K2k", BLACK, 1, 1},
        {"7k/8/8/8/8/8/8/B3K3", BLACK, 0, 1},
    };
    for (const auto& c : cases) {
        const Position position = makePosition(c.placement, c.toMove);
        EXPECT_EQ(isActiveKingSafe(&position), c.active) << c.placement << " " << c.toMove;
        EXPECT_EQ(isPassiveKingSafe(&position), c.passive) << c.placement << " " << c.toMove;
    }
}

TEST(Attacks, PiecesReachingSquare) {
    const Position start = makePosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", WHITE, "KQkq");
    EXPECT_EQ(getPiecesReachingSquare(&start, E4, WHITE), squares({"e2"}));
    EXPECT_EQ(getPiecesReachingSquare(&start, E3, WHITE), squares({"e2"}));
    EXPECT_EQ(getPiecesReachingSquare(&start, F3, WHITE), squares({"f2", "g1"}));  // no pawn captures
    EXPECT_EQ(getPiecesReachingSquare(&start, E5, BLACK), squares({"e7"}));
    EXPECT_EQ(getPiecesReachingSquare(&start, F6, BLACK), squares({"f7", "g8"}));
    EXPECT_EQ(getPiecesReachingSquare(&start, E4, BLACK), 0u);

    // A blocked double step; the blocker itself is no pawn.
    const Position blocked = makePosition("4k3/4p3/4n3/8/8/4N3/4P3/4K3");
    EXPECT_EQ(getPiecesReachingSquare(&blocked, E4, WHITE), 0u);
    EXPECT_EQ(getPiecesReachingSquare(&blocked, D5, WHITE), squares({"e3"}));
    EXPECT_EQ(getPiecesReachingSquare(&blocked, E5, BLACK), 0u);

    // Back-rank squares: kings and sliders only, never a pawn from off the board.
    const Position rank = makePosition("r3k3/8/8/8/8/8/8/R3K3");
    EXPECT_EQ(getPiecesReachingSquare(&rank, B1, WHITE), squares({"a1"}));
    EXPECT_EQ(getPiecesReachingSquare(&rank, D1, WHITE), squares({"a1", "e1"}));
    EXPECT_EQ(getPiecesReachingSquare(&rank, D8, BLACK), squares({"a8", "e8"}));
    EXPECT_EQ(getPiecesReachingSquare(&rank, H8, BLACK), 0u);
    EXPECT_EQ(getPiecesReachingSquare(&rank, A2, BLACK), squares({"a8"}));

    // Sliders on both kinds of line; a pinned piece still counts.
    const Position sliders = makePosition("4r1k1/8/8/8/8/8/4N3/Q3K2B");
    EXPECT_EQ(getPiecesReachingSquare(&sliders, E4, WHITE), squares({"h1"}));
    EXPECT_EQ(getPiecesReachingSquare(&sliders, D4, WHITE), squares({"e2", "a1"}));
    EXPECT_EQ(getPiecesReachingSquare(&sliders, B2, WHITE), squares({"a1"}));
    EXPECT_EQ(getPiecesReachingSquare(&sliders, E5, BLACK), squares({"e8"}));
}

// Pseudo-legal moves by brute force over every from, to and promotion; legal ones keep the
// mover's king safe, and castling also needs the king's start and crossing square unattacked.
template <typename Visit>
void forEachLegalMove(const Position& position, Visit visit) {
    const Color color = position.activeColor;
    for (Square from = 0; from < 64; ++from) {
        for (Square to = 0; to < 64; ++to) {
            for (const int promotion : {0, QUEEN, ROOK, BISHOP, KNIGHT}) {
                const Move move = getPackedMove(from, to, promotion);
                if (isPseudoLegalMove(&position, move) == 0) continue;
                if (pieceType(position.board[from]) == KING && std::abs(to - from) == 2) {
                    const Color opponent = getOpponent(color);
                    if (getAttackers(&position, from, opponent, position.allPieces) != 0 ||
                        getAttackers(&position, (from + to) / 2, opponent, position.allPieces) != 0) {
                        continue;
                    }
                }
                const Position next = applyMove(position, move);
                if (isPassiveKingSafe(&next) != 0) visit(move, next);
            }
        }
    }
}

std::uint64_t perft(const Position& position, int depth) {
    std::uint64_t nodes = 0;
    forEachLegalMove(position, [&](Move, const Position& next) { nodes += depth == 1 ? 1 : perft(next, depth - 1); });
    return nodes;
}

// Whole-game positions; each also serves with the colours exchanged.
const struct {
    const char* placement;
    Color toMove;
    const char* castling;
    const char* enPassant;
    int depth;
    std::uint64_t nodes;
} gamePositions[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", WHITE, "KQkq", "-", 3, 8902},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R", WHITE, "KQkq", "-", 2, 2039},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8", WHITE, "-", "-", 3, 2812},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1", WHITE, "kq", "-", 3, 9467},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R", WHITE, "KQ", "-", 2, 1486},
    {"8/8/8/k2pP2R/8/8/8/4K3", WHITE, "-", "d6", 3, 0},
    {"8/8/8/R2pP2k/8/8/8/4K3", WHITE, "-", "d6", 3, 0},
    {"2r1k2r/1P1n1pp1/4p3/2pP4/1Q3N2/2B5/5PPP/R3K2R", WHITE, "KQk", "c6", 2, 0},
};

// Move counts from a public perft reference: pseudo-legality must accept every move and no other.
TEST(Attacks, PseudoLegalMovesCountLikePerft) {
    for (const auto& game : gamePositions) {
        if (game.nodes == 0) continue;
        const Position position = makePosition(game.placement, game.toMove, game.castling, game.enPassant);
        EXPECT_EQ(perft(position, game.depth), game.nodes) << game.placement;
        Position flipped = position;
        flipPosition(&flipped);
        initializePosition(&flipped);
        EXPECT_EQ(perft(flipped, game.depth), game.nodes) << game.placement << " flipped";
    }
}

// Over every legal move of the game positions and of the positions one move later:
// a reported check is a real one, the fast test never reports what the complete one does not,
// and each check either test misses is one of its documented misses. The exchange value
// restores the position and never exceeds what the first capture wins.
TEST(Attacks, CheckAndExchangePropertiesOverGames) {
    int checks = 0;
    const auto examine = [&](const Position& position) {
        forEachLegalMove(position, [&](Move move, const Position& next) {
            const Square from = getFromSquare(move), to = getToSquare(move);
            const Piece piece = position.board[from];
            const Square king = position.kingSquare[getOpponent(position.activeColor)];
            const bool real = isActiveKingSafe(&next) == 0;
            const int complete = isCheckingMove(move, &position), fast = givesDirectOrDiscoveredCheck(&position, move);
            const std::string label = std::string("move ") + std::to_string(from) + "-" + std::to_string(to);
            checks += real ? 1 : 0;
            if (complete != 0) {
                EXPECT_TRUE(real) << label;
            }
            if (fast != 0) {
                EXPECT_EQ(complete, 1) << label;
            }
            const bool alongOwnLine = (piece & 2) != 0 && containsSquare(squaresBehind[from][king], to);
            const bool enPassant = pieceType(piece) == PAWN && to == position.enPassantSquare;
            if (real && complete == 0) {
                EXPECT_TRUE(alongOwnLine || enPassant) << label;
            }
            if (real && fast == 0) {
                const bool castling = pieceType(piece) == KING && std::abs(to - from) == 2;
                EXPECT_TRUE(alongOwnLine || enPassant || castling || getPromotionPiece(move) != 0) << label;
            }

            Position copy = position;
            const int gain = pieceValue[position.board[to]] + (enPassant ? P : 0) +
                             (getPromotionPiece(move) != 0 ? pieceValue[getPromotionPiece(move)] - P : 0);
            EXPECT_LE(getStaticExchangeValue(&copy, move), gain) << label;
            expectSamePosition(copy, position, label);
        });
    };
    for (const auto& game : gamePositions) {
        Position position = makePosition(game.placement, game.toMove, game.castling, game.enPassant);
        for (int side = 0; side < 2; ++side) {
            examine(position);
            forEachLegalMove(position, [&](Move, const Position& next) { examine(next); });
            flipPosition(&position);
            initializePosition(&position);
        }
    }
    EXPECT_GT(checks, 0);
}

}  // namespace
