/*
 * Tests the engine's glue above the tablebase layer: probing a Position, setting the directory and
 * the cache, the lock, the messages and the module start-up. The first half runs on the real
 * tables; the second replaces the layer with a scripted fake that records its arguments and calls,
 * so that refusals, missing files and exact argument values can be staged. Both halves work on the
 * same globals, namely tablebaseAccess, tablebasesAvailable, the cache variables, tablebaseLock
 * and the log file, so a test that changes them by hand puts them back or clears them before it
 * reads them.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/io.h"
#include "board/position.h"
#include "search/search_state.h"
#include "search/tablebase.h"
#include "search/tablebase_access.h"
#include "tests/board/reference_moves.h"
#include "tests/search/tablebase_access_fake.h"
#include "tests/support.h"

// An impossible cache size must come back from malloc as a failure, as it does without a
// sanitizer, rather than stop the process.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options();
// The sanitizer's runtime looks this function up by name at start-up, so it needs C linkage and
// exactly this spelling.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options();
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

// Where Debian's gaviotatb package puts its tables.
const std::string tableDirectory = "/usr/share/gaviotatb/gtb4";

// Returns the whole log. A missing file reads as empty, which the checks take as no message.
std::string readLog() {
    std::ifstream file(logFileName);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// Opening with trunc is enough to empty the file; the stream closes on return.
void clearLog() { std::ofstream file(logFileName, std::ios::trunc); }

// Returns a copy, so several positions can be held side by side whatever happens to the test state
// later.
Position positionOf(const char* fen) { return makeTestState(fen)->position; }

int probeFen(const char* fen) {
    const Position position = positionOf(fen);
    return probeTablebase(&position);
}

std::string makeDirectory() {
    char name[] = "no-tablebases-XXXXXX";
    const char* directory = mkdtemp(name);
    return directory == nullptr ? std::string() : std::string(directory);
}

// 2^32 megabytes less one: far beyond any address space, and a 32-bit product would wrap.
constexpr int HUGE_MEGABYTES = -1;
// The glue reads -1 as an unsigned count, 4294967295 megabytes, which makes 4503599626321920
// bytes. The left side is widened before the shift; in 32 bits the result would wrap to
// 4293918720, a size that might look possible.
constexpr std::uint64_t HUGE_BYTES = std::uint64_t{0xffffffffu} << 20;

// ---- With the real tables. ----------------------------------------------------------------

class RealTablebaseTest : public testing::Test {
   protected:
    void SetUp() override {
        if (!tablebaseLibraryBuiltIn) GTEST_SKIP() << "built without libgaviotatb";
        // The rook table stands for the whole installation: without it the tests are skipped, not
        // failed.
        if (access((tableDirectory + "/krk.gtb.cp4").c_str(), R_OK) != 0) {
            GTEST_SKIP() << "no tables in " << tableDirectory;
        }
        // Runs before each test, so a test may end with another directory or cache size without
        // harm to the next one.
        ASSERT_EQ(setTablebasePath(tableDirectory.c_str()), 0);
        ASSERT_EQ(tablebasesAvailable.load(), 1);
        // The library layer reserves its cache itself: the glue holds no second buffer.
        ASSERT_EQ(tablebaseCache, nullptr);
        // A successful setTablebasePath brings a cache of four megabytes with it, though no size
        // was asked for.
        ASSERT_EQ(tablebaseCacheBytes, std::uint64_t{4} << 20);
    }
};

TEST_F(RealTablebaseTest, KnownValues) {
    // The engine's scale counts plies. Mate in n moves takes 2n - 1 plies, so mate in 2 is
    // MATE_VALUE - 3; mated in n takes 2n, so mated in 1 is VALUE_MATED + 2. TB_NO_RESULT means no
    // table and is not the same as the draw value 0.
    const struct {
        const char* name;
        const char* fen;
        int value;
    } cases[] = {
        {"rook side mates in 1", "7k/8/6K1/8/8/8/8/R7 w - - 0 1", MATE_VALUE - 1},
        {"rook side mates in 2", "7k/8/5K2/8/8/8/8/R7 w - - 0 1", MATE_VALUE - 3},
        {"lone king mated in 1", "7k/R7/6K1/8/8/8/8/8 b - - 0 1", VALUE_MATED + 2},
        {"lone king mated", "R6k/8/6K1/8/8/8/8/8 b - - 0 1", VALUE_MATED},
        {"black rook mates in 1", "r7/8/8/8/8/6k1/8/7K b - - 0 1", MATE_VALUE - 1},
        {"white king mated in 1", "8/8/8/8/8/6k1/r7/7K w - - 0 1", VALUE_MATED + 2},
        {"knight cannot mate", "7k/8/8/8/8/8/8/K6N w - - 0 1", 0},
        {"black knight cannot mate", "7k/8/8/8/8/8/8/K6n w - - 0 1", 0},
        {"no table for bishop and knight", "B6k/8/8/8/8/8/8/K6N w - - 0 1", TB_NO_RESULT},
        {"no table for bare kings", "7k/8/8/8/8/8/8/K7 w - - 0 1", TB_NO_RESULT},
    };
    for (const auto& c : cases) EXPECT_EQ(probeFen(c.fen), c.value) << c.name;
}

// Every value must follow from its children's: one ply further from the mate on the engine's
// scale, a capture to bare kings being a draw, no move at all a mate or a stalemate. That holds
// only if the counts, the lists, the side, the colour exchange and the conversion are all right.
TEST_F(RealTablebaseTest, ValuesAgreeWithTheBestReply) {
    BoardState* state = makeTestState("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    // Moves a score one ply closer to zero and leaves a draw alone. A mated child is -30000;
    // negated it is 30000, and one step back gives 29999, mate in one ply.
    const auto stepBack = [](int value) { return value > 0 ? value - 1 : value < 0 ? value + 1 : 0; };
    int checked = 0, mates = 0;
    // One white and one black piece, so that both the direct road and the colour exchange are
    // covered.
    for (Piece piece : {WHITE_ROOK, BLACK_QUEEN}) {
        // A step of three keeps 22 of the 64 king squares, which shortens the run while the other
        // two men still visit every square.
        for (Square whiteKing = 0; whiteKing < 64; whiteKing += 3) {
            for (Square blackKing = 0; blackKing < 64; ++blackKing) {
                for (Square square = 0; square < 64; ++square) {
                    if (square == whiteKing || square == blackKing || whiteKing == blackKing) continue;
                    for (Color side : {WHITE, BLACK}) {
                        Position position;
                        clearPosition(&position);
                        position.board[whiteKing] = WHITE_KING;
                        position.board[blackKing] = BLACK_KING;
                        position.board[square] = piece;
                        position.activeColor = side;
                        // Has to follow the board and the side, since it works from what they
                        // contain.
                        initializePosition(&position);
                        // Positions that cannot arise have no table value and would trip the check
                        // for TB_NO_RESULT below.
                        if (!isPlayablePosition(&position)) continue;
                        setStartPosition(state, &position);
                        const int value = probeTablebase(&state->position);
                        ASSERT_NE(value, TB_NO_RESULT) << whiteKing << " " << square << " " << blackKing;
                        // One below the worst possible score, so any legal move raises it. If it
                        // is unchanged after the loop, there was no legal move.
                        int best = VALUE_MATED - 1;
                        for (Move move : getReferenceLegalMoves(state)) {
                            makeMove(state, move);
                            const int child = probeTablebase(&state->position);
                            unmakeMove(state);
                            // With three men the only way to lose the table is to capture the
                            // piece, which leaves bare kings and a draw. TB_NO_RESULT is tested
                            // first because it is a marker, and negating it would give a false
                            // score.
                            best = std::max(best, child == TB_NO_RESULT ? 0 : stepBack(-child));
                        }
                        // No legal move: a king not in check is stalemated and scores 0, otherwise
                        // it is mated.
                        if (best < VALUE_MATED) best = isActiveKingSafe(&state->position) ? 0 : VALUE_MATED;
                        ASSERT_EQ(value, best) << whiteKing << " " << square << " " << blackKing << " " << side;
                        ++checked;
                        if (value != 0) ++mates;
                    }
                }
            }
        }
    }
    // Floors that keep the test from passing because the filters let through too few positions, or
    // hardly any with a mate.
    EXPECT_GT(checked, 100000);
    EXPECT_GT(mates, 50000);
}

TEST_F(RealTablebaseTest, DirectoryWithoutTables) {
    const std::string directory = makeDirectory();
    ASSERT_FALSE(directory.empty());
    for (const std::string& path : {directory, directory + "/missing"}) {
        // Emptied for each path, so the message found below was written by this call.
        clearLog();
        EXPECT_EQ(setTablebasePath(path.c_str()), -1) << path;
        EXPECT_EQ(tablebasesAvailable.load(), 0) << path;
        EXPECT_NE(readLog().find("### Error while looking for tablebases in " + path + " ###\n"), std::string::npos);
        // The tables loaded in SetUp must not answer once a later directory has failed.
        EXPECT_EQ(probeFen("7k/8/6K1/8/8/8/8/R7 w - - 0 1"), TB_NO_RESULT) << path;
    }
    // A failure is not final: the same process can go back to a good directory.
    EXPECT_EQ(setTablebasePath(tableDirectory.c_str()), 0);
    EXPECT_EQ(tablebasesAvailable.load(), 1);
    EXPECT_EQ(probeFen("7k/8/6K1/8/8/8/8/R7 w - - 0 1"), MATE_VALUE - 1);
}

// A cache that is empty or cannot be had is refused with its message; the old one stays and
// probing goes on with it.
TEST_F(RealTablebaseTest, RefusedCacheKeepsThePreviousOne) {
    // Two megabytes differ from the default four, so the checks below can tell the kept size from
    // a reset one.
    ASSERT_EQ(setTablebaseCacheSize(2), 0);
    const void* previous = tablebaseCache;
    const struct {
        int megabytes;
        std::vector<int> results;  // an impossible size fails in the allocator or in the layer
        std::string bytes;
    } cases[] = {
        {0, {-1, -2}, "0"},
        {HUGE_MEGABYTES, {-1, -2}, std::to_string(HUGE_BYTES)},
    };
    for (const auto& c : cases) {
        clearLog();
        const int result = setTablebaseCacheSize(c.megabytes);
        EXPECT_NE(std::find(c.results.begin(), c.results.end(), result), c.results.end()) << c.megabytes;
        // Result -1 means the memory could not be had, -2 that the layer refused the size; each
        // has its own message. Which of them comes first may depend on the allocator, so the text
        // is chosen from the result.
        const std::string message =
            result == -1 ? "### Could not allocate tablebase cache (" : "### Could not set tablebase cache size (";
        EXPECT_NE(readLog().find(message + c.bytes + " bytes). ###\n"), std::string::npos) << readLog();
        EXPECT_EQ(tablebaseCache, previous);
        EXPECT_EQ(tablebaseCacheBytes, std::uint64_t{2} << 20);
        EXPECT_EQ(probeFen("7k/8/6K1/8/8/8/8/R7 w - - 0 1"), MATE_VALUE - 1) << c.megabytes;
    }
    // After the refusals a sensible size still goes through, and probing works with it.
    EXPECT_EQ(setTablebaseCacheSize(8), 0);
    EXPECT_EQ(tablebaseCacheBytes, std::uint64_t{8} << 20);
    EXPECT_EQ(probeFen("7k/R7/6K1/8/8/8/8/8 b - - 0 1"), VALUE_MATED + 2);
}

// Threads probing at once: each sees the values a lone prober sees, and no two of them are
// ever inside the layer's probing operations together.
std::atomic<int> threadsInside{0};
// Counts entries that found another thread inside or the lock not held; the test wants it to stay
// 0.
std::atomic<int> overlaps{0};

// fetch_add returns the count before this thread came in, so anything but 0 means company. The
// result is kept until the count has gone down again, which is why the operation has to return a
// value.
template <typename Operation>
auto enterAlone(Operation operation) {
    if (threadsInside.fetch_add(1) != 0 || !tablebaseLock.test()) overlaps.fetch_add(1);
    std::this_thread::yield();  // widens the window in which a second prober would show
    const auto result = operation();
    threadsInside.fetch_sub(1);
    return result;
}

TEST_F(RealTablebaseTest, ConcurrentProbes) {
    // A copy of the real layer with its three locked operations wrapped. The lookup is left as it
    // is, because the glue calls it outside the lock. The wrappers capture nothing, as they must
    // convert to plain function pointers; that is why the counters are globals.
    TablebaseAccess watched = libraryTablebaseAccess;
    watched.tbTableAvailable = [](int id, Color side) {
        return enterAlone([=] { return libraryTablebaseAccess.tbTableAvailable(id, side); });
    };
    watched.tbIndexFunction = [](int id, Color side) {
        return enterAlone([=] { return libraryTablebaseAccess.tbIndexFunction(id, side); });
    };
    watched.tbProbe = [](int id, Color side, TablebaseIndex index) {
        return enterAlone([=] { return libraryTablebaseAccess.tbProbe(id, side, index); });
    };
    std::vector<Position> positions;
    for (const char* fen :
         {"7k/8/6K1/8/8/8/8/R7 w - - 0 1", "7k/R7/6K1/8/8/8/8/8 b - - 0 1", "r7/8/8/8/8/6k1/8/7K b - - 0 1",
          "7k/8/8/8/8/8/8/K6N w - - 0 1", "8/8/8/8/4k3/8/4P3/4K3 w - - 0 1", "8/8/8/3k4/8/1q6/8/4K3 b - - 0 1"}) {
        positions.push_back(positionOf(fen));
    }
    std::vector<int> expected;
    // Computed by a single thread with the unwrapped layer, as the yardstick for the threads.
    for (const Position& position : positions) expected.push_back(probeTablebase(&position));
    const TablebaseAccess saved = tablebaseAccess;
    // The table of pointers is not atomic, so it is changed before the first thread starts and put
    // back after the last one has joined.
    tablebaseAccess = watched;
    overlaps = 0;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 500; ++round) {
                // The offset t lets the threads ask for different positions in the same round:
                // thread 0 starts at position 0, thread 3 at position 3. Mixed-up lists or values
                // between threads would then show as wrong answers.
                const std::size_t k = static_cast<std::size_t>(round + t) % positions.size();
                if (probeTablebase(&positions[k]) != expected[k]) wrong.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    tablebaseAccess = saved;
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_FALSE(tablebaseLock.test());
}

// The start-up road: "-e" reads the tables before the module self-test probes them; a
// directory without tables is reported and start-up goes on.
TEST_F(RealTablebaseTest, CommandLineDirectory) {
    const ProgramRun found = runProgramIn(makeModuleTestDirectory(), "-m -e " + tableDirectory);
    EXPECT_EQ(found.status, 0);
    // Errors are written between ### marks, so their absence means that start-up reported none.
    EXPECT_EQ(found.output.find("###"), std::string::npos) << found.output;
    EXPECT_NE(found.output.find("Module Tablebase tested successfully.\n"), std::string::npos);
    const ProgramRun missing = runProgramIn(makeModuleTestDirectory(), "-m -e no-such-directory");
    EXPECT_EQ(missing.status, 0);
    EXPECT_NE(missing.output.find("### Error while looking for tablebases in no-such-directory ###\n"),
              std::string::npos);
    EXPECT_NE(missing.output.find("Module Tablebase tested successfully.\n"), std::string::npos);
}

// ---- With the scripted layer, for the roads the real tables cannot show. ------------------

constexpr int KRK[TB_PIECE_COUNTS] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
// The index is colour times five plus kind, with rooks as kind 3: a white rook sits at 3, a black
// one at 5 + 3 = 8.
constexpr int KKR[TB_PIECE_COUNTS] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0};

// Adds one material to the fake's lookup. A negative id scripts a table that holds the material
// with colours exchanged. Entries pile up, so a test that wants a single one clears the list
// first.
void setMaterial(const int* counts, int id) {
    FakeTablebaseMaterial material{};
    std::copy(counts, counts + TB_PIECE_COUNTS, material.counts);
    material.id = id;
    fakeTablebase.materials.push_back(material);
}

// A table stored for white only answers a black-side material through the exchanged colours:
// lists and side swap, and the value is still the real side to move's.
TEST(FakeTablebaseGlue, ColourExchange) {
    FakeTablebaseScope scope;
    setMaterial(KKR, -3);
    // The keys name the exchanged side: black to move is looked up as white, white to move as
    // black. Both use black's king on G3 as the first king. Mated in 4 moves is 8 plies, hence
    // VALUE_MATED + 8 below.
    fakeTablebase.values = {
        {3, WHITE, getFakeIndex(G3, H1, TB_NO_EN_PASSANT, 1), getTbMatingValue(1)},
        {3, BLACK, getFakeIndex(G3, H1, TB_NO_EN_PASSANT, 1), getTbMatedValue(4)},
    };
    const struct {
        const char* fen;
        Color side;
        int value;
    } cases[] = {
        {"r7/8/8/8/8/6k1/8/7K b - - 0 1", WHITE, MATE_VALUE - 1},
        {"r7/8/8/8/8/6k1/8/7K w - - 0 1", BLACK, VALUE_MATED + 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(probeFen(c.fen), c.value) << c.fen;
        EXPECT_EQ(fakeTablebase.lastTableId, 3);
        EXPECT_EQ(fakeTablebase.lastSide, c.side);
        EXPECT_EQ(fakeTablebase.lastInverted, 1);
        // Slot 9 is the first rook slot. The black rook must appear in the first list, on its own
        // square A8 and not on a mirrored one.
        EXPECT_EQ(fakeTablebase.lastFirstList[9], A8);
        EXPECT_EQ(fakeTablebase.lastFirstList[TB_KING_SLOT], G3);
        EXPECT_EQ(fakeTablebase.lastSecondList[TB_KING_SLOT], H1);
    }
}

TEST(FakeTablebaseGlue, CountsAndLists) {
    FakeTablebaseScope scope;
    const struct {
        const char* fen;
        int counts[TB_PIECE_COUNTS];
        // Men of one kind are listed from the highest square down: pawns on A2, B2 and H2 fill
        // slots 0, 1 and 2 as H2, B2, A2.
        std::vector<std::pair<int, int>> white, black;  // (slot, square)
    } cases[] = {
        {"4k3/8/8/8/8/8/PP5P/4K3 w - - 0 1",
         {3, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {{0, H2}, {1, B2}, {2, A2}, {TB_KING_SLOT, E1}},
         {{TB_KING_SLOT, E8}}},
        {"1n2k2b/8/8/8/8/8/8/R3K2Q b - - 0 1",
         {0, 0, 0, 1, 1, 0, 1, 1, 0, 0},
         {{9, A1}, {12, H1}, {TB_KING_SLOT, E1}},
         {{3, B8}, {6, H8}, {TB_KING_SLOT, E8}}},
        {"3qk3/2pp4/8/8/8/8/8/N2NK2N w - - 0 1",
         {0, 3, 0, 0, 0, 2, 0, 0, 0, 1},
         {{3, H1}, {4, D1}, {5, A1}, {TB_KING_SLOT, E1}},
         {{0, D7}, {1, C7}, {12, D8}, {TB_KING_SLOT, E8}}},
    };
    for (const auto& c : cases) {
        // Only this row's counts may match. No value is scripted, so the probe ends in
        // TB_NO_RESULT, but the fake has by then recorded the counts and lists it was given.
        fakeTablebase.materials.clear();
        setMaterial(c.counts, 1);
        EXPECT_EQ(probeFen(c.fen), TB_NO_RESULT) << c.fen;
        EXPECT_TRUE(std::equal(c.counts, c.counts + TB_PIECE_COUNTS, fakeTablebase.lastCounts)) << c.fen;
        EXPECT_EQ(fakeTablebase.lastInverted, 0) << c.fen;
        // Only slots that hold a man are compared; the content of the others is left open.
        for (const auto& [slot, square] : c.white) EXPECT_EQ(fakeTablebase.lastFirstList[slot], square) << c.fen;
        for (const auto& [slot, square] : c.black) EXPECT_EQ(fakeTablebase.lastSecondList[slot], square) << c.fen;
    }
}

// A kind with more men than its three slots has no table; the lists are not overrun.
TEST(FakeTablebaseGlue, MoreThanThreeOfAKindIsNotLookedUp) {
    FakeTablebaseScope scope;
    EXPECT_EQ(probeFen("4k3/8/8/8/8/8/PPPP4/4K3 w - - 0 1"), TB_NO_RESULT);
    EXPECT_EQ(probeFen("4k3/8/8/8/8/8/8/QQQQK3 b - - 0 1"), TB_NO_RESULT);
    // The position is turned away before the first operation, not even the lookup is asked.
    EXPECT_TRUE(fakeTablebase.calls.empty());
}

// The index function gets the en passant square only when a pawn of the side to move can
// take there; otherwise 127.
TEST(FakeTablebaseGlue, EnPassantSquare) {
    FakeTablebaseScope scope;
    // The first three rows have a pawn beside the one that just advanced. In the others it is too
    // far away, missing, on the opposite edge of the board, or the position names no square at
    // all; a pawn on the H file must not pass for a neighbour of the A file.
    const struct {
        const char* fen;
        int enPassantSquare;
    } cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", D6},
        {"4k3/8/8/2Pp4/8/8/8/4K3 w - d6 0 1", D6},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", D3},
        {"4k3/8/8/3p3P/8/8/8/4K3 w - d6 0 1", TB_NO_EN_PASSANT},
        {"4k3/4p3/8/3p4/8/8/8/4K3 w - d6 0 1", TB_NO_EN_PASSANT},
        {"4k3/8/8/p6P/8/8/8/4K3 w - a6 0 1", TB_NO_EN_PASSANT},
        {"4k3/8/8/8/P6p/8/8/4K3 b - a3 0 1", TB_NO_EN_PASSANT},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", TB_NO_EN_PASSANT},
    };
    for (const auto& c : cases) {
        const Position position = positionOf(c.fen);
        fakeTablebase.materials.clear();
        int counts[TB_PIECE_COUNTS] = {};
        // Counts come from the position itself, so the lookup succeeds in every row and the index
        // function is reached.
        counts[0] = getNumberOfSetSquares(position.piecesOfType[WHITE_PAWN]);
        counts[5] = getNumberOfSetSquares(position.piecesOfType[BLACK_PAWN]);
        setMaterial(counts, 2);
        // -1 is neither a square nor TB_NO_EN_PASSANT, so a value left over from the row before
        // cannot pass the check.
        fakeTablebase.lastEnPassantSquare = -1;
        EXPECT_EQ(probeTablebase(&position), TB_NO_RESULT) << c.fen;
        EXPECT_EQ(fakeTablebase.lastEnPassantSquare, c.enPassantSquare) << c.fen;
    }
}

TEST(FakeTablebaseGlue, ValueConversion) {
    FakeTablebaseScope scope;
    setMaterial(KRK, 1);
    // Worked through: mate in 17 moves is 2 * 17 - 1 = 33 plies, so 30000 - 33 = 29967; mated in
    // 16 is 32 plies, so -30000 + 32 = -29968. The draw stays 0.
    const struct {
        int probed;
        int value;
    } cases[] = {
        {TB_NO_VALUE, TB_NO_RESULT},   {0, 0},
        {getTbMatingValue(1), 29999},  {getTbMatingValue(17), 29967},
        {getTbMatedValue(0), -30000},  {getTbMatedValue(1), -29998},
        {getTbMatedValue(16), -29968},
    };
    for (const auto& c : cases) {
        // Replaces the whole script, so one position serves all rows and returns the row's value.
        // The fake index is built from the two king squares, here A1 and H8.
        fakeTablebase.values = {{1, WHITE, getFakeIndex(A1, H8, TB_NO_EN_PASSANT, 0), c.probed}};
        EXPECT_EQ(probeFen("7k/8/8/8/8/8/8/KR6 w - - 0 1"), c.value) << c.probed;
    }
}

// Every operation sees the lock as the glue promises: the lookup and the set-up outside it,
// the availability test, the index and the probe inside it, and it is free again on every way out.
int lockViolations = 0;

void checkLock(FakeTablebaseCall call) {
    const bool inside = call == FakeTablebaseCall::tableAvailable || call == FakeTablebaseCall::indexFunction ||
                        call == FakeTablebaseCall::index || call == FakeTablebaseCall::probe;
    // Wrong in both directions counts: a probing call without the lock, and any other call with
    // it.
    if (tablebaseLock.test() != inside) ++lockViolations;
}

TEST(FakeTablebaseGlue, LockAroundTheProbeOnly) {
    FakeTablebaseScope scope;
    fakeTablebase.observer = checkLock;
    lockViolations = 0;
    setMaterial(KRK, 1);
    setMaterial(KKR, -1);
    fakeTablebase.values = {{1, WHITE, getFakeIndex(G6, H8, TB_NO_EN_PASSANT, 0), getTbMatingValue(1)}};
    const char* const mateInOne = "7k/8/6K1/8/8/8/8/R7 w - - 0 1";
    // The rows leave the glue at different points, and lastCall names the operation that was
    // reached last. The final row repeats the first to show that the early exits left everything
    // usable.
    const struct {
        const char* name;
        const char* fen;
        std::vector<std::pair<int, Color>> missingFiles;
        int value;
        FakeTablebaseCall lastCall;
    } cases[] = {
        {"probed", mateInOne, {}, MATE_VALUE - 1, FakeTablebaseCall::probe},
        {"no value", "7k/8/6K1/8/8/8/8/R7 b - - 0 1", {}, TB_NO_RESULT, FakeTablebaseCall::probe},
        {"no file for the side", mateInOne, {{1, WHITE}}, TB_NO_RESULT, FakeTablebaseCall::tableAvailable},
        {"no file for the exchanged side",
         "r7/8/8/8/8/6k1/8/7K b - - 0 1",
         {{1, WHITE}},
         TB_NO_RESULT,
         FakeTablebaseCall::tableAvailable},
        {"no table", "7k/8/6K1/8/8/8/8/N7 w - - 0 1", {}, TB_NO_RESULT, FakeTablebaseCall::findTable},
        {"probed again", mateInOne, {}, MATE_VALUE - 1, FakeTablebaseCall::probe},
    };
    for (const auto& c : cases) {
        fakeTablebase.missingFiles = c.missingFiles;
        EXPECT_EQ(probeFen(c.fen), c.value) << c.name;
        EXPECT_EQ(fakeTablebase.calls.back(), c.lastCall) << c.name;
        EXPECT_FALSE(tablebaseLock.test()) << c.name;
        tablebaseLock.clear();  // a lock left held would stop the cases after it
    }
    // These calls run under the same observer, so taking the lock around set-up or closing would
    // count as a violation too.
    EXPECT_EQ(setTablebasePath("tables"), 0);
    EXPECT_EQ(setTablebaseCacheSize(1), 0);
    closeTablebases();
    EXPECT_EQ(fakeTablebase.calls.back(), FakeTablebaseCall::closeFiles);
    EXPECT_EQ(lockViolations, 0);
}

// A layer that names a table available but hands no index function gives no result, and the
// lock is released.
TEST(FakeTablebaseGlue, MissingIndexFunction) {
    FakeTablebaseScope scope;
    setMaterial(KRK, 1);
    // Overrides one pointer of the fake after the scope has installed it. The glue has to test the
    // pointer before it calls it.
    tablebaseAccess.tbIndexFunction = [](int, Color) -> TablebaseIndexFunction { return nullptr; };
    EXPECT_EQ(probeFen("7k/8/6K1/8/8/8/8/R7 w - - 0 1"), TB_NO_RESULT);
    EXPECT_FALSE(tablebaseLock.test());
}

TEST(FakeTablebaseGlue, CacheRefusals) {
    FakeTablebaseScope scope;
    // The limit is exactly eight megabytes: 8 is accepted and 9, which is 9437184 bytes, is one
    // step too many.
    fakeTablebase.cacheLimit = std::uint64_t{8} << 20;
    ASSERT_EQ(setTablebaseCacheSize(8), 0);
    void* const previous = tablebaseCache;
    ASSERT_EQ(fakeTablebase.cacheBuffer, previous);
    struct Case {
        int megabytes;
        int result;
        std::string message;
        bool handedOver;  // whether the layer was asked at all
    };
    // Zero and nine megabytes reach the layer and are refused there with -2. The huge size already
    // fails in the allocator with -1, so the layer is not asked.
    std::vector<Case> cases = {
        {0, -2, "### Could not set tablebase cache size (0 bytes). ###\n", true},
        {9, -2, "### Could not set tablebase cache size (9437184 bytes). ###\n", true},
        {HUGE_MEGABYTES, -1, "### Could not allocate tablebase cache (" + std::to_string(HUGE_BYTES) + " bytes). ###\n",
         false},
    };
    // In a 32-bit process four gigabytes wrap to nothing in the allocator's width.
    if (sizeof(void*) == 4) {
        cases.push_back({4096, -1, "### Could not allocate tablebase cache (4294967296 bytes). ###\n", false});
        cases.push_back({8192, -1, "### Could not allocate tablebase cache (8589934592 bytes). ###\n", false});
    }
    for (const Case& c : cases) {
        clearLog();
        fakeTablebase.calls.clear();
        EXPECT_EQ(setTablebaseCacheSize(c.megabytes), c.result) << c.megabytes;
        // Compared as a whole, so a second message would fail the test as well.
        EXPECT_EQ(readLog(), c.message);
        EXPECT_EQ(!fakeTablebase.calls.empty(), c.handedOver) << c.megabytes;
        EXPECT_EQ(tablebaseCache, previous) << c.megabytes;
        // Glue and layer must still share the old buffer: were it freed or swapped before the
        // layer agreed, the layer would be left with memory that is no longer the cache.
        EXPECT_EQ(fakeTablebase.cacheBuffer, previous) << c.megabytes;
        EXPECT_EQ(tablebaseCacheBytes, std::uint64_t{8} << 20);
    }
    // A smaller size is accepted afterwards, and both sides then name the same buffer.
    EXPECT_EQ(setTablebaseCacheSize(3), 0);
    EXPECT_NE(tablebaseCache, nullptr);
    EXPECT_EQ(fakeTablebase.cacheBuffer, tablebaseCache);
    EXPECT_EQ(fakeTablebase.cacheBytes, std::uint64_t{3} << 20);
}

TEST(FakeTablebaseGlue, SetTablebasePath) {
    FakeTablebaseScope scope;
    using Call = FakeTablebaseCall;
    // The calls show the order: look for tables, then hand over the cache. In the refused row the
    // limit of 1 MB is below the default 4 MB, 4194304 bytes, so the files just found are closed
    // again. The last row shows recovery after that.
    const struct {
        const char* name;
        int found;
        std::uint64_t cacheLimit;
        int result;
        std::string message;
        std::vector<Call> calls;
    } cases[] = {
        {"tables found", 5, UINT64_MAX, 0, "", {Call::initialize, Call::setCache}},
        {"none found", 0, UINT64_MAX, -1, "### Error while looking for tablebases in dir ###\n", {Call::initialize}},
        {"negative count",
         -2,
         UINT64_MAX,
         -1,
         "### Error while looking for tablebases in dir ###\n",
         {Call::initialize}},
        {"cache refused",
         5,
         1 << 20,
         -1,
         "### Could not set tablebase cache size (4194304 bytes). ###\n",
         {Call::initialize, Call::setCache, Call::closeFiles}},
        {"found again", 1, UINT64_MAX, 0, "", {Call::initialize, Call::setCache}},
    };
    for (const auto& c : cases) {
        clearLog();
        fakeTablebase.calls.clear();
        fakeTablebase.initializeResult = c.found;
        fakeTablebase.cacheLimit = c.cacheLimit;
        // Starts at 1 so that a failure has to clear the flag itself; from 0 an untouched flag
        // would look right.
        tablebasesAvailable.store(1);
        EXPECT_EQ(setTablebasePath("dir"), c.result) << c.name;
        EXPECT_EQ(tablebasesAvailable.load(), c.result == 0 ? 1 : 0) << c.name;
        EXPECT_EQ(readLog(), c.message) << c.name;
        EXPECT_EQ(fakeTablebase.calls, c.calls) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(fakeTablebase.cacheBytes, std::uint64_t{4} << 20) << c.name;
        }
    }
    // The flag is global, and the tests after this one should not find tables in use.
    tablebasesAvailable.store(0);
}

// The module initialiser reads a "-e" directory only when one was given; the self-test probes
// its four positions only when tables are in use and came from "-e".
TEST(FakeTablebaseGlue, InitialiserAndSelfTest) {
    FakeTablebaseScope scope;
    const struct {
        const char* path;
        int found;
        int initialized;
        int available;
        std::size_t probes;
    } cases[] = {
        {nullptr, 5, 0, 0, 0},
        {"tables", 0, -1, 0, 0},
        {"tables", 5, 0, 1, 4},
    };
    for (const auto& c : cases) {
        fakeTablebase.initializeResult = c.found;
        fakeTablebase.calls.clear();
        tablebasesAvailable.store(0);
        EXPECT_EQ(initializeModuleTablebase(c.path), c.initialized) << c.found;
        EXPECT_FALSE(tablebaseLock.test());
        EXPECT_EQ(tablebasesAvailable.load(), c.available);
        // No path means no call to the layer. A directory with tables takes two, initialize and
        // setCache; one without stops after the first.
        EXPECT_EQ(fakeTablebase.calls.size(), c.path == nullptr ? 0u : c.found > 0 ? 2u : 1u);
        fakeTablebase.calls.clear();
        EXPECT_EQ(testModuleTablebase(), 0);
        // Each probe makes one lookup, so counting findTable counts the positions tried.
        EXPECT_EQ(std::count(fakeTablebase.calls.begin(), fakeTablebase.calls.end(), FakeTablebaseCall::findTable),
                  static_cast<std::ptrdiff_t>(c.probes));
    }
    // Tables in use that did not come from "-e" are not probed by the self-test.
    EXPECT_EQ(initializeModuleTablebase(nullptr), 0);
    // Set by hand to imitate tables that came into use some other way, after the initialiser was
    // told there was no directory.
    tablebasesAvailable.store(1);
    fakeTablebase.calls.clear();
    EXPECT_EQ(testModuleTablebase(), 0);
    EXPECT_TRUE(fakeTablebase.calls.empty());
    tablebasesAvailable.store(0);
}

}  // namespace
