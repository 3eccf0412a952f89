/*
 * Feeds FEN texts to the reader and checks the resulting position, the return value and what
 * happens to the caller's data on failure. Valid texts go through reading, initialisation and
 * writing, and must come back unchanged. Further tables cover lenient castling and clock fields
 * and a long list of texts that must be refused without touching the position. The last tests load
 * a whole board state from a text and check the letter tables.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/fen.h"
#include "tests/board/reference_moves.h"
#include "tests/support.h"

namespace {

// Reading only stores what the text says; initializePosition has to run before the position is
// written back. Any nonzero result becomes "refused", which includes a text that merely lacks its
// clocks.
std::string roundTrip(const char* fen) {
    Position position;
    clearPosition(&position);
    if (readFen(fen, &position) != 0) return "refused";
    initializePosition(&position);
    char buffer[FEN_BUFFER_SIZE];
    getFen(&position, buffer);
    return buffer;
}

TEST(Fen, RoundTrips) {
    const char* texts[] = {
        startPositionFen,
        "rn3rk1/pbppq1pp/1p2pb2/4N2Q/3PN3/3B4/PPP2PPP/R3K2R w KQ - 4 11",
        "8/8/1R5p/q5pk/PR3pP1/7P/8/7K b - g3 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "4k3/8/8/8/8/8/8/4K3 b - - 1000000 99999",
    };
    for (const char* text : texts) EXPECT_EQ(roundTrip(text), text);
    Position position;
    clearPosition(&position);
    ASSERT_EQ(readFen("rn3rk1/pbppq1pp/1p2pb2/4N2Q/3PN3/3B4/PPP2PPP/R3K2R w KQ - 4 11", &position), 0);
    EXPECT_EQ(position.castlingRights, 3);
    EXPECT_EQ(position.halfMoveClock, 4);
    EXPECT_EQ(position.moveNumber, 11);
    // The same position is reused without clearing, so the new text has to replace the old
    // contents.
    ASSERT_EQ(readFen("8/8/1R5p/q5pk/PR3pP1/7P/8/7K b - g3 0 1", &position), 0);
    EXPECT_EQ(position.enPassantSquare, G3);
    initializePosition(&position);
    // The square survives initialisation because the black pawn on F4 can capture on G3.
    EXPECT_EQ(position.enPassantSquare, G3);
    // Reading accepts the e3 square although there are no pawns at all; initialisation then drops
    // it, since no capture is possible there.
    ASSERT_EQ(readFen("4k3/8/8/8/8/8/8/4K3 w - e3 0 1", &position), 0);
    initializePosition(&position);
    EXPECT_EQ(position.enPassantSquare, NO_SQUARE);
}

TEST(Fen, CastlingField) {
    const struct {
        const char* fen;
        int rights;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQ- - 0 1", 0},   {"r3k2r/8/8/8/8/8/8/R3K2R wKQkq - 0 1", 15},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KK - 0 1", 1},    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkqq - 0 1", 15},
        {"r3k2r/8/8/8/8/8/8/R3K2R w qkQK - 0 1", 15}, {"r3k2r/8/8/8/8/8/8/R3K2R w -K - 0 1", 1},
    };
    // The field is read letter by letter: order and repetition do not matter, and the space before
    // it may be missing. A dash clears what was read so far, so "KQ-" leaves 0 while "-K" leaves
    // 1.
    for (const auto& c : cases) {
        Position position;
        clearPosition(&position);
        ASSERT_EQ(readFen(c.fen, &position), 0) << c.fen;
        EXPECT_EQ(position.castlingRights, c.rights) << c.fen;
    }
}

// Missing counters are those of a fresh position; huge ones are clamped, so that the moves and
// plies added to them later cannot overflow.
TEST(Fen, ClockFields) {
    // The result is 0 only if the half move clock is followed by a space. Hence "7" at the very
    // end gives -1 although the 7 is stored, while "7 " succeeds with move number 1. A sign is not
    // accepted as part of a number, and a given move number of 0 is kept.
    const struct {
        const char* fen;
        int result, halfMoveClock, moveNumber;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 b - - 7 12", 0, 7, 12},
        {"4k3/8/8/8/8/8/8/4K3 b - - 7", -1, 7, 1},
        {"4k3/8/8/8/8/8/8/4K3 w - - 7 ", 0, 7, 1},
        {"4k3/8/8/8/8/8/8/4K3 b - -", -1, 0, 1},
        {"4k3/8/8/8/8/8/8/4K3 b - - ", -1, 0, 1},
        {"4k3/8/8/8/8/8/8/4K3 b - - +3 1", -1, 0, 1},
        {"4k3/8/8/8/8/8/8/4K3 b - - 0 0", 0, 0, 0},
        {"4k3/8/8/8/8/8/8/4K3 b - - 2147483647 2147483647", 0, FEN_COUNTER_LIMIT, FEN_COUNTER_LIMIT},
        {"4k3/8/8/8/8/8/8/4K3 b - - 99999999999999999999 99999999999999999999", 0, FEN_COUNTER_LIMIT,
         FEN_COUNTER_LIMIT},
        {"4k3/8/8/8/8/8/8/4K3 b - - 1000000 1000001", 0, FEN_COUNTER_LIMIT, FEN_COUNTER_LIMIT},
    };
    for (const auto& c : cases) {
        Position position;
        clearPosition(&position);
        // Values that no case expects, so a missing counter must be actively set to 0 or 1 rather
        // than left over from before.
        position.halfMoveClock = 9;
        position.moveNumber = 42;
        EXPECT_EQ(readFen(c.fen, &position), c.result) << c.fen;
        // The board part shared by these texts is 19 characters long and a space follows, so index
        // 20 is the side to move.
        EXPECT_EQ(position.activeColor, c.fen[20] == 'w' ? WHITE : BLACK) << c.fen;
        // The board is filled in even when the result is -1, which here means incomplete clocks.
        EXPECT_EQ(position.board[E1], WHITE_KING) << c.fen;
        EXPECT_EQ(position.halfMoveClock, c.halfMoveClock) << c.fen;
        EXPECT_EQ(position.moveNumber, c.moveNumber) << c.fen;
    }
}

// Refused texts leave the caller's position exactly as it was.
TEST(Fen, RefusedTextsLeaveThePositionUnharmed) {
    const std::string junk(300, '#');
    // The groups are malformed boards, bad side, castling or en passant fields, ranks that are too
    // short or too long, and well formed texts whose position is not legal. A missing castling
    // field is refused, unlike missing clocks.
    const char* refused[] = {
        "", " rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/0/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQxq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e4 0 1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
        "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        // Every rank has exactly eight squares.
        "rnbqkbnr1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/81/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/44/8/8/8/PPPPPPPP/RNBQKBNR1 w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1",
        "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/7/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/ w KQkq - 0 1",
        "4k3/8/8/8/8/8/8/4K3/ w - - 0 1",
        "8/8/8/8/8/8/8/8 w - - 0 1",                     // no kings
        "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",                // two white kings
        "8/8/8/8/8/8/8/3kK3 w - - 0 1",                  // kings touch
        "4k3/8/8/8/8/8/8/4K2r b - - 0 1",                // the side not to move is in check
        "4k2P/8/8/8/8/8/8/4K3 w - - 0 1",                // pawn on the last rank
        "4k3/8/8/8/8/8/8/p3K3 w - - 0 1",                // pawn on the first rank
        "QQQQQQQQ/QQQQQQQQ/QQk5/8/8/8/8/4K3 b - - 0 1",  // eighteen queens
        "4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1",         // nine pawns
    };
    for (const char* fen : refused) {
        Position position;
        clearPosition(&position);
        // A real position is loaded first, because damage to a cleared one could go unnoticed.
        ASSERT_EQ(readFen(startPositionFen, &position), 0);
        const Position before = position;
        // The value -1 is also what missing clocks give, so only the comparison after it proves
        // that the text was refused.
        EXPECT_EQ(readFen(fen, &position), -1) << fen;
        EXPECT_EQ(describePositionDifference(position, before), "") << fen;
    }
    Position position;
    clearPosition(&position);
    EXPECT_EQ(readFen(junk.c_str(), &position), -1);
    // Where char is signed, these bytes are negative and must not be used directly as an index
    // into a letter table.
    EXPECT_EQ(readFen("\xff\x80/8/8 w - - 0 1", &position), -1);
    // A rank may still be given by several digits.
    EXPECT_EQ(readFen("4k3/8/44/8/8/8/8/4K3 w - - 0 1", &position), 0);
    // The move number is not validated: trailing text after its digits is ignored.
    EXPECT_EQ(readFen("4k3/8/8/8/8/8/8/4K3 w - - 0 12/////", &position), 0);
    EXPECT_EQ(position.moveNumber, 12);
}

TEST(Fen, StartPositionFromFen) {
    // Rights "Kq" mix one side of each colour, so exchanged bits would show up.
    BoardState* state = makeTestState("r3k2r/8/8/8/8/8/8/R3K2R b Kq - 3 20");
    EXPECT_EQ(state->ply, 0);
    EXPECT_EQ(state->position.castlingRights, WHITE_KING_SIDE | BLACK_QUEEN_SIDE);
    // No move has been made yet, so the start position and the current one must have the same
    // hash.
    EXPECT_EQ(state->startPosition.hashValue, state->position.hashValue);
    // Black has a king and two rooks; after the later text only the king is left, which proves
    // that the position was replaced.
    EXPECT_EQ(state->position.numberOfPieces[BLACK], 3);
    const Position before = state->position;
    // An empty board has no kings and is refused, so the state must keep its earlier position.
    EXPECT_EQ(setStartPositionFromFen(state, "8/8/8/8/8/8/8/8 w - - 0 1"), FEN_REFUSED);
    EXPECT_EQ(describePositionDifference(state->position, before), "");
    // Missing clocks: the position is set, the result says the text was incomplete.
    EXPECT_EQ(setStartPositionFromFen(state, "4k3/8/8/8/8/8/8/4K3 b - -"), -1);
    EXPECT_EQ(state->position.numberOfPieces[BLACK], 1);
    EXPECT_EQ(state->position.activeColor, BLACK);
    // The previous text had a clock of 3; without a clock field it must fall back to 0.
    EXPECT_EQ(state->position.halfMoveClock, 0);
}

TEST(Fen, LetterTablesAndSelfTest) {
    // Filled here explicitly, so the lookups below do not depend on an earlier test.
    initializeFenTables();
    EXPECT_EQ(pieceByChar['q'], BLACK_QUEEN);
    EXPECT_EQ(pieceByChar['N'], WHITE_KNIGHT);
    // A character that names no piece maps to NO_PIECE.
    EXPECT_EQ(pieceByChar['x'], NO_PIECE);
    EXPECT_EQ(fenPieceChar[BLACK_BISHOP], 'b');
    EXPECT_EQ(testModuleFen(), 0);
}

}  // namespace
