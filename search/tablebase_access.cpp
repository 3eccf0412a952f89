#include "search/tablebase_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "board/fen.h"
#include "board/io.h"
#include "board/position.h"
#include "board/tools.h"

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
// Tables whose file failed a read during the search: out of use until the next directory.
static std::atomic<bool> tableUnreadable[MAX_TABLES];
static int tableScheme = 0;
static char tableDirectory[DIRECTORY_LIMIT + 1];
// What the library reads: tableDirectory, or a private one that holds only the sound files.
static char libraryDirectory[DIRECTORY_LIMIT + 1];
static bool libraryOpen = false;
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
    if (libraryPaths != nullptr) libraryPaths = tbpaths_add(libraryPaths, libraryDirectory);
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

static int probeLibrary(int slot, Color side, TablebaseIndex index) {
    const TableRecord& table = tables[slot];
    LibrarySide white, black;
    const int enPassantSquare = unpackIndex(table, index, &white, &black);
    const unsigned epSquare = enPassantSquare == TB_NO_EN_PASSANT ? static_cast<unsigned>(tb_NOSQUARE)
                                                                  : static_cast<unsigned>(enPassantSquare);
    unsigned info = tb_UNKNOWN, plies = 0;
    const int found = tb_probe_hard(static_cast<unsigned>(side), epSquare, tb_NOCASTLE, white.squares, black.squares,
                                    white.pieces, black.pieces, &info, &plies);
    // The cache is on and the file passed its checks, so a refusal is a failed read: the table
    // goes out of use and the search goes on without it.
    if (!found) {
        tableUnreadable[slot].store(true, std::memory_order_relaxed);
        printMessage("*** Could not read tablebase %s; it is left out. ***\n", table.name);
        return TB_NO_VALUE;
    }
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
static int probeLibrary(int, Color, TablebaseIndex) { return TB_NO_VALUE; }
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

// ---- Damaged table files. -------------------------------------------------------------------
// The library trusts its files: an empty, cut or foreign file crashes its probe or makes it
// fail. So before any table is in use each file is checked, first by its kind and the block
// offsets of its header against its size, then by a few probes in a child process, where a
// crash or an exit inside the library ends only the child. A file that fails is left out.

// A compressed file's header: at HEADER_END_AT the end of the header as a 32-bit little-endian
// word; from OFFSETS_AT up to that end the offsets of the blocks, rising, the first at the end
// of the header and the last at the end of the file.
constexpr int HEADER_END_AT = 32;
constexpr int OFFSETS_AT = 40;

static std::uint32_t readWord(const unsigned char* bytes) {
    return bytes[0] | static_cast<std::uint32_t>(bytes[1]) << 8 | static_cast<std::uint32_t>(bytes[2]) << 16 |
           static_cast<std::uint32_t>(bytes[3]) << 24;
}

static bool hasSoundBlockOffsets(int file, std::uint64_t size) {
    unsigned char head[OFFSETS_AT];
    if (pread(file, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return false;
    const std::uint32_t end = readWord(head + HEADER_END_AT);
    if (end < OFFSETS_AT + 8 || (end - OFFSETS_AT) % 4 != 0 || end > size) return false;
    std::uint32_t previous = end;
    unsigned char chunk[4096];
    for (std::uint64_t at = OFFSETS_AT; at < end; at += sizeof chunk) {
        const std::size_t length = std::min<std::size_t>(sizeof chunk, end - at);
        if (pread(file, chunk, length, static_cast<off_t>(at)) != static_cast<ssize_t>(length)) return false;
        for (std::size_t i = 0; i < length; i += 4) {
            const std::uint32_t offset = readWord(chunk + i);
            if (offset < previous || offset > size || (at == OFFSETS_AT && i == 0 && offset != end)) return false;
            previous = offset;
        }
    }
    return previous == size;
}

// A link may name a table elsewhere, but only a regular file can be one, and a pipe must not
// block the check.
static bool hasSoundFile(const char* path, int scheme) {
    const int file = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) return false;
    struct stat status;
    bool sound = fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
    // The uncompressed scheme is left to the probes in the child.
    if (sound && scheme > 0) sound = hasSoundBlockOffsets(file, static_cast<std::uint64_t>(status.st_size));
    close(file);
    return sound;
}

static void getTablePath(const TableRecord& table, char* path, std::size_t size) {
    std::snprintf(path, size, "%.*s/%.*s%.8s", DIRECTORY_LIMIT, tableDirectory, MAX_MEN, table.name,
                  schemeSuffix[tableScheme]);
}

#if QUILLMARE_HAVE_GAVIOTATB
constexpr int SAMPLE_PROBES = 4;
constexpr std::size_t CHILD_CACHE_BYTES = std::size_t{1} << 20;
constexpr int CHILD_WITHOUT_LIBRARY = 3;
constexpr Piece engineKind[5] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN};

// Probes a few legal positions of the table, alternately with each side to move; false as soon
// as the library cannot read one. The squares follow a fixed sequence, so every run probes the
// same positions.
static bool probeSamplePositions(const TableRecord& table) {
    std::uint32_t seed = 0x2545f491u;
    const auto nextSquare = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>(seed >> 26);
    };
    int probed = 0;
    for (int attempt = 0; attempt < 10000 && probed < SAMPLE_PROBES; ++attempt) {
        Position position;
        clearPosition(&position);
        LibrarySide sides[2];
        bool placed = true;
        for (int colour = 0; colour < 2 && placed; ++colour) {
            int men = 0;
            const auto place = [&](Piece piece, unsigned char libraryPiece) {
                const int square = nextSquare();
                const bool pawnRank = getRank(square) == 0 || getRank(square) == 7;
                if (position.board[square] != NO_PIECE || (pieceType(piece) == PAWN && pawnRank)) placed = false;
                position.board[square] = piece;
                sides[colour].squares[men] = static_cast<unsigned>(square);
                sides[colour].pieces[men++] = libraryPiece;
            };
            place(KING | colour, tb_KING);
            for (int kind = 0; kind < 5; ++kind) {
                for (int n = 0; n < table.counts[colour * 5 + kind]; ++n)
                    place(engineKind[kind] | colour, libraryKind[kind]);
            }
            sides[colour].squares[men] = tb_NOSQUARE;
            sides[colour].pieces[men] = tb_NOPIECE;
        }
        position.activeColor = probed % 2 == 0 ? WHITE : BLACK;
        if (!placed || isPlayablePosition(&position) == 0) continue;
        unsigned info = tb_UNKNOWN, plies = 0;
        if (!tb_probe_hard(static_cast<unsigned>(position.activeColor), tb_NOSQUARE, tb_NOCASTLE, sides[WHITE].squares,
                           sides[BLACK].squares, sides[WHITE].pieces, sides[BLACK].pieces, &info, &plies)) {
            return false;
        }
        ++probed;
    }
    return true;
}

