/*
 * Builds positions for tests, either straight from a FEN or by playing random legal moves from a
 * list of FENs. In both cases derived fields are filled in before a position is used. Random play
 * draws from one seeded generator across all games, so the order of the FENs affects which moves
 * are played.
 */
#include "tests/evaluation/evaluation_positions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "board/fen.h"
#include "board/movegen.h"
#include "board/search_state.h"

Position getPositionOfFen(const char* fen) {
    Position position;
    clearPosition(&position);
    EXPECT_EQ(readFen(fen, &position), 0) << fen;
    initializePosition(&position);
    return position;
}

const std::vector<const char*> randomPlayStartFens = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r2q1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R b KQ - 0 9",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/5pk1/6p1/8/3P4/6P1/5PK1/8 w - - 0 1",
    "4k3/8/8/3pp3/8/8/3PP3/4K3 w - - 0 1",
    "8/8/4k3/8/2P5/8/4K3/8 b - - 0 1",
    "4k3/4p3/8/8/8/8/3P4/4K3 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/8/3k4/8/8/3K4/3B4/3N4 w - - 0 1",
    "4k3/8/8/8/8/8/8/R3K3 w - - 0 1",
    "2r3k1/1q3ppp/8/8/8/8/1Q3PPP/2R3K1 b - - 0 1",
    "8/1b3k2/8/4p3/4P3/8/2B2K2/8 w - - 0 1",
};

// The count is checked only between rounds through all FENs, so the result can hold more than
// count positions. It needs at least one FEN and a maxPlies of 1 or more, since only added
// positions bring the loop to its end.
std::vector<Position> getRandomPlayPositions(const std::vector<const char*>& fens, int count, int maxPlies,
                                             std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<Position> positions;
    // Shared by all calls, so it is zeroed before each game and must not be used from two threads
    // at once.
    static BoardState state;
    MoveList list;
    while (static_cast<int>(positions.size()) < count) {
        for (const char* fen : fens) {
            std::memset(&state, 0, sizeof state);
            clearPosition(&state.position);
            EXPECT_EQ(setStartPositionFromFen(&state, fen), 0) << fen;
            for (int ply = 0; ply < maxPlies && state.ply < MAX_PLY_RECORDS - 2; ++ply) {
                // Stored before the move list is asked for, so final positions without a legal
                // move are included.
                positions.push_back(state.position);
                getLegalMoves(&state, &list);
                if (list.numberOfMoves == 0) break;
                // The packed move is the low 16 bits of a list entry; the mask drops whatever lies
                // above them.
                makeMove(&state, list.moves[random() % static_cast<unsigned>(list.numberOfMoves)] & 0xffff);
            }
        }
    }
    return positions;
}

// The copy is flipped first and its derived fields are computed afterwards, because they depend on
// where the pieces stand.
Position getFlippedPosition(const Position& position) {
    Position flipped = position;
    flipPosition(&flipped);
    initializePosition(&flipped);
    return flipped;
}
