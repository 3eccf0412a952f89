/*
 * Checks that making a move updates a position step by step to exactly what a full recomputation
 * gives, and that unmaking it brings back the earlier position. Most tests copy the position, make
 * a move, compare it with a freshly derived copy, unmake and compare with the first copy. Fixed
 * cases cover en passant, castling, promotion and the null move; random games then cover their
 * combinations and hold the full and the light make against each other.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "board/encoding.h"
#include "board/fen.h"
#include "board/search_state.h"
#include "tests/board/reference_moves.h"
#include "tests/support.h"

namespace {

// Goes through the reference list, so a move that is not legal in the state is reported as a test
// failure and NO_MOVE comes back. The promotion code must match too, since whole packed moves are
// compared.
Move findMove(BoardState* state, int from, int to, int promotion = 0) {
    for (Move move : getReferenceLegalMoves(state)) {
        if (move == getPackedMove(from, to, promotion)) return move;
    }
    ADD_FAILURE() << "move not legal: " << from << "-" << to;
    return NO_MOVE;
}

// Works on a copy and derives its dependent fields again, so a field that a make forgot to update
// shows up as a difference from the original.
Position recomputed(const Position& position) {
    Position fresh = position;
    initializePosition(&fresh);
    return fresh;
}

TEST(SearchState, DoubleStepSetsEnPassantSquareAndKey) {
    BoardState* state = makeTestState(startPositionFen);
    const Position before = state->position;
    EXPECT_EQ(makeMove(state, getPackedMove(E2, E4, 0)), 0);
    const Position& after = state->position;
    EXPECT_EQ(after.enPassantSquare, E3);
    // A change of turn complements the whole key. Piece keys sit at piece * 64 + square, while an
    // en passant square indexes the table directly: e3 is entry 20.
    EXPECT_EQ(after.hashValue, ~before.hashValue ^ zobristKeys[WHITE_PAWN * 64 + E2] ^
                                   zobristKeys[WHITE_PAWN * 64 + E4] ^ zobristKeys[E3]);
    EXPECT_EQ(after.halfMoveClock, 0);
    // The history slot of a ply holds the key from before the move, so the first move from the
    // root stores the starting key.
    EXPECT_EQ(state->hashHistory[HASH_HISTORY_ROOT], before.hashValue);
    EXPECT_EQ(state->ply, 1);
    EXPECT_EQ(describePositionDifference(after, recomputed(after)), "");
    unmakeMove(state);
    EXPECT_EQ(describePositionDifference(state->position, before), "");
    EXPECT_EQ(state->ply, 0);
    // No pawn anywhere near: the square and its key are set all the same.
    BoardState* lonely = makeTestState("4k3/8/8/8/8/8/P7/4K3 w - - 0 1");
    makeMove(lonely, getPackedMove(A2, A4, 0));
    EXPECT_EQ(lonely->position.enPassantSquare, A3);
    EXPECT_EQ(describePositionDifference(lonely->position, recomputed(lonely->position)), "");
}

TEST(SearchState, CastlingResults) {
    // Rights are four bits that start at 15: h1 is 1, a1 is 2, h8 is 4 and a8 is 8. A white king
    // move clears 1 and 2 and leaves 12, a black one leaves 3, and a1 takes a8 clears 2 and 8 and
    // leaves 5.
    const struct {
        const char* fen;
        int from, to, result, rights;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1", E1, G1, 0, 12},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1", E1, C1, 0, 12},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 5 1", E8, G8, 0, 3},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 5 1", E8, C8, 0, 3},
        {"r3k2r/8/8/8/8/8/6b1/R3K2R w KQkq - 5 1", E1, G1, 1, 12},  // f1 attacked by the g2 bishop
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1", E1, F1, 0, 12},    // a plain king step
        {"r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq - 5 1", E1, G1, 1, 12},  // king in check
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1", H1, H5, 0, 14},    // rook leaves h1: bit 1 only
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1", A1, A8, 0, 5},     // leaving a1 and capturing on a8
    };
    for (const auto& c : cases) {
        BoardState* state = makeTestState(c.fen);
        const Position before = state->position;
        const Move move = getPackedMove(c.from, c.to, 0);
        // A result of 1 reports a king that castled out of or through an attack, yet the move has
        // still been carried out. The checks below and the unmake therefore apply to such rows as
        // well.
        EXPECT_EQ(makeMove(state, move), c.result) << c.fen;
        EXPECT_EQ(state->position.castlingRights, c.rights) << c.fen;
        EXPECT_EQ(describePositionDifference(state->position, recomputed(state->position)), "") << c.fen;
        // Only the castling rows have a distance of 2; e1 to f1 has 1 and the rook moves have
        // more. Castling sets the clock back from the 5 in the FEN to 0.
        if (distance[c.from][c.to] == 2) {
            EXPECT_EQ(state->position.halfMoveClock, 0);
            // The rook lands midway between the king's two squares: e1 is 4 and g1 is 6, which
            // gives 5, f1; with c1, which is 2, it gives 3, d1.
            const int rookTo = (c.from + c.to) / 2;
            EXPECT_EQ(pieceType(state->position.board[rookTo]), ROOK);
            // The exclusive or of the two keys leaves just what changed: the complement for the
            // turn, the old and new rights, and the from and to squares of king and rook. The
            // rights index the table directly with 0 to 15, below the en passant squares, which
            // start at 16.
            EXPECT_EQ(state->position.hashValue ^ before.hashValue,
                      ~0ULL ^ zobristKeys[before.castlingRights] ^ zobristKeys[c.rights] ^
                          zobristKeys[before.board[c.from] * 64 + c.from] ^
                          zobristKeys[before.board[c.from] * 64 + c.to] ^
                          zobristKeys[before.board[rookFromForKingTo[c.to]] * 64 + rookFromForKingTo[c.to]] ^
                          zobristKeys[before.board[rookFromForKingTo[c.to]] * 64 + rookTo]);
        }
        unmakeMove(state);
        EXPECT_EQ(describePositionDifference(state->position, before), "") << c.fen;
    }
}

TEST(SearchState, EnPassantAndPromotionCapture) {
    BoardState* state = makeTestState("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1");
    makeMove(state, findMove(state, D7, D5));
    const Position before = state->position;
    makeMove(state, findMove(state, E5, D6));
    // The second move is made at ply 1, so its record is number 1.
    const PlyRecord& record = state->plyRecords[1];
    EXPECT_EQ(state->position.board[D5], NO_PIECE);
    EXPECT_EQ(state->position.board[D6], WHITE_PAWN);
    // The captured pawn did not stand on the target square, so the record names no captured piece
    // there; restoreSquare tells where a pawn has to be put back, here d5.
    EXPECT_EQ(record.capturedPiece, NO_PIECE);
    EXPECT_EQ(record.restoreSquare, D5);
    EXPECT_EQ(describePositionDifference(state->position, recomputed(state->position)), "");
    unmakeMove(state);
    EXPECT_EQ(describePositionDifference(state->position, before), "");

    BoardState* promotion = makeTestState("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    const Position start = promotion->position;
    makeMove(promotion, findMove(promotion, B7, A8, WHITE_QUEEN));
    const Position& after = promotion->position;
    EXPECT_EQ(after.board[A8], WHITE_QUEEN);
    EXPECT_EQ(getPieceCount(&after, BLACK_ROOK), 0);
    EXPECT_EQ(getPieceCount(&after, WHITE_QUEEN), 1);
    EXPECT_EQ(after.numberOfPawns[WHITE], 0);
    // Only the two kings and the new queen remain, so the captured rook's share must be gone from
    // the sum and the queen's added.
    EXPECT_EQ(after.phaseWeightSum, 4);
    EXPECT_EQ(describePositionDifference(after, recomputed(after)), "");
    unmakeMove(promotion);
    EXPECT_EQ(describePositionDifference(promotion->position, start), "");
}

TEST(SearchState, NullMoveChangesOnlyTheTurn) {
    BoardState* state = makeTestState("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    const Position before = state->position;
    // Without an en passant square at the start, the null move would have nothing to clear and the
    // key check below would lose its point.
    ASSERT_EQ(before.enPassantSquare, D6);
    EXPECT_EQ(makeMove(state, NULL_MOVE), 0);
    // The expected position is written by hand from the old one, so the comparison also proves
    // that the move number, the half-move clock and all piece fields stay as they were.
    Position expected = before;
    expected.activeColor = BLACK;
    expected.enPassantSquare = NO_SQUARE;
    expected.hashValue = ~before.hashValue ^ zobristKeys[D6];
    EXPECT_EQ(describePositionDifference(state->position, expected), "");
    EXPECT_EQ(state->ply, 1);
    EXPECT_EQ(state->hashHistory[HASH_HISTORY_ROOT], before.hashValue);
    unmakeMove(state);
    EXPECT_EQ(describePositionDifference(state->position, before), "");
}

TEST(SearchState, MakeMoveFromSquaresAndInitialisation) {
    BoardState* state = makeTestState(startPositionFen);
    EXPECT_EQ(state->plyRecords[63].killerMove[3], NO_MOVE);
    EXPECT_EQ(makeMoveFromSquares(G1, F3, 0, state), 0);
    EXPECT_EQ(state->position.board[F3], WHITE_KNIGHT);
    EXPECT_EQ(state->position.halfMoveClock, 1);
    unmakeMove(state);
    // A position handed to setStartPosition is prepared in this order: cleared, filled from the
    // FEN, then given its derived fields. The state has been used before, so its ply and start
    // position have to be replaced.
    Position other;
    clearPosition(&other);
    ASSERT_EQ(readFen("4k3/8/8/8/8/8/8/4K3 b - - 0 7", &other), 0);
    initializePosition(&other);
    setStartPosition(state, &other);
    EXPECT_EQ(state->ply, 0);
    EXPECT_EQ(state->startPosition.moveNumber, 7);
    EXPECT_EQ(state->position.activeColor, BLACK);
}

// Random legal play from positions rich in castling, en passant, promotions and checks:
// every make leaves fields equal to a recomputation, the light make equals the full make,
// and every unmake restores the position field by field.
TEST(SearchState, MakeUnmakeProperty) {
    const char* fens[] = {
        startPositionFen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    };
    // A fixed seed makes each run play the same games, so a failure can be repeated.
    std::mt19937 random(1234);
    int checkedMoves = 0;
    for (const char* fen : fens) {
        for (int game = 0; game < 6; ++game) {
            BoardState* state = makeTestState(fen);
            for (int step = 0; step < 60; ++step) {
                const std::vector<Move> moves = getReferenceLegalMoves(state);
                if (moves.empty() || state->ply >= 60) break;
                const Position before = state->position;
                for (Move move : moves) {
                    // The light make runs on a full copy, so both start from the same state.
                    // storePlyState comes first because unmakeMove(&light) needs the saved data,
                    // which makeMove takes care of by itself.
                    BoardState light = *state;
                    storePlyState(&light);
                    const int fullResult = makeMove(state, move);
                    const int lightResult = makeMoveFast(&light, move);
                    ASSERT_EQ(fullResult, lightResult);
                    ASSERT_EQ(describePositionDifference(state->position, recomputed(state->position)), "")
                        << fen << " move " << move;
                    ASSERT_EQ(describePositionDifference(state->position, light.position), "") << fen;
                    // Both plies have already advanced by one, so the key stored by this move lies
                    // one slot back.
                    ASSERT_EQ(state->hashHistory[HASH_HISTORY_ROOT + state->ply - 1],
                              light.hashHistory[HASH_HISTORY_ROOT + light.ply - 1]);
                    unmakeMove(&light);
                    unmakeMove(state);
                    ASSERT_EQ(describePositionDifference(state->position, before), "") << fen << " move " << move;
                    ASSERT_EQ(describePositionDifference(light.position, before), "") << fen << " light " << move;
                    ++checkedMoves;
                }
                // The game goes on with one random move that stays made; the tries above have left
                // the state as it was.
                makeMove(state, moves[random() % moves.size()]);
            }
        }
    }
    // Guards against a test that passes because the games ended early or the move lists were
    // empty.
    EXPECT_GT(checkedMoves, 5000);
}

}  // namespace
