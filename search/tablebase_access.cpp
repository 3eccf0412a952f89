#include "search/tablebase_access.h"

#include <dirent.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "board/io.h"

#if QUILLMARE_HAVE_GAVIOTATB
#include <gtb-probe.h>
const bool tablebaseLibraryBuiltIn = true;
#else
const bool tablebaseLibraryBuiltIn = false;
#endif

// Every material with at most five men, in either colour order, fits.
constexpr int MAX_TABLES = 288;
constexpr int MAX_MEN = 5;
constexpr int DIRECTORY_LIMIT = 1000;
// File suffixes by compression scheme; the library reads one scheme at a time.
constexpr int SCHEME_COUNT = 5;
constexpr const char* schemeSuffix[SCHEME_COUNT] = {".gtb", ".gtb.cp1", ".gtb.cp2", ".gtb.cp3", ".gtb.cp4"};

// A table as its file names it: counts[0..4] for the side named first (the table's white),
// counts[5..9] for the other, each in the order pawns, knights, bishops, rooks, queens.
struct TableRecord {
    char name[MAX_MEN + 2];
    int counts[TB_PIECE_COUNTS];
};

static TableRecord tables[MAX_TABLES];
static int tableCount = 0;
static int tableScheme = 0;
static char tableDirectory[DIRECTORY_LIMIT + 1];
static bool libraryOpen = false;
static void* cacheBuffer = nullptr;
static std::uint64_t cacheBytes = 0;

__attribute__((format(printf, 1, 2))) static void printMessage(const char* format, ...) {
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    // Standard output carries only protocol lines in the UCI mode; there the message goes to
    // standard error as a whole line, and to the log file in every mode.
    logReport("%s", message);
    if (getUciMode()) {
        std::fputs(message, stderr);
        if (message[0] != '\0' && message[std::strlen(message) - 1] != '\n') std::fputc('\n', stderr);
        std::fflush(stderr);
    }
}

// The bytes of physical memory: a cache beyond them cannot be had and is refused before
// anything is allocated. Without an answer there is no such bound.
static std::uint64_t getPhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// ---- Index packing: six bits per square, the kings first, then the other men in list order,
// then seven bits of en passant square and the inverted flag.

constexpr int EN_PASSANT_SHIFT = 6 * MAX_MEN;
constexpr int INVERTED_SHIFT = EN_PASSANT_SHIFT + 7;
static_assert(INVERTED_SHIFT < 64);

// ---- The library: the only code that calls it. -------------------------------------------

#if QUILLMARE_HAVE_GAVIOTATB
[[noreturn]] __attribute__((format(printf, 1, 2))) static void stopOnFailure(const char* format, ...) {
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    printMessage("%s", message);
    std::exit(1);
}

static const char** libraryPaths = nullptr;

static void closeLibrary() {
    if (tb_is_initialized()) tb_done();
    if (libraryPaths != nullptr) libraryPaths = tbpaths_done(libraryPaths);
    libraryOpen = false;
}

static bool openLibrary() {
    closeLibrary();
    libraryPaths = tbpaths_init();
    if (libraryPaths != nullptr) libraryPaths = tbpaths_add(libraryPaths, tableDirectory);
    if (libraryPaths == nullptr) stopOnFailure("*** Out of memory for the tablebase directory. ***\n");
    tb_init(0, tableScheme, libraryPaths);
    libraryOpen = tb_is_initialized() && tb_availability() != 0;
    if (!libraryOpen) closeLibrary();
    return libraryOpen;
}

// The library takes any size and reports a failed allocation only through tbcache_is_on, so
// every change is checked there and undone when it failed.
static bool setLibraryCache(std::uint64_t bytes) {
    const int wdlFraction = 0;  // only distances to mate are probed
    tbcache_restart(static_cast<std::size_t>(bytes), wdlFraction);
    if (tbcache_is_on()) return true;
    if (cacheBytes != 0) {
        tbcache_restart(static_cast<std::size_t>(cacheBytes), wdlFraction);
        if (!tbcache_is_on()) {
            stopOnFailure("*** Could not allocate the tablebase cache again (%" PRIu64 " bytes). ***\n", cacheBytes);
        }
    }
    return false;
}

static bool isLibraryCacheOn() { return tbcache_is_on() != 0; }

// Squares and kinds as the library takes them, king first, with their end marks.
struct LibrarySide {
    unsigned squares[MAX_MEN + 1];
    unsigned char pieces[MAX_MEN + 1];
};

// The library's codes for the kinds of the piece lists, pawns first.
constexpr unsigned char libraryKind[5] = {tb_PAWN, tb_KNIGHT, tb_BISHOP, tb_ROOK, tb_QUEEN};

