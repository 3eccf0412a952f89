/*
 * Times building an opening book from random games and choosing a move from the finished book.
 * Both benchmarks work in one temporary directory, made on first use together with its game file
 * and outside the timed loops. The lookup takes the book files that the build left there, or
 * builds them itself, so either benchmark can run alone. Any failing step aborts the program.
 */
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_setup.h"
#include "frontend/book.h"
#include "tools/random_games.h"

namespace {

// Sets both the number of games written and the games/s figure, so the two stay in step.
constexpr int BENCH_BOOK_GAMES = 10000;

// Engine start-up and a PGN of random games in a directory of its own, made once.
const std::string& getBenchDirectory() {
    static const std::string directory = [] {
        initializeBenchModules();
        char directoryTemplate[] = "/tmp/quillmare-book-bench-XXXXXX";
        const char* made = mkdtemp(directoryTemplate);
        if (made == nullptr) std::abort();
        const std::string path = std::string(made) + "/games.pgn";
        std::FILE* file = std::fopen(path.c_str(), "w");
        if (file == nullptr || !writeRandomGames(file, BENCH_BOOK_GAMES, 7)) std::abort();
        std::fclose(file);
        // The pointer leads into the local template array, which mkdtemp filled in place, so the
        // name is copied before the lambda returns.
        return std::string(made);
    }();
    return directory;
}

// Returns -1 when the file can't be examined, so a caller can treat missing and empty files alike
// with one test for <= 0.
std::int64_t getFileSize(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

// The whole build of the "-b" road: every access a seek and a 16-byte read or write.
void BM_BuildBook(benchmark::State& state) {
    const std::string& directory = getBenchDirectory();
    const std::string games = directory + "/games.pgn", book = directory + "/book";
    for (auto _ : state) {
        BookRecord record{};
        if (buildBook(&record, book.c_str(), games.c_str()) != 0) std::abort();
    }
    // After three iterations the counter holds 30000 games, which kIsRate divides by the measured
    // time.
    state.counters["games/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * BENCH_BOOK_GAMES, benchmark::Counter::kIsRate);
    state.counters["bki bytes"] = static_cast<double>(getFileSize(book + ".bki"));
    state.counters["bkm bytes"] = static_cast<double>(getFileSize(book + ".bkm"));
}
BENCHMARK(BM_BuildBook)->Unit(benchmark::kMillisecond)->Iterations(3);

// Choosing a book move in the start position of the built book.
void BM_GetBookMove(benchmark::State& state) {
    const std::string& directory = getBenchDirectory();
    const std::string games = directory + "/games.pgn", book = directory + "/book";
    BookRecord record{};
    // The build runs only if the .bkm file is missing (-1) or empty (0); otherwise the short
    // circuit keeps the existing book.
    if (getFileSize(book + ".bkm") <= 0 && buildBook(&record, book.c_str(), games.c_str()) != 0) std::abort();
    if (openBook(&record, book.c_str()) != 0) std::abort();
    static SearchState root;
    if (setStartPositionFromFen(&root, startPositionFen) != 0) std::abort();
    MoveList legal;
    // The legal moves are found once, ahead of the loop, so only the book lookup is timed.
    getLegalMoves(&root, &legal);
    for (auto _ : state) benchmark::DoNotOptimize(getBookMove(&record, root.position.hashValue, &legal));
    closeBook(&record);
}
BENCHMARK(BM_GetBookMove)->Unit(benchmark::kMicrosecond);

}  // namespace
