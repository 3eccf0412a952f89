/*
 * Answers the tablebase operations from the script in fakeTablebase and records there what the
 * caller passed. Each operation goes through noteCall first, then stores its arguments and looks
 * up its result. FakeTablebaseScope swaps this table of functions in for the current layer, so all
 * scopes share one script and one record.
 */
#include "tests/search/tablebase_access_fake.h"

#include <algorithm>
#include <cstring>

FakeTablebase fakeTablebase;

// The observer runs before the call is recorded, so it sees the list of calls and the last
// arguments as they were before this operation.
static void noteCall(FakeTablebaseCall call) {
    if (fakeTablebase.observer != nullptr) fakeTablebase.observer(call);
    fakeTablebase.calls.push_back(call);
}

static int fakeInitialize(const char* directory) {
    noteCall(FakeTablebaseCall::initialize);
    // Keeps the pointer, not the text: the caller's string must live until the test reads it.
    fakeTablebase.directories.push_back(directory);
    return fakeTablebase.initializeResult;
}

static int fakeSetCache(void* buffer, std::uint64_t bytes) {
    noteCall(FakeTablebaseCall::setCache);
    // A refused cache leaves the buffer accepted earlier in place.
    if (buffer == nullptr || bytes == 0 || bytes > fakeTablebase.cacheLimit) return 0;
    fakeTablebase.cacheBuffer = buffer;
    fakeTablebase.cacheBytes = bytes;
    return 1;
}

static void fakeCloseFiles() { noteCall(FakeTablebaseCall::closeFiles); }

static int fakeFindTable(const int* pieceCounts) {
    noteCall(FakeTablebaseCall::findTable);
    std::copy(pieceCounts, pieceCounts + TB_PIECE_COUNTS, fakeTablebase.lastCounts);
    for (const FakeTablebaseMaterial& material : fakeTablebase.materials) {
        if (std::equal(pieceCounts, pieceCounts + TB_PIECE_COUNTS, material.counts)) return material.id;
    }
    return 0;
}

// Ids are scripted with their sign but asked for as positive: material -5 makes table 5 known.
static bool isScriptedId(int tableId) {
    return std::any_of(
        fakeTablebase.materials.begin(), fakeTablebase.materials.end(),
        [tableId](const FakeTablebaseMaterial& material) { return material.id == tableId || material.id == -tableId; });
}

static int fakeTableAvailable(int tableId, Color side) {
    noteCall(FakeTablebaseCall::tableAvailable);
    fakeTablebase.lastTableId = tableId;
    fakeTablebase.lastSide = side;
    const auto& missing = fakeTablebase.missingFiles;
    return tableId > 0 && isScriptedId(tableId) &&
           std::find(missing.begin(), missing.end(), std::make_pair(tableId, side)) == missing.end();
}

static TablebaseIndex fakeIndex(const int* firstList, const int* secondList, int enPassantSquare, int inverted) {
    noteCall(FakeTablebaseCall::index);
    // Copies every slot, so both lists must have full length even if few pieces are on the board.
    std::memcpy(fakeTablebase.lastFirstList, firstList, sizeof fakeTablebase.lastFirstList);
    std::memcpy(fakeTablebase.lastSecondList, secondList, sizeof fakeTablebase.lastSecondList);
    fakeTablebase.lastEnPassantSquare = enPassantSquare;
    fakeTablebase.lastInverted = inverted;
    // The masks keep each argument inside its own field of the index; a wider value would spill
    // into the next one.
    return getFakeIndex(firstList[TB_KING_SLOT] & 63, secondList[TB_KING_SLOT] & 63, enPassantSquare & 127,
                        inverted & 1);
}

static TablebaseIndexFunction fakeIndexFunction(int tableId, Color side) {
    noteCall(FakeTablebaseCall::indexFunction);
    fakeTablebase.lastTableId = tableId;
    fakeTablebase.lastSide = side;
    return tableId > 0 && isScriptedId(tableId) ? fakeIndex : nullptr;
}

static int fakeProbe(int tableId, Color side, TablebaseIndex index) {
    noteCall(FakeTablebaseCall::probe);
    fakeTablebase.lastTableId = tableId;
    fakeTablebase.lastSide = side;
    // The first entry that matches id, side and index wins.
    for (const FakeTablebaseValue& value : fakeTablebase.values) {
        if (value.id == tableId && value.side == side && value.index == index) return value.value;
    }
    return TB_NO_VALUE;
}

const TablebaseAccess fakeTablebaseAccess = {
    fakeInitialize,     fakeSetCache,      fakeCloseFiles, fakeFindTable,
    fakeTableAvailable, fakeIndexFunction, fakeProbe,      false,
};

// The old layer is saved before the body overwrites it, so nested scopes unwind in order.
FakeTablebaseScope::FakeTablebaseScope() : previous(tablebaseAccess) {
    fakeTablebase = FakeTablebase{};
    tablebaseAccess = fakeTablebaseAccess;
}

// The record in fakeTablebase stays readable until the next scope resets it.
FakeTablebaseScope::~FakeTablebaseScope() { tablebaseAccess = previous; }
