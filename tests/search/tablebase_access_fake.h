#pragma once
// A scripted tablebase access layer for the tests of its callers. A test fills
// `fakeTablebase` (materials to ids, absent files, values by id, side and index), installs it
// with FakeTablebaseScope and reads back what the caller handed over. Ids may be negative, as
// the real layer's are for the exchanged colours.
//
// The fake's index function packs only the two king squares, the en passant square and the
// inverted flag (getFakeIndex), so a value is found only when those arrive as scripted; it
// also keeps a copy of all sixteen slots of both lists.

#include <cstdint>
#include <utility>
#include <vector>

#include "search/tablebase_access.h"

enum class FakeTablebaseCall {
    initialize,
    setCache,
    closeFiles,
    findTable,
    tableAvailable,
    indexFunction,
    index,
    probe,
};

struct FakeTablebaseMaterial {
    int counts[TB_PIECE_COUNTS];
    int id;  // what tbFindTable answers for these counts; negative for the exchanged colours
};

struct FakeTablebaseValue {
    int id;  // the id as tbProbe receives it (positive)
    Color side;
    TablebaseIndex index;
    int value;
};

struct FakeTablebase {
    // The script.
    int initializeResult = 1;
    std::vector<FakeTablebaseMaterial> materials;
    std::vector<std::pair<int, Color>> missingFiles;  // (id, side) pairs whose file is absent
    std::vector<FakeTablebaseValue> values;           // anything else probes to TB_NO_VALUE
    std::uint64_t cacheLimit = UINT64_MAX;            // larger caches are refused, as empty ones are
    // Called at the start of every operation, e.g. to look at a lock the caller should hold.
    void (*observer)(FakeTablebaseCall call) = nullptr;

    // What the caller handed over.
    std::vector<FakeTablebaseCall> calls;
    std::vector<const char*> directories;
    void* cacheBuffer = nullptr;  // the buffer in use: the last one accepted
    std::uint64_t cacheBytes = 0;
    int lastCounts[TB_PIECE_COUNTS] = {};
    int lastFirstList[TB_LIST_SLOTS] = {};
    int lastSecondList[TB_LIST_SLOTS] = {};
    int lastEnPassantSquare = -1;
    int lastInverted = -1;
    int lastTableId = 0;
    Color lastSide = -1;
};

extern FakeTablebase fakeTablebase;
extern const TablebaseAccess fakeTablebaseAccess;

// The index that the fake's index function gives for these arguments.
constexpr TablebaseIndex getFakeIndex(Square firstKing, Square secondKing, int enPassantSquare, int inverted) {
    return static_cast<TablebaseIndex>(firstKing) | static_cast<TablebaseIndex>(secondKing) << 6 |
           static_cast<TablebaseIndex>(enPassantSquare) << 12 | static_cast<TablebaseIndex>(inverted) << 19;
}

// Resets fakeTablebase and installs the fake as tablebaseAccess; puts the previous layer back
// when it ends.
class FakeTablebaseScope {
   public:
    FakeTablebaseScope();
    ~FakeTablebaseScope();
    FakeTablebaseScope(const FakeTablebaseScope&) = delete;
    FakeTablebaseScope& operator=(const FakeTablebaseScope&) = delete;

   private:
    TablebaseAccess previous;
};
