/*
 * Keeps an opening book in two files, fills it from the games of a PGN file and picks a weighted
 * random move from it. A key selects a bucket of the index, the bucket's chain leads to the entry
 * with that key, and this entry points to the first record of the position's move chain in the
 * move file. Links are byte offsets and new records go behind the last one, so the two counts in
 * BookRecord must follow every append: they give the next free offset and also bound the chain
 * walks. A new book needs openBook and then initializeBookIndex before moves are added, and
 * closeBook at the end, whose result belongs to the success of a build.
 */
#include "frontend/book.h"

#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "board/io.h"
#include "board/text.h"
#include "board/tools.h"
#include "frontend/pgn_game.h"
#include "frontend/pgn_reader.h"

// Static storage starts zeroed, so until a book is opened the file pointers are null and
// getBookMove answers NO_MOVE.
BookRecord globalBook;

// getBookMoves checks only BOOK_MAX_MOVES before it stores into a MoveList, so raising that limit
// alone would let it write past the list.
static_assert(BOOK_MAX_MOVES <= MAX_MOVES, "the taken book moves fit a move list");

// ---- Files and records --------------------------------------------------------------------

// Every access seeks first, so a stream buffer would only be refilled and thrown away.
static std::FILE* unbuffered(std::FILE* file) {
    // setvbuf has to come before any other operation on the stream, hence right after the open. A
    // null file passes through, so callers test the result only once.
    if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

// The order of the modes matters: "r+" keeps existing contents, "w+" would empty a file and so is
// tried only after "r+" has failed, and "r" is left for a file that may only be read. The flag is
// set but not cleared here, so one read-only file makes the whole book read-only.
static std::FILE* openBookFile(const char* fileName, std::uint8_t* readOnly) {
    if (std::FILE* file = std::fopen(fileName, "r+")) return unbuffered(file);
    if (std::FILE* file = std::fopen(fileName, "w+")) return unbuffered(file);
    std::FILE* file = std::fopen(fileName, "r");
    if (file != nullptr) *readOnly = 1;
    return unbuffered(file);
}

// The format counts (size + 1) >> 4 records, capped here at the int range.
static int getRecordCount(std::FILE* file) {
    if (fseeko(file, 0, SEEK_END) != 0) return 0;
    const std::int64_t size = ftello(file);
    if (size < 0) return 0;
    // (size + 1) >> 4 without the overflow of a size that is the largest offset (a directory's).
    const std::int64_t count = (size >> 4) + ((size & 15) == 15 ? 1 : 0);
    // A file of 175 bytes gives 11 records, since a tail of 15 bytes counts as one, while 174
    // bytes give 10.
    return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

// The counts come from the file sizes alone. Files just created give 0 and hold no buckets yet, so
// initializeBookIndex must run before anything is added to them.
int openBook(BookRecord* book, const char* name) {
    const std::string indexName = std::string(name) + ".bki", moveName = std::string(name) + ".bkm";
    book->readOnly = 0;
    book->indexFile = openBookFile(indexName.c_str(), &book->readOnly);
    book->moveFile = openBookFile(moveName.c_str(), &book->readOnly);
    book->numberOfIndexEntries = book->indexFile != nullptr ? getRecordCount(book->indexFile) : 0;
    book->numberOfMoveEntries = book->moveFile != nullptr ? getRecordCount(book->moveFile) : 0;
    if (book->indexFile != nullptr && book->moveFile != nullptr) return 0;
    // If only one file could be opened, it is closed again here. The counts are cleared with it,
    // so the record matches a book without contents.
    closeBook(book);
    book->numberOfIndexEntries = book->numberOfMoveEntries = 0;
    return -1;
}

int closeBook(BookRecord* book) {
    int result = 0;
    for (std::FILE** file : {&book->indexFile, &book->moveFile}) {
        // The stream is gone even when fclose fails, so the pointer is cleared either way. That
        // also makes a second closeBook do nothing and return 0.
        if (*file != nullptr && std::fclose(*file) != 0) result = -1;
        *file = nullptr;
    }
    return result;
}

// Least significant byte first, by shifts, so the byte order of the machine has no influence:
// 10107 (0x277B) in two bytes becomes 7B 27. Bits above the width are dropped.
static void putUnsigned(unsigned char* bytes, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Starts at the highest byte and shifts it up: 7B 27 gives 0x27 and then 0x277B.
static std::uint64_t getUnsigned(const unsigned char* bytes, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

void encodeBookIndexEntry(const BookIndexEntry* entry, unsigned char bytes[BOOK_RECORD_SIZE]) {
    putUnsigned(bytes, entry->hashValue, 8);
    // BOOK_NO_ENTRY is stored as four FF bytes, and the cast to a signed type in the decoder turns
    // them back into -1.
    putUnsigned(bytes + 8, static_cast<std::uint32_t>(entry->nextEntry), 4);
    putUnsigned(bytes + 12, static_cast<std::uint32_t>(entry->firstMoveEntry), 4);
}

void decodeBookIndexEntry(const unsigned char bytes[BOOK_RECORD_SIZE], BookIndexEntry* entry) {
    entry->hashValue = getUnsigned(bytes, 8);
    entry->nextEntry = static_cast<std::int32_t>(getUnsigned(bytes + 8, 4));
    entry->firstMoveEntry = static_cast<std::int32_t>(getUnsigned(bytes + 12, 4));
}

void encodeBookMoveEntry(const BookMoveEntry* entry, unsigned char bytes[BOOK_RECORD_SIZE]) {
    putUnsigned(bytes, entry->move, 2);
    putUnsigned(bytes + 2, entry->countA, 2);
    // A negative score keeps its two's complement bits: -3 is written as 0xFFFD and read back as
    // -3 through int16_t.
    putUnsigned(bytes + 4, static_cast<std::uint16_t>(entry->scoreA), 2);
    putUnsigned(bytes + 6, entry->countB, 2);
    putUnsigned(bytes + 8, static_cast<std::uint16_t>(entry->scoreB), 2);
    // The fields before this take 10 bytes. Two zero bytes bring the link to offset 12 and keep
    // undefined stack bytes out of the file; the decoder skips them.
    putUnsigned(bytes + 10, 0, 2);
    putUnsigned(bytes + 12, static_cast<std::uint32_t>(entry->nextEntry), 4);
}

void decodeBookMoveEntry(const unsigned char bytes[BOOK_RECORD_SIZE], BookMoveEntry* entry) {
    entry->move = static_cast<std::uint16_t>(getUnsigned(bytes, 2));
    entry->countA = static_cast<std::uint16_t>(getUnsigned(bytes + 2, 2));
    entry->scoreA = static_cast<std::int16_t>(getUnsigned(bytes + 4, 2));
    entry->countB = static_cast<std::uint16_t>(getUnsigned(bytes + 6, 2));
    entry->scoreB = static_cast<std::int16_t>(getUnsigned(bytes + 8, 2));
    entry->nextEntry = static_cast<std::int32_t>(getUnsigned(bytes + 12, 4));
}

// A record cut off by the end of the file counts as a failed read, and a negative offset such as
// BOOK_NO_ENTRY is refused before the seek.
static bool readRecord(std::FILE* file, unsigned char bytes[BOOK_RECORD_SIZE], std::int64_t offset) {
    return file != nullptr && offset >= 0 && fseeko(file, offset, SEEK_SET) == 0 &&
           std::fread(bytes, 1, BOOK_RECORD_SIZE, file) == BOOK_RECORD_SIZE;
}

// A seek flushes the bytes written before it, so a full disk shows at the seek or at the write.
static int writeRecord(const BookRecord* book, std::FILE* file, const unsigned char bytes[BOOK_RECORD_SIZE],
                       std::int64_t offset) {
    if (file == nullptr || book->readOnly || offset < 0) return BOOK_FAILED;
    if (fseeko(file, offset, SEEK_SET) != 0) return BOOK_FAILED;
    return std::fwrite(bytes, 1, BOOK_RECORD_SIZE, file) == BOOK_RECORD_SIZE ? BOOK_OK : BOOK_FAILED;
}

int readBookIndexEntry(BookRecord* book, BookIndexEntry* entry, std::int64_t offset) {
    unsigned char bytes[BOOK_RECORD_SIZE];
    if (!readRecord(book->indexFile, bytes, offset)) {
        *entry = {0, BOOK_NO_ENTRY, BOOK_NO_ENTRY};
        return BOOK_FAILED;
    }
    decodeBookIndexEntry(bytes, entry);
    return BOOK_OK;
}

int writeBookIndexEntry(BookRecord* book, const BookIndexEntry* entry, std::int64_t offset) {
    unsigned char bytes[BOOK_RECORD_SIZE];
    encodeBookIndexEntry(entry, bytes);
    return writeRecord(book, book->indexFile, bytes, offset);
}

int readBookMoveEntry(BookRecord* book, BookMoveEntry* entry, std::int64_t offset) {
    unsigned char bytes[BOOK_RECORD_SIZE];
    if (!readRecord(book->moveFile, bytes, offset)) {
        *entry = {0, 0, 0, 0, 0, BOOK_NO_ENTRY};
        return BOOK_FAILED;
    }
    decodeBookMoveEntry(bytes, entry);
    return BOOK_OK;
}

int writeBookMoveEntry(BookRecord* book, const BookMoveEntry* entry, std::int64_t offset) {
    unsigned char bytes[BOOK_RECORD_SIZE];
    encodeBookMoveEntry(entry, bytes);
    return writeRecord(book, book->moveFile, bytes, offset);
}

// Only the buckets are overwritten. Older records behind them lose their links, and with the
// counts reset the next appends reuse their space: index records from offset 160112 (10007 * 16),
// move records from 0.
int initializeBookIndex(BookRecord* book) {
    const BookIndexEntry empty = {0, BOOK_NO_ENTRY, BOOK_NO_ENTRY};
    for (int bucket = 0; bucket < BOOK_BUCKETS; ++bucket) {
        if (writeBookIndexEntry(book, &empty, std::int64_t{bucket} * BOOK_RECORD_SIZE) != BOOK_OK) {
            return BOOK_FAILED;
        }
    }
    book->numberOfIndexEntries = BOOK_BUCKETS;
    book->numberOfMoveEntries = 0;
    return BOOK_OK;
}

// The last allowed start is 2147483632, so a file of 134217727 records takes one more and a file
// of 134217728 does not. The product is formed in 64 bits because the second case overflows an
// int; passing this test also keeps the 32-bit offsets computed by the append functions in range.
bool canAppendBookRecord(int numberOfRecords) {
    return numberOfRecords >= 0 && std::int64_t{numberOfRecords} * BOOK_RECORD_SIZE <= BOOK_LAST_RECORD_OFFSET;
}

// ---- Index and move chains ----------------------------------------------------------------

// A chain of a sound book visits each record at most once; a damaged one may loop.
static bool isChainTooLong(std::int64_t steps, int numberOfRecords) { return steps > numberOfRecords; }

// findBookIndexEntry, which also hands out the entry it read, so that callers need not read it again.
static std::int32_t lookUpBookIndexEntry(BookRecord* book, std::uint64_t hashValue, BookIndexEntry* found) {
    // Bucket n lies at n * 16, so key 10107 starts at bucket 100, offset 1600.
    std::int32_t offset = getBookBucket(hashValue) * BOOK_RECORD_SIZE;
    for (std::int64_t steps = 0; offset != BOOK_NO_ENTRY && !isChainTooLong(steps, book->numberOfIndexEntries);
         ++steps) {
        // The result can be ignored: a failed read yields an entry without moves and without a
        // successor, so the walk ends with BOOK_NO_ENTRY.
        readBookIndexEntry(book, found, offset);
        // A free bucket holds hash value 0, which a real key could equal. The test of
        // firstMoveEntry keeps such a bucket from passing as a match.
        if (found->hashValue == hashValue) return found->firstMoveEntry != BOOK_NO_ENTRY ? offset : BOOK_NO_ENTRY;
        offset = found->nextEntry;
    }
    return BOOK_NO_ENTRY;
}

std::int32_t findBookIndexEntry(BookRecord* book, std::uint64_t hashValue) {
    BookIndexEntry entry;
    return lookUpBookIndexEntry(book, hashValue, &entry);
}

// There is no search for an entry with the same key, so callers look the key up first. The new
// record is written before the chain is changed, so a failed append leaves the old chain intact.
int addBookIndexEntry(BookRecord* book, const BookIndexEntry* entry) {
    const std::int32_t bucketOffset = getBookBucket(entry->hashValue) * BOOK_RECORD_SIZE;
    BookIndexEntry bucket;
    readBookIndexEntry(book, &bucket, bucketOffset);
    if (bucket.firstMoveEntry == BOOK_NO_ENTRY) return writeBookIndexEntry(book, entry, bucketOffset);
    if (!canAppendBookRecord(book->numberOfIndexEntries)) return BOOK_FULL;
    const std::int32_t newOffset = book->numberOfIndexEntries * BOOK_RECORD_SIZE;
    if (writeBookIndexEntry(book, entry, newOffset) != BOOK_OK) return BOOK_FAILED;
    // Counted before it is linked, so a failing link write cannot make the next append overwrite
    // this record.
    book->numberOfIndexEntries += 1;
    // The walk starts from the bucket already read. On leaving the loop, last must be the record
    // at lastOffset, because it is written back whole with only its link changed.
    std::int32_t lastOffset = bucketOffset;
    BookIndexEntry last = bucket;
    for (std::int64_t steps = 0; last.nextEntry != BOOK_NO_ENTRY && !isChainTooLong(steps, book->numberOfIndexEntries);
         ++steps) {
        lastOffset = last.nextEntry;
        readBookIndexEntry(book, &last, lastOffset);
    }
    last.nextEntry = newOffset;
    return writeBookIndexEntry(book, &last, lastOffset);
}

// Follows a move chain from its first entry to its last: the last entry and its offset.
static std::int32_t findLastMoveEntry(BookRecord* book, std::int32_t offset, BookMoveEntry* last) {
    // Read before the loop, so that last and the returned offset belong together even when the
    // chain has a single entry.
    readBookMoveEntry(book, last, offset);
    for (std::int64_t steps = 0; last->nextEntry != BOOK_NO_ENTRY && !isChainTooLong(steps, book->numberOfMoveEntries);
         ++steps) {
        offset = last->nextEntry;
        readBookMoveEntry(book, last, offset);
    }
    return offset;
}

// Writes the entry behind the move records and links it: to the end of the key's chain when the
// key has one (its last entry given), else from a new index entry.
static int appendBookMoveEntry(BookRecord* book, std::uint64_t hashValue, const BookMoveEntry* entry,
                               std::int32_t lastOffset, BookMoveEntry* last) {
    if (!canAppendBookRecord(book->numberOfMoveEntries)) return BOOK_FULL;
    const std::int32_t newOffset = book->numberOfMoveEntries * BOOK_RECORD_SIZE;
    // The move record goes first, so neither an index entry nor a chain link ever points to a
    // record that has not been written.
    if (writeBookMoveEntry(book, entry, newOffset) != BOOK_OK) return BOOK_FAILED;
    book->numberOfMoveEntries += 1;
    // This branch does not read last, which is why callers may leave it unset when the key has no
    // entry.
    if (lastOffset == BOOK_NO_ENTRY) {
        const BookIndexEntry indexEntry = {hashValue, BOOK_NO_ENTRY, newOffset};
        return addBookIndexEntry(book, &indexEntry);
    }
    last->nextEntry = newOffset;
    return writeBookMoveEntry(book, last, lastOffset);
}

// Does not look for the same move in the chain: adding a move twice gives two entries. addBookMove
// is the one that merges repeated moves.
int addBookMoveEntry(BookRecord* book, std::uint64_t hashValue, const BookMoveEntry* entry) {
    std::int32_t lastOffset = BOOK_NO_ENTRY;
    BookMoveEntry last;
    BookIndexEntry indexEntry;
    if (lookUpBookIndexEntry(book, hashValue, &indexEntry) != BOOK_NO_ENTRY) {
        lastOffset = findLastMoveEntry(book, indexEntry.firstMoveEntry, &last);
    }
    return appendBookMoveEntry(book, hashValue, entry, lastOffset, &last);
}

// The score step from the view of the side to move in the position.
static int getScoreStep(int resultType, Color activeColor) {
    // A white win is +1 for a position with White to move and -1 with Black to move. A draw gives
    // 0, so it raises the count only.
    if (resultType == BOOK_RESULT_WHITE_WINS) return activeColor == WHITE ? 1 : -1;
    if (resultType == BOOK_RESULT_BLACK_WINS) return activeColor == BLACK ? 1 : -1;
    return 0;
}

// Counts a game into one count and score pair unless either would leave its 16 bits.
static bool countGame(std::uint16_t* count, std::int16_t* score, int step) {
    // Computed as an int so that the limits can be tested before anything is stored. Count and
    // score change together or not at all; a count of 65535 therefore also freezes its score.
    const int newScore = *score + step;
    if (*count == UINT16_MAX || newScore < INT16_MIN || newScore > INT16_MAX) return false;
    *count = static_cast<std::uint16_t>(*count + 1);
    *score = static_cast<std::int16_t>(newScore);
    return true;
}

// A known move is updated in place; an unknown one is appended behind the last entry of the walk,
// so the chain is not followed a second time.
int addBookMove(BookRecord* book, const Position* position, Move move, int resultType, bool kindB) {
    const std::uint64_t key = position->hashValue;
    const std::uint16_t bookMove = static_cast<std::uint16_t>(getPlainMove(move));
    const int step = getScoreStep(resultType, position->activeColor);
    // One walk finds the move's entry or the end of the key's chain.
    std::int32_t lastOffset = BOOK_NO_ENTRY;
    BookMoveEntry last;
    BookIndexEntry indexEntry;
    if (lookUpBookIndexEntry(book, key, &indexEntry) != BOOK_NO_ENTRY) {
        std::int32_t offset = indexEntry.firstMoveEntry;
        for (std::int64_t steps = 0; offset != BOOK_NO_ENTRY && !isChainTooLong(steps, book->numberOfMoveEntries);
             ++steps) {
            readBookMoveEntry(book, &last, offset);
            if (last.move == bookMove) {
                const bool counted =
                    kindB ? countGame(&last.countB, &last.scoreB, step) : countGame(&last.countA, &last.scoreA, step);
                // The whole record was read, so writing it back keeps its link. A pair at its
                // limit still gives BOOK_OK, so that a build goes on with the next move.
                return counted ? writeBookMoveEntry(book, &last, offset) : BOOK_OK;
            }
            // After the loop this is the offset of the entry held in last, as appendBookMoveEntry
            // requires.
            lastOffset = offset;
            offset = last.nextEntry;
        }
    }
    // A new move entry may bring a new overflow index record: both must fit before anything is written.
    if (!canAppendBookRecord(book->numberOfMoveEntries) || !canAppendBookRecord(book->numberOfIndexEntries)) {
        // Without the index check, appendBookMoveEntry could store the move record and then find
        // no room for the index entry that leads to it.
        return BOOK_FULL;
    }
    BookMoveEntry entry = {bookMove, 0, 0, 0, 0, BOOK_NO_ENTRY};
    if (kindB) {
        entry.countB = 1;
        entry.scoreB = static_cast<std::int16_t>(step);
    } else {
        entry.countA = 1;
        entry.scoreA = static_cast<std::int16_t>(step);
    }
    return appendBookMoveEntry(book, key, &entry, lastOffset, &last);
}

// ---- Building a book from games ----------------------------------------------------------

// 0 for a result that is not a decided or drawn game.
static int getResultType(const char* result) {
    if (std::strcmp(result, "1-0") == 0) return BOOK_RESULT_WHITE_WINS;
    if (std::strcmp(result, "1/2-1/2") == 0) return BOOK_RESULT_DRAW;
    if (std::strcmp(result, "0-1") == 0) return BOOK_RESULT_BLACK_WINS;
    return 0;
}

static void reportWriteFailure() { logDebug("### The book files could not be written: the build stopped. ###\n"); }

// The games of an open PGN file: BOOK_OK (also when the files are full), or BOOK_FAILED.
static int addBookGames(BookRecord* book, PgnFile* file, const char* fileName, int plies) {
    logReport("\nProcessing book file '%s' [%" PRIu64 " game(s)]\n", fileName, file->numberOfGames);
    for (std::uint64_t number = 1; number <= file->numberOfGames; ++number) {
        PgnGame* game = loadPgnGame(file, number);
        // A game that cannot be loaded is passed over, and the build goes on.
        if (game == nullptr) continue;
        logReport("Processing book game #%" PRIu64 ".\n", number);
        const int resultType = getResultType(game->tags[TAG_RESULT]);
        int result = BOOK_OK;
        // In PGN, SetUp "1" marks a game that begins from a given position instead of the usual
        // start; such games stay out of the book.
        if (resultType == 0 || std::strcmp(game->tags[TAG_SETUP], "1") == 0) {
            logDebug("Skipping book game %s-%s.\n", game->tags[TAG_WHITE], game->tags[TAG_BLACK]);
        } else {
            int ply = 0;
            // The limit counts half-moves: 50 plies are 25 moves of each side. The first result
            // other than BOOK_OK ends the game early.
            for (const PgnMove* node = game->firstMove; node != nullptr && ply < plies && result == BOOK_OK;
                 node = node->next, ++ply) {
                result = addBookMove(book, &node->position, getNodeMove(node), resultType, false);
            }
        }
        // Freed before the result is examined, so the early returns below need no cleanup of their
        // own.
        freePgnGame(game);
        if (result == BOOK_FULL) {
            logDebug("### The book files are full: the build stopped at game #%" PRIu64 ". ###\n", number);
            return BOOK_OK;
        }
        if (result != BOOK_OK) {
            reportWriteFailure();
            return BOOK_FAILED;
        }
    }
    return BOOK_OK;
}

static int openBookSource(PgnFile* file, const char* fileName) {
    *file = PgnFile{};
    if (openPgnFile(file, fileName) == 0) return 0;
    logDebug("### The book source file '%s' cannot be opened. ###\n", fileName);
    return -1;
}

// Adds to a book that the caller has opened and initialized, and leaves it open; buildBook does
// the whole sequence.
int processBookFile(BookRecord* book, const char* fileName, int plies) {
    PgnFile file;
    if (openBookSource(&file, fileName) != 0) return -1;
    const int result = addBookGames(book, &file, fileName, plies);
    closePgnFile(&file);
    return result == BOOK_OK ? 0 : -1;
}

int buildBook(BookRecord* book, const char* name, const char* fileName) {
    // The source is opened first, so that a wrong file name leaves an existing book as it was.
    PgnFile file;
    if (openBookSource(&file, fileName) != 0) return -1;
    // Failure is the starting value, so the error branches only have to log, and just the last
    // branch can turn it into 0.
    int result = -1;
    if (openBook(book, name) != 0) {
        logDebug("### The book files %s.bki and %s.bkm cannot be opened or created. ###\n", name, name);
    } else if (book->readOnly) {
        logDebug("### The book files %s.bki and %s.bkm can only be read: no book was built. ###\n", name, name);
    } else if (initializeBookIndex(book) != BOOK_OK) {
        reportWriteFailure();
    } else {
        result = addBookGames(book, &file, fileName, BOOK_PLIES) == BOOK_OK ? 0 : -1;
    }
    // Runs after each branch; when openBook failed, the pointers are already null and this gives
    // 0. A failed close is reported only if the build had succeeded, so one failure does not bring
    // two messages.
    if (closeBook(book) != 0 && result == 0) {
        reportWriteFailure();
        result = -1;
    }
    closePgnFile(&file);
    return result;
}

// ---- Choosing a book move -----------------------------------------------------------------

static int getPercentage(int count, int score) { return count == 0 ? 0 : (count + score) * 50 / count; }

int getBookMoveScore(const BookMoveEntry* entry, int sumA) {
    // Scores lie between -count and count, which maps to 0 to 100 percent: 10 games with 6 wins, 2
    // draws and 2 losses have score 4 and give 14 * 50 / 10 = 70.
    const int pctA = getPercentage(entry->countA, entry->scoreA);
    const int pctB = getPercentage(entry->countB, entry->scoreB);
    const int share = sumA == 0 ? 0 : entry->countA * 100 / sumA;
    // Kind A counts ten times as much as kind B. With 70 and 0 percent and 10 of 40 games, this is
    // 700 / 11 = 63, times a share of 25, so 1575. All divisions truncate, so a rare move can get
    // weight 0.
    return ((10 * pctA + pctB) / 11) * share;
}

void getBookMoves(BookRecord* book, std::uint64_t hashValue, const MoveList* legal, MoveList* out) {
    out->numberOfMoves = 0;
    BookIndexEntry indexEntry;
    if (lookUpBookIndexEntry(book, hashValue, &indexEntry) == BOOK_NO_ENTRY) return;
    // The weights need sumA, which is known only after the whole chain has been read, so the
    // entries are kept here for a second pass.
    BookMoveEntry taken[BOOK_MAX_MOVES];
    int sumA = 0;
    std::int32_t offset = indexEntry.firstMoveEntry;
    for (std::int64_t steps = 0; offset != BOOK_NO_ENTRY && out->numberOfMoves < BOOK_MAX_MOVES &&
                                 !isChainTooLong(steps, book->numberOfMoveEntries);
         ++steps) {
        BookMoveEntry entry;
        readBookMoveEntry(book, &entry, offset);
        // Drops a stored move that is not possible here, for instance one from another position
        // with the same hash value. Its games do not enter sumA either.
        if (containsMove(legal, entry.move)) {
            taken[out->numberOfMoves] = entry;
            out->moves[out->numberOfMoves++] = entry.move;
            sumA += entry.countA;
        }
        offset = entry.nextEntry;
    }
    for (int i = 0; i < out->numberOfMoves; ++i) {
        const int weight = getBookMoveScore(&taken[i], sumA);
        // The minimum of 1 leaves every listed move a chance and keeps the sum that getBookMove
        // divides by above zero.
        setMoveValue(&out->moves[i], weight > 0 ? weight : 1);
    }
}

Move getBookMove(BookRecord* book, std::uint64_t hashValue, const MoveList* legal) {
    if (book->indexFile == nullptr || book->moveFile == nullptr || book->numberOfIndexEntries == 0 ||
        book->numberOfMoveEntries == 0) {
        return NO_MOVE;
    }
    MoveList list;
    initializeSimpleMoveList(&list, legal->position);
    getBookMoves(book, hashValue, legal, &list);
    if (list.numberOfMoves == 0) return NO_MOVE;
    logDebug("%d bookmoves available. choosing bookmove...\n", list.numberOfMoves);
    std::uint32_t sum = 0;
    for (int i = 0; i < list.numberOfMoves; ++i) sum += static_cast<std::uint32_t>(getMoveValue(list.moves[i]));
    // Seeds from the clock on each call, which also restarts the std::rand sequence for the rest
    // of the program.
    std::srand(static_cast<unsigned>(getTimestamp() + std::time(nullptr)));
    // Three statements fix the order of the calls; inside one expression the order would be
    // unspecified.
    const std::uint32_t first = static_cast<std::uint32_t>(std::rand());
    const std::uint32_t second = static_cast<std::uint32_t>(std::rand());
    const std::uint32_t third = static_cast<std::uint32_t>(std::rand());
    // Unsigned arithmetic wraps without undefined behaviour, and the remainder lies in 0 to sum -
    // 1.
    const std::uint32_t random = (first * second + third) % sum;
    logDebug("dumping bookmove list...\n");
    dumpMoveList(&list);
    logDebug("sum: %" PRIu32 " random: %" PRIu32 "\n", sum, random);
    // Only a starting value: the running total ends at sum, which is greater than random, so the
    // loop finds a move itself.
    Move chosen = list.moves[list.numberOfMoves - 1];
    std::uint32_t total = 0;
    for (int i = 0; i < list.numberOfMoves; ++i) {
        total += static_cast<std::uint32_t>(getMoveValue(list.moves[i]));
        // Each move owns a stretch as long as its weight. With weights 1575 and 525, random values
        // 0 to 1574 take the first move and 1575 to 2099 the second.
        if (total > random) {
            chosen = list.moves[i];
            break;
        }
    }
    logDebug("chose bookmove %d-%d\n", getFromSquare(chosen), getToSquare(chosen));
    return chosen;
}

// True does not promise any moves: openBook creates missing files, and getBookMove then returns
// NO_MOVE because the counts are 0.
bool openDefaultBook() {
    if (openBook(&globalBook, "book") != 0) {
        logDebug("No opening book available.\n");
        return false;
    }
    logDebug("Opening book found. %d positions, %d moves\n", globalBook.numberOfIndexEntries,
             globalBook.numberOfMoveEntries);
    return true;
}

// Writes real files and judges by the result codes alone; the records are not read back for
// comparison.
int testModuleBook() {
    BookRecord book;
    if (openBook(&book, "moduletest") != 0) return -1;
    int result = initializeBookIndex(&book);
    // Both keys fall into bucket 100. The first entry fills the bucket at offset 1600, the second
    // is appended at 160112 and linked from the bucket.
    const BookIndexEntry first = {10107, BOOK_NO_ENTRY, 0}, second = {10107 + BOOK_BUCKETS, BOOK_NO_ENTRY, 0};
    if (result == BOOK_OK) result = addBookIndexEntry(&book, &first);
    if (result == BOOK_OK) result = addBookIndexEntry(&book, &second);
    if (closeBook(&book) != 0 && result == BOOK_OK) result = BOOK_FAILED;
    if (result != BOOK_OK) return -1;
    if (openBook(&book, "moduletest") != 0) return -1;
    // Starts an empty book again in the same files, so the move records below begin at offset 0.
    result = initializeBookIndex(&book);
    const BookMoveEntry entries[] = {{17, 0, 0, 0, 0, BOOK_NO_ENTRY}, {19, 0, 0, 0, 0, BOOK_NO_ENTRY}};
    if (result == BOOK_OK) result = addBookMoveEntry(&book, 4711, &entries[0]);
    if (result == BOOK_OK) result = addBookMoveEntry(&book, 4711, &entries[1]);
    // Key 4711 now has a chain of two records, at offsets 0 and 16. This key has no entry yet, so
    // its move at offset 32 gets a new index entry in bucket 5538.
    if (result == BOOK_OK) result = addBookMoveEntry(&book, 165650, &entries[1]);
    if (closeBook(&book) != 0 && result == BOOK_OK) result = BOOK_FAILED;
    return result == BOOK_OK ? 0 : -1;
}
