/*
 * Times three kinds of move test on a shared set of middle-game positions: the static exchange
 * value, the pseudo-legality test and a pair of checking-move tests. A namespace-scope object
 * builds the tables these tests read during static initialization. Each benchmark then collects
 * its samples through makeSamples before the timed loop starts, so reading positions and finding
 * moves stays out of the figures. Results are summed and the sum goes to DoNotOptimize, which
 * keeps the calls from being optimized away.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/position.h"

namespace {

struct Tables {
    Tables() {
        initializeModuleBitboard();
        initializeModulePosition();
    }
};
const Tables tables;

// Board field and side to move, castling rights as the board allows; false when the side
// not to move would stand in check.
bool makePosition(const char* placement, Color toMove, Position* position) {
    // A placement has at most 64 squares and 7 slashes, 71 characters; the fields added here take
    // 13 and the terminator one, so 85 bytes are enough.
    char fen[128];
    std::snprintf(fen, sizeof fen, "%s %c KQkq - 0 1", placement, toMove == WHITE ? 'w' : 'b');
    clearPosition(position);
    if (readFen(fen, position) != 0) return false;
    initializePosition(position);
    return true;
}

// Middle-game positions with many captures, pins and x-rays.
const char* const placements[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R",
    "2r2rk1/1b2qppp/p2p1n2/1p1Pp3/4P3/P1N1BQ1P/1PP2PP1/R4RK1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1",
};

struct Sample {
    Position position;
    std::vector<Move> moves;
};

// Every pseudo-legal move of each position with each side to move.
std::vector<Sample> makeSamples() {
    std::vector<Sample> samples;
    for (const char* placement : placements) {
        for (const Color color : {WHITE, BLACK}) {
            Sample sample{};
            // A side to move that the position rejects is left out, so the four placements give at
            // most eight samples.
            if (!makePosition(placement, color, &sample.position)) continue;
            for (Square from = 0; from < 64; ++from) {
                for (Square to = 0; to < 64; ++to) {
                    // Three promotion values make 64 * 64 * 3 = 12288 candidates per sample; rook
                    // and bishop promotions are not among them.
                    for (const int promotion : {0, QUEEN, KNIGHT}) {
                        const Move move = getPackedMove(from, to, promotion);
                        if (isPseudoLegalMove(&sample.position, move) != 0) sample.moves.push_back(move);
                    }
                }
            }
            samples.push_back(sample);
        }
    }
    return samples;
}

void staticExchangeValue(benchmark::State& state) {
    std::vector<Sample> samples = makeSamples();
    std::int64_t count = 0;
    for (auto _ : state) {
        int sum = 0;
        for (Sample& sample : samples) {
            for (const Move move : sample.moves) sum += getStaticExchangeValue(&sample.position, move);
            // Items are added once per sample, which keeps the counter out of the innermost loop.
            count += static_cast<std::int64_t>(sample.moves.size());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(count);
}
BENCHMARK(staticExchangeValue);

// As the search meets them: mostly fitting hash and killer moves, some from other positions.
void pseudoLegalMove(benchmark::State& state) {
    const std::vector<Sample> samples = makeSamples();
    std::vector<Move> words;
    // The moves of all samples are pooled, so each position is tested against its own moves, which
    // pass, and against those of the other positions. Moves found in several samples stay in the
    // pool as often as they occur.
    for (const Sample& sample : samples) words.insert(words.end(), sample.moves.begin(), sample.moves.end());
    std::int64_t count = 0;
    for (auto _ : state) {
        int sum = 0;
        for (const Sample& sample : samples) {
            for (const Move move : words) sum += isPseudoLegalMove(&sample.position, move);
            count += static_cast<std::int64_t>(words.size());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(count);
}
BENCHMARK(pseudoLegalMove);

void checkTests(benchmark::State& state) {
    const std::vector<Sample> samples = makeSamples();
    std::int64_t count = 0;
    for (auto _ : state) {
        int sum = 0;
        for (const Sample& sample : samples) {
            for (const Move move : sample.moves) {
                // Both tests feed the sum, so neither call can be dropped. If each returns 0 or 1,
                // a move adds 0 to 3.
                sum +=
                    givesDirectOrDiscoveredCheck(&sample.position, move) + 2 * isCheckingMove(move, &sample.position);
            }
            count += static_cast<std::int64_t>(sample.moves.size());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(count);
}
BENCHMARK(checkTests);

}  // namespace