// Unpacks an index into the library's lists with the first side as white; returns the en
// passant square. An inverted index came from the exchanged colours, so the board is mirrored
// to let that side's pawns run up the board as the table's white pawns do.
static int unpackIndex(const TableRecord& table, TablebaseIndex index, LibrarySide* white, LibrarySide* black) {
    const bool inverted = (index >> INVERTED_SHIFT & 1) != 0;
    const unsigned mirror = inverted ? 56 : 0;
    LibrarySide* sides[2] = {white, black};
    int shift = 12;
    for (int colour = 0; colour < 2; ++colour) {
        LibrarySide* side = sides[colour];
        side->squares[0] = static_cast<unsigned>(index >> (6 * colour) & 63) ^ mirror;
        side->pieces[0] = tb_KING;
        int men = 1;
        for (int kind = 0; kind < 5; ++kind) {
            for (int n = 0; n < table.counts[colour * 5 + kind]; ++n) {
                side->squares[men] = static_cast<unsigned>(index >> shift & 63) ^ mirror;
                side->pieces[men++] = libraryKind[kind];
                shift += 6;
            }
        }
        side->squares[men] = tb_NOSQUARE;
        side->pieces[men] = tb_NOPIECE;
    }
    const int ep = static_cast<int>(index >> EN_PASSANT_SHIFT & 127);
    return ep == TB_NO_EN_PASSANT ? ep : ep ^ static_cast<int>(mirror);
}

static int probeLibrary(const TableRecord& table, Color side, TablebaseIndex index) {
    LibrarySide white, black;
    const int enPassantSquare = unpackIndex(table, index, &white, &black);
    const unsigned epSquare = enPassantSquare == TB_NO_EN_PASSANT ? static_cast<unsigned>(tb_NOSQUARE)
                                                                  : static_cast<unsigned>(enPassantSquare);
    unsigned info = tb_UNKNOWN, plies = 0;
    const int found = tb_probe_hard(static_cast<unsigned>(side), epSquare, tb_NOCASTLE, white.squares, black.squares,
                                    white.pieces, black.pieces, &info, &plies);
    // The cache is on and the file was there at start-up, so a refusal is a failed read.
    if (!found) stopOnFailure("*** Could not read tablebase %s. ***\n", table.name);
    const int d = static_cast<int>(plies);
    switch (info & tb_RESMASK) {
        case tb_DRAW: return 0;
        case tb_WMATE:
        case tb_BMATE: {
            const bool sideMates = (info & tb_RESMASK) == (side == WHITE ? tb_WMATE : tb_BMATE);
            return sideMates ? getTbMatingValue((d + 1) / 2) : getTbMatedValue(d / 2);
        }
        default: return TB_NO_VALUE;  // an illegal position
    }
}
#else
static void closeLibrary() { libraryOpen = false; }
static bool openLibrary() { return false; }
static bool setLibraryCache(std::uint64_t) { return true; }
static bool isLibraryCacheOn() { return false; }
static int probeLibrary(const TableRecord&, Color, TablebaseIndex) { return TB_NO_VALUE; }
#endif

// ---- Table files. ---------------------------------------------------------------------------

static int getKind(char letter) {
    switch (letter) {
        case 'p': return 0;
        case 'n': return 1;
        case 'b': return 2;
        case 'r': return 3;
        case 'q': return 4;
        default: return -1;
    }
}

// Reads a name such as "krpkb.gtb.cp4" into a table record and its scheme; false for any
// other file.
static bool parseTableName(const char* fileName, TableRecord* table, int* scheme) {
    if (fileName[0] != 'k') return false;
    std::memset(table, 0, sizeof *table);
    int kings = 1, men = 1, length = 1;
    for (; fileName[length] != '\0' && fileName[length] != '.'; ++length) {
        const char letter = fileName[length];
        if (++men > MAX_MEN) return false;
        if (letter == 'k') {
            if (++kings > 2) return false;
            continue;
        }
        const int kind = getKind(letter);
        if (kind < 0) return false;
        table->counts[(kings - 1) * 5 + kind] += 1;
    }
    if (kings != 2 || men < 3) return false;
    for (int s = 0; s < SCHEME_COUNT; ++s) {
        if (std::strcmp(fileName + length, schemeSuffix[s]) == 0) {
            std::memcpy(table->name, fileName, length);
            table->name[length] = '\0';
            *scheme = s;
            return true;
        }
    }
    return false;
}

// Collects the tables of the directory in the scheme that most of them use.
static int scanDirectory(const char* directory) {
    DIR* folder = opendir(directory);
    if (folder == nullptr) return 0;
    static TableRecord found[SCHEME_COUNT][MAX_TABLES];
    int foundCount[SCHEME_COUNT] = {};
    while (const dirent* entry = readdir(folder)) {
        TableRecord table;
        int scheme;
        if (parseTableName(entry->d_name, &table, &scheme) && foundCount[scheme] < MAX_TABLES) {
            found[scheme][foundCount[scheme]++] = table;
        }
    }
    closedir(folder);
    // The recommended scheme wins a tie.
    int best = SCHEME_COUNT - 1;
    for (int s = 0; s < SCHEME_COUNT; ++s) {
        if (foundCount[s] > foundCount[best]) best = s;
    }
    tableScheme = best;
    tableCount = foundCount[best];
    std::copy(found[best], found[best] + tableCount, tables);
    // Ids in name order, the same for every run over the same directory.
    std::sort(tables, tables + tableCount,
              [](const TableRecord& a, const TableRecord& b) { return std::strcmp(a.name, b.name) < 0; });
    return tableCount;
}

