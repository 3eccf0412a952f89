#pragma once
// Opening book: two files of 16-byte little-endian records, "<name>.bki" (a hashed index of
// BOOK_BUCKETS buckets with overflow records chained behind them) and "<name>.bkm" (one chain
// of move statistics per position). Every access is one seek and one 16-byte read or write,
// so a book of any size is built and read without holding it in memory. Records are encoded
// field by field, so the bytes are the same on every build. Keys are position hash values,
// so a book is only valid with the hash keys that made it.

#include <cstdint>
#include <cstdio>

#include "board/movegen.h"
#include "board/position.h"

constexpr int BOOK_BUCKETS = 10007;
constexpr int BOOK_RECORD_SIZE = 16;
constexpr std::int32_t BOOK_NO_ENTRY = -1;
// Offsets are signed 32-bit: the last record may start here and no later.
constexpr std::int64_t BOOK_LAST_RECORD_OFFSET = (std::int64_t{1} << 31) - BOOK_RECORD_SIZE;
// The plies of each game that a build adds.
constexpr int BOOK_PLIES = 50;
constexpr int BOOK_MAX_MOVES = 250;

constexpr int BOOK_RESULT_WHITE_WINS = 1, BOOK_RESULT_DRAW = 2, BOOK_RESULT_BLACK_WINS = 3;
// Results of the record functions: done, a read or write failed, the files reached the offset limit.
constexpr int BOOK_OK = 0, BOOK_FAILED = -1, BOOK_FULL = -2;

struct BookRecord {
    std::FILE* indexFile;
    std::FILE* moveFile;
    std::uint8_t readOnly;
    int numberOfIndexEntries;
    int numberOfMoveEntries;
};

struct BookIndexEntry {
    std::uint64_t hashValue;
    std::int32_t nextEntry;       // byte offset of the next entry of the bucket's chain, or -1
    std::int32_t firstMoveEntry;  // byte offset in the move file, or -1 for a free entry
};

struct BookMoveEntry {
    std::uint16_t move;  // from | to << 6 | promotion piece << 12
    std::uint16_t countA;
    std::int16_t scoreA;
    std::uint16_t countB;
    std::int16_t scoreB;
    std::int32_t nextEntry;  // byte offset of the position's next move entry, or -1
};

// The program's own book, built by "-b" and opened by openDefaultBook.
extern BookRecord globalBook;

// Opens or creates "<name>.bki" and "<name>.bkm": 0, or -1 when either cannot be had (neither stays open).
[[nodiscard]] int openBook(BookRecord* book, const char* name);
// Writes the empty buckets and sets the counts for an empty book; truncates nothing.
[[nodiscard]] int initializeBookIndex(BookRecord* book);
// Closes each open file: 0, or -1 when buffered writes could not be flushed.
int closeBook(BookRecord* book);

// One record at a byte offset: BOOK_OK or BOOK_FAILED. A read that fails gives an entry
// that ends every chain (and, for the index, is free).
int readBookIndexEntry(BookRecord* book, BookIndexEntry* entry, std::int64_t offset);
int writeBookIndexEntry(BookRecord* book, const BookIndexEntry* entry, std::int64_t offset);
int readBookMoveEntry(BookRecord* book, BookMoveEntry* entry, std::int64_t offset);
int writeBookMoveEntry(BookRecord* book, const BookMoveEntry* entry, std::int64_t offset);
// The 16 file bytes of a record, and back.
void encodeBookIndexEntry(const BookIndexEntry* entry, unsigned char bytes[BOOK_RECORD_SIZE]);
void decodeBookIndexEntry(const unsigned char bytes[BOOK_RECORD_SIZE], BookIndexEntry* entry);
void encodeBookMoveEntry(const BookMoveEntry* entry, unsigned char bytes[BOOK_RECORD_SIZE]);
void decodeBookMoveEntry(const unsigned char bytes[BOOK_RECORD_SIZE], BookMoveEntry* entry);

// Whether a file holding this many records has room for one more within the offset limit.
bool canAppendBookRecord(int numberOfRecords);
constexpr int getBookBucket(std::uint64_t hashValue) { return static_cast<int>(hashValue % BOOK_BUCKETS); }

// Byte offset of the key's index entry that has moves, or -1.
std::int32_t findBookIndexEntry(BookRecord* book, std::uint64_t hashValue);
// Stores the entry in its bucket when that is free, else appends it and chains it behind the bucket.
int addBookIndexEntry(BookRecord* book, const BookIndexEntry* entry);
// Appends a move entry to the key's chain, adding the key's index entry when it has none.
int addBookMoveEntry(BookRecord* book, std::uint64_t hashValue, const BookMoveEntry* entry);
// Counts one game of the result type for the move in the position (kind B with the flag). A count
// or score that would leave its 16 bits leaves the entry unchanged. BOOK_FULL writes nothing.
int addBookMove(BookRecord* book, const Position* position, Move move, int resultType, bool kindB);
// Adds the first plies of every decided game of a PGN file: 0, or -1 (with a message) when the file
// cannot be opened or a write fails. At the offset limit it stops with a message and gives 0.
int processBookFile(BookRecord* book, const char* fileName, int plies);
// The whole build of the book "name" from a PGN file, with a message for every failure: 0 or -1.
int buildBook(BookRecord* book, const char* name, const char* fileName);

// Weight of an entry from its percentage scores and its share of sumA.
int getBookMoveScore(const BookMoveEntry* entry, int sumA);
// The key's book moves that are in the legal list (at most 250), each with its weight (at least 1).
void getBookMoves(BookRecord* book, std::uint64_t hashValue, const MoveList* legal, MoveList* out);
// A weighted random book move with its weight in the value bits, or NO_MOVE.
Move getBookMove(BookRecord* book, std::uint64_t hashValue, const MoveList* legal);
// Opens the book "book" into globalBook; true when it could be opened.
bool openDefaultBook();

// Builds the book "moduletest" with a few index and move entries; not part of the module test.
int testModuleBook();
