/*
 * Times indexing, loading and writing of PGN data, with an external program as a yardstick for
 * loading. The file benchmarks share one file of random legal games, written by the engine's own
 * writer on first use and removed at program end. The recorded number of games, plies and bytes
 * serves both for the rates and for checking that the reader loses nothing. The SAN benchmark
 * needs no file and works on the legal moves of fixed positions.
 */
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_setup.h"
#include "bench/positions.h"
#include "board/attacks.h"
#include "board/fen.h"
#include "board/movegen.h"
#include "frontend/pgn_game.h"
#include "frontend/pgn_reader.h"
#include "frontend/pgn_writer.h"

namespace {

constexpr int BENCH_GAMES = 20000;
// Random play can go on for very long, so a game is cut off here and keeps the result \"*\".
constexpr int BENCH_MAX_PLIES = 200;

struct BenchFile {
    std::string directory;
    std::string path;
    std::uint64_t bytes;
    // Only ever incremented; it starts at zero because the one BenchFile is a static object.
    std::uint64_t plies;
    ~BenchFile() {
        // The file has to go first, since rmdir removes only empty directories.
        std::remove(path.c_str());
        rmdir(directory.c_str());
    }
};

// Fills the file with random legal games written by the engine's own writer.
void makeBenchFile(BenchFile* made) {
    initializeBenchModules();
    char directory[] = "/tmp/quillmare-pgn-bench-XXXXXX";
    if (mkdtemp(directory) == nullptr) std::abort();
    made->directory = directory;
    made->path = made->directory + "/random.pgn";
    std::FILE* out = std::fopen(made->path.c_str(), "w");
    if (out == nullptr) std::abort();
    // A fixed seed gives the same games on each run, so figures from different runs can be
    // compared.
    std::mt19937 random(1234);
    static SearchState state;
    PgnGame* game = static_cast<PgnGame*>(std::calloc(1, sizeof(PgnGame)));
    initializePgnGame(game);
    for (int number = 1; number <= BENCH_GAMES; ++number) {
        resetPgnGame(game);
        std::snprintf(game->tags[TAG_EVENT], PGN_TAG_SIZE, "Random game %d", number);
        std::snprintf(game->tags[TAG_WHITE], PGN_TAG_SIZE, "Left");
        std::snprintf(game->tags[TAG_BLACK], PGN_TAG_SIZE, "Right");
        std::snprintf(game->tags[TAG_RESULT], PGN_TAG_SIZE, "*");
        for (int ply = 0;; ++ply) {
            // The position is rebuilt from the game record before each move instead of being
            // carried along, so the moves are always generated for the game as recorded so far.
            setStartPositionFromGame(&state, game);
            MoveList legal;
            getLegalMoves(&state, &legal);
            if (legal.numberOfMoves == 0) {
                const bool mated = !isActiveKingSafe(&state.position);
                // Without a legal move the side to move is either mated or stalemated. A mated
                // White gives \"0-1\", a mated Black \"1-0\", and a king not in check a draw.
                const char* result = !mated ? "1/2-1/2" : state.position.activeColor == WHITE ? "0-1" : "1-0";
                std::snprintf(game->tags[TAG_RESULT], PGN_TAG_SIZE, "%s", result);
                break;
            }
            // Comes after the test for the end of the game, so a mate or stalemate reached with
            // ply 200 still gets its proper result.
            if (ply == BENCH_MAX_PLIES) break;
            if (appendGameMove(game, legal.moves[random() % legal.numberOfMoves]) != 0) std::abort();
            ++made->plies;
        }
        char* text = writePgnGame(game);
        std::fprintf(out, "%s\n\n", text);
        std::free(text);
    }
    freePgnGame(game);
    // Must be read before the file is closed; the position at the end of writing is the size in
    // bytes.
    made->bytes = static_cast<std::uint64_t>(std::ftell(out));
    std::fclose(out);
}

// Made once per run and removed at its end.
const BenchFile& getBenchFile() {
    static BenchFile file;
    // The comma expression lets the initializer of a static run makeBenchFile exactly once,
    // however many benchmarks ask for the file.
    static const bool made = (makeBenchFile(&file), true);
    (void)made;
    return file;
}

void BM_IndexPgnFile(benchmark::State& state) {
    const BenchFile& file = getBenchFile();
    for (auto _ : state) {
        PgnFile pgn{};
        // The count is compared as well, so an index that misses or splits a game aborts instead
        // of giving a figure.
        if (openPgnFile(&pgn, file.path.c_str()) != 0 || pgn.numberOfGames != BENCH_GAMES) std::abort();
        closePgnFile(&pgn);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes));
}
BENCHMARK(BM_IndexPgnFile)->Unit(benchmark::kMillisecond);

