#pragma once
// Tablebase: the search's binding to the tablebase access layer (search/tablebase_access.h).
// It keeps whether tables are in use, the cache buffer it hands the layer (owned here, freed
// only once the layer has taken a new one, so a refused cache leaves the old one in place)
// and a spin lock under which one probe's availability test, index and probe run as a single
// step. Values come back from the side to move's view on the engine's mate scale.
// Threads: search threads read tablebasesAvailable and probe at any time; setting the path or
// the cache and closing the files run on the main thread only while no search runs.

#include <atomic>
#include <cstdint>

#include "board/bitboard.h"
#include "board/position.h"

// What probeTablebase answers when there is no table or no known value.
constexpr int TB_NO_RESULT = 32768;
// The cache that every new tablebase directory starts with.
constexpr int TB_DEFAULT_CACHE_MEGABYTES = 4;

// 1 after the last setTablebasePath succeeded, else 0; read and written relaxed.
extern std::atomic<std::uint8_t> tablebasesAvailable;
// The buffer the layer holds as its cache (nullptr before the first accepted one, and always for
// a layer that keeps its own cache), and the size of the cache in use.
extern void* tablebaseCache;
extern std::uint64_t tablebaseCacheBytes;
// Held by a probe from the availability test to the end of the probe; never with another lock.
extern std::atomic_flag tablebaseLock;

// Clears the lock; with a start-up directory (nullptr for none), the result of setTablebasePath
// on it, else 0.
int initializeModuleTablebase(const char* tablebasePath);
// Reads the tables of the directory with a fresh default cache: 0, or -1 (tables not in use).
int setTablebasePath(const char* directory);
// Hands the layer a new cache of that many megabytes (taken as unsigned): 0; -1 when it cannot
// be allocated; -2 when the layer refuses it. On failure the previous cache stays in use.
int setTablebaseCacheSize(int megabytes);
// The value of the position from its side to move's view, or TB_NO_RESULT.
int probeTablebase(const Position* position);
// Writes the squares of the set, highest first, and their number.
void getSquareList(Bitboard set, int* count, int* squares);
// Closes every open table file.
void closeTablebases();
// Probes the self-test positions when tables are in use and came from the start-up directory; 0.
int testModuleTablebase();