// The child: one verdict byte per table from the first on, then a normal exit.
[[noreturn]] static void runProbeChild(int channel, int first, const bool* sound) {
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
    }
    if (!openLibrary()) _exit(CHILD_WITHOUT_LIBRARY);
    tbcache_restart(CHILD_CACHE_BYTES, 0);
    if (!tbcache_is_on()) _exit(CHILD_WITHOUT_LIBRARY);
    for (int t = first; t < tableCount; ++t) {
        const unsigned char verdict = sound[t] && probeSamplePositions(tables[t]) ? 1 : 0;
        if (write(channel, &verdict, 1) != 1) _exit(CHILD_WITHOUT_LIBRARY);
    }
    _exit(0);
}

// A child that dies blames the table it was probing; the next child goes on behind it. Runs
// only while no search runs, so the process has no other thread to lose in the child.
static void probeTablesInChildren(bool* sound) {
    int next = 0;
    while (next < tableCount) {
        int channel[2];
        if (pipe(channel) != 0) return;
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child < 0) {
            close(channel[0]);
            close(channel[1]);
            return;
        }
        if (child == 0) {
            close(channel[0]);
            runProbeChild(channel[1], next, sound);
        }
        close(channel[1]);
        for (;;) {
            unsigned char verdict;
            const ssize_t count = read(channel[0], &verdict, 1);
            if (count < 0 && errno == EINTR) continue;
            if (count != 1 || next >= tableCount) break;
            sound[next] = sound[next] && verdict != 0;
            ++next;
        }
        close(channel[0]);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // Without the library in the child the parent cannot open it either: nothing to blame.
        if (WIFEXITED(status) && WEXITSTATUS(status) == CHILD_WITHOUT_LIBRARY) return;
        if (next < tableCount) sound[next++] = false;
    }
}
#else
static void probeTablesInChildren(bool*) {}
#endif

// The library reads the header of every table file it finds when it starts, and a damaged one
// makes it ask for absurd amounts of memory or worse. So unless every file is sound it reads a
// private directory of links to the sound files only; the directory is removed with the next
// one and when the process ends.
static char privateDirectory[DIRECTORY_LIMIT + 1] = "";
static pid_t privateDirectoryOwner = 0;

static void removePrivateDirectory() {
    // A child that the library ends must not take the directory from its parent.
    if (privateDirectory[0] == '\0' || getpid() != privateDirectoryOwner) return;
    if (DIR* folder = opendir(privateDirectory)) {
        while (const dirent* entry = readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                unlinkat(dirfd(folder), entry->d_name, 0);
            }
        }
        closedir(folder);
    }
    rmdir(privateDirectory);
    privateDirectory[0] = '\0';
}