// Every game read, each move read as SAN and tested for legality.
void BM_LoadPgnGames(benchmark::State& state) {
    const BenchFile& file = getBenchFile();
    PgnFile pgn{};
    if (openPgnFile(&pgn, file.path.c_str()) != 0) std::abort();
    std::uint64_t plies = 0;
    for (auto _ : state) {
        // Games are numbered from 1, so the last one is numberOfGames itself.
        for (std::uint64_t k = 1; k <= pgn.numberOfGames; ++k) {
            PgnGame* game = loadPgnGame(&pgn, k);
            if (game == nullptr) std::abort();
            for (const PgnMove* node = game->firstMove; node != nullptr; node = node->next) ++plies;
            freePgnGame(game);
        }
    }
    closePgnFile(&pgn);
    // Every iteration must yield exactly the plies that were written. A reader that drops or cuts
    // moves stops the run here.
    if (plies != state.iterations() * file.plies) std::abort();
    state.SetItemsProcessed(static_cast<std::int64_t>(plies));
    state.counters["games/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * BENCH_GAMES), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadPgnGames)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer on the same file, for comparison: games per second through pgn-extract, which also
// parses every move and checks its legality.
void BM_PgnExtractPeer(benchmark::State& state) {
    const char* peer = "/usr/games/pgn-extract";
    if (access(peer, X_OK) != 0) {
        // Reports the benchmark as skipped and leaves before the game file is made, so a machine
        // without the program can still run the rest.
        state.SkipWithError("pgn-extract is not installed");
        return;
    }
    const BenchFile& file = getBenchFile();
    // The peer must read the engine's games without a complaint.
    const std::string command = std::string(peer) + " -s -o /dev/null " + file.path + " 2>&1";
    // Collects over all iterations and is judged once after the loop.
    std::string complaints;
    for (auto _ : state) {
        std::FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) std::abort();
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) complaints += buffer;
        // Its progress counts ("Games: 1000") are no complaint.
        for (std::size_t at = complaints.find("Games: "); at != std::string::npos; at = complaints.find("Games: ")) {
            // Skips the 7 characters of \"Games: \" and then the digits, so \"Games: 1000\" loses
            // 11 characters. The search restarts from the front because the erasure moves the text
            // behind it.
            std::size_t end = at + 7;
            while (end < complaints.size() && complaints[end] >= '0' && complaints[end] <= '9') ++end;
            complaints.erase(at, end - at);
        }
        // Comes after the output is read to its end, so the peer is not cut off while writing. A
        // non-zero exit status aborts the run.
        if (pclose(pipe) != 0) std::abort();
    }
    // Line ends and blanks remain once the progress counts are gone; anything else is taken as a
    // complaint and fails the benchmark with its first 200 characters.
    if (complaints.find_first_not_of(" \r\n") != std::string::npos)
        state.SkipWithError(("pgn-extract: " + complaints.substr(0, 200)).c_str());
    state.counters["games/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * BENCH_GAMES), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PgnExtractPeer)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// SAN of every legal move of the benchmark positions.
void BM_WriteSanMove(benchmark::State& state) {
    initializeBenchModules();
    std::vector<SearchState*> states;
    std::vector<std::vector<Move>> moves;
    for (const char* fen : benchmarkPositions) {
        // Each position keeps a state of its own on the heap, so the loop switches between them
        // without setting anything up; they are freed after the loop.
        auto* position = static_cast<SearchState*>(std::calloc(1, sizeof(SearchState)));
        if (setStartPositionFromFen(position, fen) != 0) std::abort();
        MoveList legal;
        getLegalMoves(position, &legal);
        states.push_back(position);
        // Copies just the filled part of the list, which is local to this pass of the loop.
        moves.emplace_back(legal.moves, legal.moves + legal.numberOfMoves);
    }
    std::int64_t written = 0;
    char san[SAN_BUFFER_SIZE];
    for (auto _ : state) {
        for (std::size_t i = 0; i < states.size(); ++i) {
            for (Move move : moves[i]) {
                writeSanMove(states[i], move, san);
                benchmark::DoNotOptimize(san);
                ++written;
            }
        }
    }
    state.SetItemsProcessed(written);
    for (SearchState* position : states) std::free(position);
}
BENCHMARK(BM_WriteSanMove);

}  // namespace
