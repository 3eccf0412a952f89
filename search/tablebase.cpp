#include "search/tablebase.h"

#include <cinttypes>
#include <cstdint>
#include <cstdlib>

#include "board/fen.h"
#include "board/io.h"
#include "search/tablebase_access.h"

std::atomic<std::uint8_t> tablebasesAvailable{0};
void* tablebaseCache = nullptr;
std::uint64_t tablebaseCacheBytes = 0;
std::atomic_flag tablebaseLock;
// The directory given at start-up, which the self-test probes.
static const char* startupTablebasePath = nullptr;

// The lock is held only for one probe, so a waiter spins instead of sleeping; it reads the flag
// between attempts so that the waiting does not keep taking the cache line from the holder.
static void acquireTablebaseLock() {
    while (tablebaseLock.test_and_set(std::memory_order_acquire)) {
        while (tablebaseLock.test(std::memory_order_relaxed)) __builtin_ia32_pause();
    }
}

static void releaseTablebaseLock() { tablebaseLock.clear(std::memory_order_release); }

int initializeModuleTablebase(const char* tablebasePath) {
    tablebaseLock.clear();
    startupTablebasePath = tablebasePath;
    if (tablebasePath != nullptr) return setTablebasePath(tablebasePath);
    return 0;
}

int setTablebasePath(const char* directory) {
    // The layer forgets its old tables first, so they are out of use from here on.
    tablebasesAvailable.store(0, std::memory_order_relaxed);
    if (tablebaseAccess.tbInitialize(directory) <= 0) {
        logDebug("### Error while looking for tablebases in %s ###\n", directory);
        return -1;
    }
    if (setTablebaseCacheSize(TB_DEFAULT_CACHE_MEGABYTES) != 0) {
        tablebaseAccess.tbCloseFiles();
        return -1;
    }
    tablebasesAvailable.store(1, std::memory_order_relaxed);
    return 0;
}

int setTablebaseCacheSize(int megabytes) {
    const std::uint64_t bytes = std::uint64_t{static_cast<std::uint32_t>(megabytes)} << 20;
    // A layer that reserves its own cache gets no buffer: the memory is reserved once. Beyond the
    // address space the size would wrap in the allocator's width and hand the layer a buffer
    // smaller than it is told.
    void* buffer = nullptr;
    if (!tablebaseAccess.keepsOwnCache) {
        buffer = bytes <= SIZE_MAX ? std::malloc(static_cast<std::size_t>(bytes)) : nullptr;
        if (buffer == nullptr) {
            logDebug("### Could not allocate tablebase cache (%" PRIu64 " bytes). ###\n", bytes);
            return -1;
        }
    }
    if (tablebaseAccess.tbSetCache(buffer, bytes) == 0) {
        logDebug("### Could not set tablebase cache size (%" PRIu64 " bytes). ###\n", bytes);
        std::free(buffer);
        return -2;
    }
    std::free(tablebaseCache);
    tablebaseCache = buffer;
    tablebaseCacheBytes = bytes;
    return 0;
}

void getSquareList(Bitboard set, int* count, int* squares) {
    int n = 0;
    for (int square = popHighestSquare(&set); square >= 0; square = popHighestSquare(&set)) squares[n++] = square;
    *count = n;
}

// The kinds in the order of the counts and of the list blocks.
constexpr Piece tablebaseKinds[5] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN};
constexpr int TB_KIND_SLOTS = 3;

// A probe result on the engine's scale: mates in d moves are given at ply 2d - 1 and received at
// ply 2d.
static int convertTablebaseValue(int v) {
    if (v == TB_NO_VALUE) return TB_NO_RESULT;
    if (v == 0) return 0;
    if (v > 0) return MATE_VALUE + 1 - 2 * (TB_NO_VALUE - v);
    return -MATE_VALUE + 2 * (v - getTbMatedValue(0));
}
static_assert(TB_NO_VALUE - getTbMatingValue(1) == 1 && getTbMatedValue(1) - getTbMatedValue(0) == 1);

int probeTablebase(const Position* position) {
    int counts[TB_PIECE_COUNTS];
    int lists[2][TB_LIST_SLOTS] = {};
    for (Color color = WHITE; color <= BLACK; ++color) {
        for (int kind = 0; kind < 5; ++kind) {
            const Bitboard pieces = position->piecesOfType[tablebaseKinds[kind] | color];
            // More men of a kind than its slots hold have no table, and would overrun the list.
            if (getNumberOfSetSquares(pieces) > TB_KIND_SLOTS) return TB_NO_RESULT;
            getSquareList(pieces, &counts[color * 5 + kind], &lists[color][kind * TB_KIND_SLOTS]);
        }
        lists[color][TB_KING_SLOT] = position->kingSquare[color];
    }
    int id = tablebaseAccess.tbFindTable(counts);
    if (id == 0) return TB_NO_RESULT;
    Color side = position->activeColor;
    const int* first = lists[WHITE];
    const int* second = lists[BLACK];
    int inverted = 0;
    if (id < 0) {
        id = -id;
        side = 1 - position->activeColor;
        first = lists[BLACK];
        second = lists[WHITE];
        inverted = 1;
    }
    acquireTablebaseLock();
    const TablebaseIndexFunction indexFunction =
        tablebaseAccess.tbTableAvailable(id, side) != 0 ? tablebaseAccess.tbIndexFunction(id, side) : nullptr;
    if (indexFunction == nullptr) {
        releaseTablebaseLock();
        return TB_NO_RESULT;
    }
    const Color mover = position->activeColor;
    const int square = position->enPassantSquare;
    const bool canTakeEnPassant =
        square >= 0 && square < 64 &&
        (position->piecesOfType[PAWN | mover] & emptyBoardMoves[PAWN | (1 - mover)][square]) != 0;
    const int enPassantSquare = canTakeEnPassant ? square : TB_NO_EN_PASSANT;
    const int v = tablebaseAccess.tbProbe(id, side, indexFunction(first, second, enPassantSquare, inverted));
    releaseTablebaseLock();
    return convertTablebaseValue(v);
}

void closeTablebases() { tablebaseAccess.tbCloseFiles(); }

int testModuleTablebase() {
    if (tablebasesAvailable.load(std::memory_order_relaxed) == 0 || startupTablebasePath == nullptr) return 0;
    const char* const fens[] = {
        "B6k/8/8/8/8/8/8/K6N w - - 0 1",
        "B6k/8/8/8/8/8/8/K6N b - - 0 1",
        "R6k/8/6K1/8/8/8/8/8 b - - 0 1",
        "7k/8/6K1/8/8/8/8/R7 w - - 0 1",
    };
    for (const char* fen : fens) {
        Position position;
        clearPosition(&position);
        if (readFen(fen, &position) != 0) continue;
        initializePosition(&position);
        (void)probeTablebase(&position);
    }
    return 0;
}