// Points the library at the sound files alone; false when that cannot be arranged.
static bool setLibraryDirectory(const bool* sound) {
    removePrivateDirectory();
    if (std::all_of(sound, sound + tableCount, [](bool b) { return b; })) {
        std::strcpy(libraryDirectory, tableDirectory);
        return true;
    }
    static const bool cleanupRegistered = std::atexit(removePrivateDirectory) == 0;
    const char* temporary = std::getenv("TMPDIR");
    if (temporary == nullptr || temporary[0] == '\0') temporary = "/tmp";
    char absolute[4096];
    const int length =
        std::snprintf(privateDirectory, sizeof privateDirectory, "%s/quillmare-tablebases-XXXXXX", temporary);
    if (!cleanupRegistered || length <= 0 || static_cast<std::size_t>(length) >= sizeof privateDirectory ||
        mkdtemp(privateDirectory) == nullptr || realpath(tableDirectory, absolute) == nullptr) {
        privateDirectory[0] = '\0';
        return false;
    }
    privateDirectoryOwner = getpid();
    for (int t = 0; t < tableCount; ++t) {
        if (!sound[t]) continue;
        char target[sizeof absolute + 32], link[sizeof privateDirectory + 32];
        // A cut name would link the wrong file: no link at all, then.
        const int targetLength =
            std::snprintf(target, sizeof target, "%s/%s%s", absolute, tables[t].name, schemeSuffix[tableScheme]);
        const int linkLength =
            std::snprintf(link, sizeof link, "%s/%s%s", privateDirectory, tables[t].name, schemeSuffix[tableScheme]);
        if (targetLength <= 0 || static_cast<std::size_t>(targetLength) >= sizeof target || linkLength <= 0 ||
            static_cast<std::size_t>(linkLength) >= sizeof link || symlink(target, link) != 0) {
            removePrivateDirectory();
            return false;
        }
    }
    std::strcpy(libraryDirectory, privateDirectory);
    return true;
}

static void leaveOutDamagedTables() {
    bool sound[MAX_TABLES];
    char path[DIRECTORY_LIMIT + 16 + MAX_MEN];
    for (int t = 0; t < tableCount; ++t) {
        getTablePath(tables[t], path, sizeof path);
        sound[t] = hasSoundFile(path, tableScheme);
    }
    bool checked[MAX_TABLES];
    std::copy(sound, sound + tableCount, checked);
    bool arranged = setLibraryDirectory(sound);
    if (arranged) {
        probeTablesInChildren(sound);
        if (!std::equal(sound, sound + tableCount, checked)) arranged = setLibraryDirectory(sound);
    }
    if (!arranged) {
        printMessage("*** The damaged tablebase files in %s cannot be set apart; no tablebases are used. ***\n",
                     tableDirectory);
        tableCount = 0;
        return;
    }
    int kept = 0;
    for (int t = 0; t < tableCount; ++t) {
        if (sound[t]) {
            tables[kept++] = tables[t];
        } else {
            getTablePath(tables[t], path, sizeof path);
            printMessage("*** Tablebase file %s is damaged; it is left out. ***\n", path);
        }
    }
    tableCount = kept;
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
    removePrivateDirectory();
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
    for (std::atomic<bool>& unreadable : tableUnreadable) unreadable.store(false, std::memory_order_relaxed);
    if (scanDirectory(directory) == 0) return 0;
    leaveOutDamagedTables();
    if (tableCount == 0 || !openLibrary()) tableCount = 0;
    return tableCount;
}

// The library allocates its cache itself, so the buffer is not needed.
static int setCache(void*, std::uint64_t bytes) {
    if (bytes == 0) return 0;
    if (bytes > SIZE_MAX || bytes > getPhysicalMemory()) return 0;
    if (!setLibraryCache(bytes)) return 0;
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
static int isTableAvailable(int tableId, Color side) {
    return isTableId(tableId) && (side == WHITE || side == BLACK) &&
           !tableUnreadable[tableId - 1].load(std::memory_order_relaxed);
}

static TablebaseIndexFunction getIndexFunction(int tableId, Color side) {
    return isTableAvailable(tableId, side) ? indexFunctions[tableId - 1] : nullptr;
}

static int probe(int tableId, Color side, TablebaseIndex index) {
    // The library marks a table as broken after a probe without a cache, so none is made.
    if (!isTableAvailable(tableId, side) || !isLibraryCacheOn()) return TB_NO_VALUE;
    if (!libraryOpen && !openLibrary()) return TB_NO_VALUE;
    return probeLibrary(tableId - 1, side, index);
}

const TablebaseAccess libraryTablebaseAccess = {
    initializeTables, setCache, closeFiles, findTable, isTableAvailable, getIndexFunction, probe, true,
};

TablebaseAccess tablebaseAccess = libraryTablebaseAccess;