static TablebaseIndex packIndex(const TableRecord& table, const int* firstList, const int* secondList,
                                int enPassantSquare, int inverted) {
    TablebaseIndex index = static_cast<TablebaseIndex>(firstList[TB_KING_SLOT] & 63) |
                           static_cast<TablebaseIndex>(secondList[TB_KING_SLOT] & 63) << 6;
    int shift = 12;
    for (int colour = 0; colour < 2; ++colour) {
        const int* list = colour == 0 ? firstList : secondList;
        for (int kind = 0; kind < 5; ++kind) {
            for (int n = 0; n < table.counts[colour * 5 + kind]; ++n) {
                index |= static_cast<TablebaseIndex>(list[kind * 3 + n] & 63) << shift;
                shift += 6;
            }
        }
    }
    const int ep = enPassantSquare >= 0 && enPassantSquare < 64 ? enPassantSquare : TB_NO_EN_PASSANT;
    index |= static_cast<TablebaseIndex>(ep) << EN_PASSANT_SHIFT;
    index |= static_cast<TablebaseIndex>(inverted != 0) << INVERTED_SHIFT;
    return index;
}

template <int Slot>
static TablebaseIndex computeTableIndex(const int* firstList, const int* secondList, int enPassantSquare,
                                        int inverted) {
    return packIndex(tables[Slot], firstList, secondList, enPassantSquare, inverted);
}

template <std::size_t... Slots>
static constexpr std::array<TablebaseIndexFunction, MAX_TABLES> makeIndexFunctions(std::index_sequence<Slots...>) {
    return {&computeTableIndex<static_cast<int>(Slots)>...};
}

// An index function must know its table's men without being told the id: one per slot.
static constexpr auto indexFunctions = makeIndexFunctions(std::make_index_sequence<MAX_TABLES>{});

// ---- The seven operations. ------------------------------------------------------------------

static bool isTableId(int tableId) { return tableId >= 1 && tableId <= tableCount; }

static int initializeTables(const char* directory) {
    closeLibrary();
    tableCount = 0;
    if (directory == nullptr) return 0;
    if (std::strlen(directory) > DIRECTORY_LIMIT) {
        printMessage("*** Tablebase directory name too long: %.60s... ***\n", directory);
        return 0;
    }
    if (!tablebaseLibraryBuiltIn) {
        printMessage("*** This build has no tablebase support: no tablebases in %s. ***\n", directory);
        return 0;
    }
    std::strcpy(tableDirectory, directory);
    if (scanDirectory(directory) == 0) return 0;
    if (!openLibrary()) tableCount = 0;
    return tableCount;
}

static int setCache(void* buffer, std::uint64_t bytes) {
    if (buffer == nullptr || bytes == 0) return 0;
    if (bytes > SIZE_MAX || bytes > getPhysicalMemory()) return 0;
    if (!setLibraryCache(bytes)) return 0;
    cacheBuffer = buffer;
    cacheBytes = bytes;
    return 1;
}

static void closeFiles() { closeLibrary(); }

static bool countsMatch(const int* counts, const TableRecord& table, bool exchanged) {
    for (int i = 0; i < TB_PIECE_COUNTS; ++i) {
        const int tableCountsIndex = exchanged ? (i + 5) % TB_PIECE_COUNTS : i;
        if (counts[i] != table.counts[tableCountsIndex]) return false;
    }
    return true;
}

static int findTable(const int* pieceCounts) {
    for (int t = 0; t < tableCount; ++t) {
        if (countsMatch(pieceCounts, tables[t], false)) return t + 1;
    }
    for (int t = 0; t < tableCount; ++t) {
        if (countsMatch(pieceCounts, tables[t], true)) return -(t + 1);
    }
    return 0;
}

// One file holds both sides to move.
static int isTableAvailable(int tableId, Color side) { return isTableId(tableId) && (side == WHITE || side == BLACK); }

static TablebaseIndexFunction getIndexFunction(int tableId, Color side) {
    return isTableAvailable(tableId, side) ? indexFunctions[tableId - 1] : nullptr;
}

static int probe(int tableId, Color side, TablebaseIndex index) {
    // The library marks a table as broken after a probe without a cache, so none is made.
    if (!isTableAvailable(tableId, side) || !isLibraryCacheOn()) return TB_NO_VALUE;
    if (!libraryOpen && !openLibrary()) return TB_NO_VALUE;
    return probeLibrary(tables[tableId - 1], side, index);
}

const TablebaseAccess libraryTablebaseAccess = {
    initializeTables, setCache, closeFiles, findTable, isTableAvailable, getIndexFunction, probe,
};

TablebaseAccess tablebaseAccess = libraryTablebaseAccess;
