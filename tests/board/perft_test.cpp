/*
 * Counts the leaves of move trees and compares them with known totals, then plays random games
 * against an independent move lister. Each tree is walked twice, once through getLegalMoves and
 * makeMove and once through the staged picker with makeMoveFast, so an error in either path shows
 * up as a wrong total. Both walks change one shared board and must undo every move before they try
 * the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/movegen.h"
#include "tests/board/reference_moves.h"
#include "tests/support.h"

namespace {

// The tree walk through the legality API: getLegalMoves with the full make.
std::uint64_t perftLegal(BoardState* state, int depth) {
    MoveList moves;
    getLegalMoves(state, &moves);
    // The last level is counted without being played. Depth must start at 1 or more, since only
    // depth 1 ends the recursion in a position that has moves.
    if (depth == 1) return static_cast<std::uint64_t>(moves.numberOfMoves);
    std::uint64_t nodes = 0;
    for (int i = 0; i < moves.numberOfMoves; ++i) {
        makeMove(state, moves.moves[i]);
        nodes += perftLegal(state, depth - 1);
        unmakeMove(state);
    }
    return nodes;
}

// The tree walk as the search does it: the staged picker (evasions in check), the light
// make after storePlyState, and moves that leave the king attacked skipped after the make.
std::uint64_t perftPicker(BoardState* state, int depth) {
    Position* position = &state->position;
    const int inCheck = isActiveKingSafe(position) ? 0 : 1;
    MoveList list;
    // The killers are read from the record of the current ply, so the list is set up anew at every
    // level.
    initializeStandardMoveList(&list, position, &state->plyRecords[state->ply], state->historyValue, NO_MOVE, inCheck);
    storePlyState(state);
    std::uint64_t nodes = 0;
    for (Move move = getNextMove(&list); move != NO_MOVE; move = getNextMove(&list)) {
        const int crossesAttack = makeMoveFast(state, move);
        // A move counts only if makeMoveFast reports 0 and the side that has just moved, now the
        // passive one, has a safe king. The king test sees only the final position, so the return
        // value is needed too.
        if (crossesAttack == 0 && isPassiveKingSafe(&state->position))
            nodes += depth == 1 ? 1 : perftPicker(state, depth - 1);
        // Rejected moves have been made as well and must be undone before getNextMove goes on with
        // the same board.
        unmakeMove(state);
    }
    return nodes;
}

// One tree to count. The name becomes part of the test's name, so it must be unique and made of
// letters and digits.
struct PerftCase {
    const char* name;
    const char* fen;
    int depth;
    std::uint64_t nodes;
};

#ifdef QUILLMARE_SANITIZED
// Perft asks only whether this is above zero; if so, cases deeper than 3 are skipped.
constexpr int depthCut = 2;
#else
constexpr int depthCut = 0;
#endif

// Published reference counts.
const PerftCase perftCases[] = {
    {"StartDepth5", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5, 4865609},
    {"StartDepth3", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3, 8902},
    {"KiwipeteDepth4", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, 4085603},
    {"KiwipeteDepth2", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 2039},
    {"EnPassantPinsDepth5", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, 674624},
    {"EnPassantPinsDepth3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 3, 2812},
    {"PromotionsDepth4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333},
    {"PromotionsMirroredDepth4", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 4, 422333},
    {"CastlingPromotionDepth4", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, 2103487},
    {"MiddlegameDepth4", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 4, 3894594},
};

class Perft : public testing::TestWithParam<PerftCase> {};

// Two of the cases are the same position with colours swapped and must give the same total, which
// exposes rules that treat White and Black differently.
TEST_P(Perft, BothWalksMatchTheReferenceCounts) {
    const PerftCase& c = GetParam();
    if (depthCut > 0 && c.depth > 3) GTEST_SKIP() << "deep walk left to the optimised builds";
    BoardState* state = makeTestState(c.fen);
    std::vector<std::uint16_t> history(HISTORY_SIZE, 0);
    // The board holds a bare pointer into this vector, so the vector must outlive the walks that
    // use it.
    state->historyValue = history.data();
    EXPECT_EQ(perftLegal(state, c.depth), c.nodes);
    EXPECT_EQ(perftPicker(state, c.depth), c.nodes);
    state->historyValue = nullptr;  // a record without a history table works the same
    if (c.depth <= 3) {
        EXPECT_EQ(perftPicker(state, c.depth), c.nodes);
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, Perft, testing::ValuesIn(perftCases),
                         [](const testing::TestParamInfo<PerftCase>& param) { return std::string(param.param.name); });

// Drops the value bits and sorts, so order does not matter but a missing, extra or doubled move
// does.
std::vector<int> sortedLowBits(const std::vector<Move>& moves) {
    std::vector<int> bits;
    for (Move move : moves) bits.push_back(move & 0xffff);
    std::sort(bits.begin(), bits.end());
    return bits;
}

// Positions nobody listed: random games from several openings, where the engine's legal
// moves must equal the plain reference lister's at every step.
TEST(MoveGeneration, AgreesWithTheReferenceOnRandomGames) {
    const char* starts[] = {
        startPositionFen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1",
    };
    // The fixed seed repeats the same games in every run, as long as getLegalMoves keeps its move
    // order, because the random number picks by index.
    std::mt19937 random(99);
    int positions = 0;
    for (const char* fen : starts) {
        for (int game = 0; game < 40; ++game) {
            BoardState* state = makeTestState(fen);
            for (int ply = 0; ply < 60; ++ply) {
                MoveList legal;
                getLegalMoves(state, &legal);
                const std::vector<Move> engine(legal.moves, legal.moves + legal.numberOfMoves);
                const std::vector<Move> reference = getReferenceLegalMoves(state);
                char fenText[FEN_BUFFER_SIZE];
                getFen(&state->position, fenText);
                ASSERT_EQ(sortedLowBits(engine), sortedLowBits(reference)) << fenText;
                ++positions;
                // Mate or stalemate ends the game, but only after the empty list has been compared
                // too.
                if (engine.empty()) break;
                makeMove(state, engine[random() % engine.size()]);
                if (state->ply >= 60) break;
            }
        }
    }
    // Six openings with 40 games of up to 60 plies allow 14400 positions at most; the lower bound
    // catches games that break off too early.
    EXPECT_GT(positions, 5000);
}

}  // namespace
