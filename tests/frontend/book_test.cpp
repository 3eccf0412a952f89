/*
 * Checks the opening book at three levels: the byte layout of its records, the calls that open,
 * fill, search and weigh a book, and whole books built by running the program on PGN files. An
 * index file maps position keys to the offset of a first move record, and the move records of one
 * position are chained by offset in a second file. Expected offsets are therefore multiples of the
 * 16-byte record size and depend on the order in which a test adds things. Tests that look at the
 * bytes close the book or let the program end before reading the files.
 */
#include "frontend/book.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/search_state.h"
#include "tests/evaluation/evaluation_positions.h"
#include "tests/support.h"

namespace {

// Reads the whole file in binary, so that sizes and offsets in the result equal those on disk. A
// file that cannot be opened gives an empty vector, which the size checks of the callers then
// report.
std::vector<unsigned char> readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Copies the record at a byte offset, not at a record number. A record that would run past the end
// gives an empty vector, so a comparison fails cleanly and findFirstMoveEntry can tell that a link
// left the file.
std::vector<unsigned char> recordAt(const std::vector<unsigned char>& bytes, std::size_t offset) {
    if (offset + BOOK_RECORD_SIZE > bytes.size()) return {};
    return {bytes.begin() + static_cast<std::ptrdiff_t>(offset),
            bytes.begin() + static_cast<std::ptrdiff_t>(offset + BOOK_RECORD_SIZE)};
}

// A book opened and emptied in a directory of its own.
struct ScratchBook {
    // The members are initialized in this order: the name needs the directory, and the constructor
    // body needs both the name and the zeroed book.
    std::string directory = makeTemporaryDirectory();
    std::string name = directory + "/book";
    BookRecord book{};
    // EXPECT is used because the fatal ASSERT macros return from the function and do not compile
    // in a constructor. Afterwards the index holds BOOK_BUCKETS empty records, 10007 * 16 = 160112
    // bytes, and the move file holds none.
    ScratchBook() {
        EXPECT_EQ(openBook(&book, name.c_str()), 0);
        EXPECT_EQ(initializeBookIndex(&book), BOOK_OK);
    }
    // Tests that read the files back have already closed the book, so closeBook also runs here on
    // a record it closed before.
    ~ScratchBook() { closeBook(&book); }
};

// The layout is fixed byte by byte, because a book file has to mean the same whatever the memory
// layout of the structs. The index record is the key in 8 bytes, then the next link and the first
// move offset in 4 bytes each; -1 is stored as four bytes of 255.
TEST(Book, RecordsAreLittleEndianFieldByField) {
    // The bytes of the key and of the link all differ, so a swapped or shifted byte shows up in
    // the comparison.
    const BookIndexEntry index = {0x0102030405060708ULL, 0x11223344, -1};
    unsigned char bytes[BOOK_RECORD_SIZE];
    encodeBookIndexEntry(&index, bytes);
    const std::vector<unsigned char> expectedIndex = {8,    7,    6,    5,    4,   3,   2,   1,
                                                      0x44, 0x33, 0x22, 0x11, 255, 255, 255, 255};
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 16), expectedIndex);
    BookIndexEntry indexBack;
    decodeBookIndexEntry(bytes, &indexBack);
    EXPECT_EQ(indexBack.hashValue, index.hashValue);
    EXPECT_EQ(indexBack.nextEntry, index.nextEntry);
    EXPECT_EQ(indexBack.firstMoveEntry, -1);

    // The five 16-bit fields take bytes 0 to 9, bytes 10 and 11 are written as zero, and the link
    // fills bytes 12 to 15. For example 300 is 0x012c and becomes 0x2c, 0x01, while the score -2
    // becomes 0xfe, 0xff.
    const BookMoveEntry move = {0x0a1c, 65535, -2, 0x0102, 300, 0x7ffffff0};
    encodeBookMoveEntry(&move, bytes);
    const std::vector<unsigned char> expectedMove = {0x1c, 0x0a, 255, 255, 0xfe, 0xff, 2,    1,
                                                     0x2c, 0x01, 0,   0,   0xf0, 0xff, 0xff, 0x7f};
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 16), expectedMove);
    BookMoveEntry moveBack;
    decodeBookMoveEntry(bytes, &moveBack);
    EXPECT_EQ(moveBack.move, move.move);
    // Counts are unsigned and scores signed: the same two bytes 255, 255 have to come back as
    // 65535 here, where a score would read -1.
    EXPECT_EQ(moveBack.countA, 65535);
    EXPECT_EQ(moveBack.scoreA, -2);
    EXPECT_EQ(moveBack.countB, 0x0102);
    EXPECT_EQ(moveBack.scoreB, 300);
    EXPECT_EQ(moveBack.nextEntry, 0x7ffffff0);
}

TEST(Book, MissingFilesAreCreatedEmptyAndGiveNoMove) {
    const std::string directory = makeTemporaryDirectory();
    const std::string name = directory + "/fresh";
    BookRecord book{};
    ASSERT_EQ(openBook(&book, name.c_str()), 0);
    EXPECT_EQ(book.readOnly, 0);
    EXPECT_EQ(book.numberOfIndexEntries, 0);
    EXPECT_EQ(book.numberOfMoveEntries, 0);
    BoardState state{};
    ASSERT_EQ(setStartPositionFromFen(&state, startPositionFen), 0);
    MoveList legal;
    getLegalMoves(&state, &legal);
    // The index has no buckets at all at this point, so the lookup has to end without a record to
    // read.
    EXPECT_EQ(getBookMove(&book, state.position.hashValue, &legal), NO_MOVE);
    EXPECT_EQ(closeBook(&book), 0);
    struct stat info;
    ASSERT_EQ(stat((name + ".bki").c_str(), &info), 0);
    // Neither opening nor looking up may write anything: both files are still empty after the
    // close.
    EXPECT_EQ(info.st_size, 0);
    ASSERT_EQ(stat((name + ".bkm").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
}

// A tail of 15 bytes counts as a record and a tail of one byte does not: 15 bytes give 1 record,
// 17 give 1, 31 give 2 and 47 give 3. The size 160112 is exactly the 10007 buckets.
TEST(Book, CountsComeFromTheSizeRoundedUp) {
    const struct {
        std::size_t indexSize, moveSize;
        int indexCount, moveCount;
    } cases[] = {{0, 0, 0, 0}, {15, 16, 1, 1}, {17, 31, 1, 2}, {160112, 47, 10007, 3}};
    for (const auto& c : cases) {
        // Each case gets a new directory, so no file of an earlier case can change the sizes.
        const std::string name = makeTemporaryDirectory() + "/odd";
        std::ofstream(name + ".bki", std::ios::binary) << std::string(c.indexSize, '\0');
        std::ofstream(name + ".bkm", std::ios::binary) << std::string(c.moveSize, '\0');
        BookRecord book{};
        ASSERT_EQ(openBook(&book, name.c_str()), 0);
        EXPECT_EQ(book.numberOfIndexEntries, c.indexCount) << c.indexSize;
        EXPECT_EQ(book.numberOfMoveEntries, c.moveCount) << c.moveSize;
        closeBook(&book);
    }
}

TEST(Book, InitializingWritesEmptyBucketsAndTruncatesNothing) {
    const std::string name = makeTemporaryDirectory() + "/book";
    // The index is longer than its 160112 bytes of buckets and the move file is not empty, so both
    // the overwriting and the kept remainder can be seen.
    std::ofstream(name + ".bki", std::ios::binary) << std::string(200000, 'x');
    std::ofstream(name + ".bkm", std::ios::binary) << std::string(40, 'y');
    BookRecord book{};
    ASSERT_EQ(openBook(&book, name.c_str()), 0);
    ASSERT_EQ(initializeBookIndex(&book), BOOK_OK);
    EXPECT_EQ(book.numberOfIndexEntries, BOOK_BUCKETS);
    // Only the count in memory goes back to 0. New move records are then written from offset 0
    // over the old bytes, which stay in the file until they are reached.
    EXPECT_EQ(book.numberOfMoveEntries, 0);
    ASSERT_EQ(closeBook(&book), 0);
    const std::vector<unsigned char> index = readBytes(name + ".bki");
    ASSERT_EQ(index.size(), 200000u);
    // An empty bucket has key 0 and -1 in both links, meaning no further record and no moves. Zero
    // could not mark the missing links, because offset 0 is a valid record.
    const std::vector<unsigned char> empty = {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(recordAt(index, 0), empty);
    EXPECT_EQ(recordAt(index, 16 * (BOOK_BUCKETS - 1)), empty);
    // This is the first byte behind the last bucket, at offset 160112; initializing must stop just
    // before it.
    EXPECT_EQ(index[16 * BOOK_BUCKETS], 'x');
    EXPECT_EQ(readBytes(name + ".bkm").size(), 40u);
}

TEST(Book, KeysOfOneBucketAreChainedBehindTheBuckets) {
    ScratchBook scratch;
    // Both keys leave the remainder 100 when divided by 10007: 10107 = 10007 + 100 and 20114 = 2 *
    // 10007 + 100. The first takes the bucket itself, the second has to go behind all buckets.
    const BookIndexEntry first = {10107, -1, 0}, second = {10107 + BOOK_BUCKETS, -1, 16};
    ASSERT_EQ(addBookIndexEntry(&scratch.book, &first), BOOK_OK);
    ASSERT_EQ(addBookIndexEntry(&scratch.book, &second), BOOK_OK);
    EXPECT_EQ(getBookBucket(10107), 100);
    EXPECT_EQ(scratch.book.numberOfIndexEntries, BOOK_BUCKETS + 1);
    // Lookups return byte offsets: bucket 100 lies at 100 * 16 = 1600, and the first overflow
    // record at 10007 * 16 = 160112.
    EXPECT_EQ(findBookIndexEntry(&scratch.book, 10107), 1600);
    EXPECT_EQ(findBookIndexEntry(&scratch.book, 10107 + BOOK_BUCKETS), 160112);
    // The key 30121 also belongs to bucket 100, so this search walks the whole chain and has to
    // stop at the -1 of its last record.
    EXPECT_EQ(findBookIndexEntry(&scratch.book, 10107 + 2 * BOOK_BUCKETS), -1);
    ASSERT_EQ(closeBook(&scratch.book), 0);
    const std::vector<unsigned char> index = readBytes(scratch.name + ".bki");
    ASSERT_EQ(index.size(), 160128u);
    // Bucket 100 holds the first key, chained to offset 160112 (0x00027170).
    EXPECT_EQ(recordAt(index, 1600),
              (std::vector<unsigned char>{0x7b, 0x27, 0, 0, 0, 0, 0, 0, 0x70, 0x71, 0x02, 0, 0, 0, 0, 0}));
    // The overflow record holds the key 20114 (0x4e92), no next link and the first move offset 16
    // that the test gave it.
    EXPECT_EQ(recordAt(index, 160112),
              (std::vector<unsigned char>{0x92, 0x4e, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 16, 0, 0, 0}));
}

TEST(Book, ModuleSelfTestWritesItsBookInTheWorkingDirectory) {
    const std::string directory = makeTemporaryDirectory();
    // The self test writes to the working directory, which belongs to the whole process. It is
    // therefore remembered here and restored before the results are checked.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(directory.c_str()), 0);
    // The result is kept and checked only after the way back, since a fatal check at this point
    // would leave the later tests in the temporary directory.
    const int result = testModuleBook();
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(result, 0);
    // The second build starts from empty buckets; the overflow record of the first stays in the file.
    const std::vector<unsigned char> index = readBytes(directory + "/moduletest.bki");
    ASSERT_EQ(index.size(), 160128u);
    // Key 4711 (0x1267) is smaller than the number of buckets, so it is its own bucket number. Its
    // moves start at offset 0.
    EXPECT_EQ(recordAt(index, 16 * 4711),
              (std::vector<unsigned char>{0x67, 0x12, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0}));
    // The remainder of 165650 is 165650 - 16 * 10007 = 5538. The first move offset is 32, behind
    // the two move records of key 4711.
    EXPECT_EQ(recordAt(index, 16 * (165650 % BOOK_BUCKETS)),
              (std::vector<unsigned char>{0x12, 0x87, 0x02, 0, 0, 0, 0, 0, 255, 255, 255, 255, 32, 0, 0, 0}));
    EXPECT_EQ(recordAt(index, 1600),
              (std::vector<unsigned char>{0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255}));
    const std::vector<unsigned char> moves = readBytes(directory + "/moduletest.bkm");
    // The link 16 in the first record joins moves 17 and 19 of one key. Move 19 appears twice
    // because a move record belongs to a single key and is not shared.
    const std::vector<unsigned char> expected = {
        17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16,  0,   0,   0,    // move 17, next at 16
        19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255,  // move 19 of key 4711
        19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255,  // move 19 of key 165650
    };
    EXPECT_EQ(moves, expected);
}

TEST(Book, DefaultBookIsOpenedFromTheWorkingDirectory) {
    const std::string directory = makeTemporaryDirectory();
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(directory.c_str()), 0);
    // Only the index file exists beforehand; its 32 bytes give the 2 entries checked below, and
    // the move file has to be created by the opening.
    std::ofstream("book.bki", std::ios::binary) << std::string(32, '\0');
    const bool found = openDefaultBook();
    // The counts are copied before the global book is closed, and all results are checked after
    // the directory is restored, so a failure leaves neither an open book nor a foreign directory
    // to other tests.
    const int indexEntries = globalBook.numberOfIndexEntries, moveEntries = globalBook.numberOfMoveEntries;
    closeBook(&globalBook);
    struct stat info;
    const bool created = stat("book.bkm", &info) == 0 && info.st_size == 0;
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(indexEntries, 2);
    EXPECT_EQ(moveEntries, 0);
    EXPECT_TRUE(created);
}

// A score is the sum of the results seen from the side to move: a White win adds 1 to e2e4 and
// takes 1 from e7e5, and a draw changes only the counts.
TEST(Book, ScoresFollowTheMoverOfEachPosition) {
    ScratchBook scratch;
    const Position white = getPositionOfFen(startPositionFen);
    const Position black = getPositionOfFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    const Move e2e4 = getPackedMove(E2, E4, 0), e7e5 = getPackedMove(E7, E5, 0);
    const struct {
        int result;
        int whiteScore, blackScore;
    } cases[] = {{BOOK_RESULT_BLACK_WINS, -1, 1}, {BOOK_RESULT_WHITE_WINS, 1, -1}, {BOOK_RESULT_DRAW, 0, 0}};
    // The sums run over -1, 0, 0 for White and 1, 0, 0 for Black. Starting with a Black win makes
    // White's stored score negative at once.
    int whiteSum = 0, blackSum = 0, count = 0;
    for (const auto& c : cases) {
        ASSERT_EQ(addBookMove(&scratch.book, &white, e2e4, c.result, false), BOOK_OK);
        ASSERT_EQ(addBookMove(&scratch.book, &black, e7e5, c.result, false), BOOK_OK);
        whiteSum += c.whiteScore;
        blackSum += c.blackScore;
        ++count;
        BookMoveEntry entry;
        // The White position is added first, so its move lies at offset 0 and Black's at 16. Later
        // games find these records and update them in place, which is why the offsets stay the
        // same in every round.
        readBookMoveEntry(&scratch.book, &entry, 0);
        EXPECT_EQ(entry.move, e2e4);
        EXPECT_EQ(entry.countA, count);
        EXPECT_EQ(entry.scoreA, whiteSum) << c.result;
        EXPECT_EQ(entry.countB, 0);
        readBookMoveEntry(&scratch.book, &entry, 16);
        EXPECT_EQ(entry.move, e7e5);
        EXPECT_EQ(entry.scoreA, blackSum) << c.result;
    }
    // Kind B counts into its own pair.
    ASSERT_EQ(addBookMove(&scratch.book, &black, e7e5, BOOK_RESULT_BLACK_WINS, true), BOOK_OK);
    BookMoveEntry entry;
    readBookMoveEntry(&scratch.book, &entry, 16);
    EXPECT_EQ(entry.countA, 3);
    EXPECT_EQ(entry.countB, 1);
    EXPECT_EQ(entry.scoreB, 1);
    // Seven games were added, yet only two records exist: a known move never gets a second record,
    // not even for kind B.
    EXPECT_EQ(scratch.book.numberOfMoveEntries, 2);
}

TEST(Book, CountsAndScoresStopAtTheirSixteenBits) {
    ScratchBook scratch;
    const Position start = getPositionOfFen(startPositionFen);
    const Move e2e4 = getPackedMove(E2, E4, 0), d2d4 = getPackedMove(D2, D4, 0);
    // Without a bound, 70000 games would wrap a 16-bit count to 70000 - 65536 = 4464; it has to
    // stay at 65535.
    for (int game = 0; game < 70000; ++game) {
        ASSERT_EQ(addBookMove(&scratch.book, &start, e2e4, BOOK_RESULT_DRAW, false), BOOK_OK);
    }
    // Scores are bounded by the counts of builder data: a foreign entry can still carry an extreme one.
    const BookMoveEntry extreme = {static_cast<std::uint16_t>(d2d4), 100, INT16_MAX, 7, INT16_MIN, -1};
    // The entry is put into the book directly, as games alone would need over 32000 calls to reach
    // such scores. It joins the chain of the start position and lies at offset 16.
    ASSERT_EQ(addBookMoveEntry(&scratch.book, start.hashValue, &extreme), BOOK_OK);
    ASSERT_EQ(addBookMove(&scratch.book, &start, d2d4, BOOK_RESULT_WHITE_WINS, false), BOOK_OK);
    ASSERT_EQ(addBookMove(&scratch.book, &start, d2d4, BOOK_RESULT_BLACK_WINS, true), BOOK_OK);
    BookMoveEntry entry;
    readBookMoveEntry(&scratch.book, &entry, 0);
    EXPECT_EQ(entry.countA, 65535);
    EXPECT_EQ(entry.scoreA, 0);
    readBookMoveEntry(&scratch.book, &entry, 16);
    EXPECT_EQ(entry.countA, 100);
    // A White win would lift the score past 32767, so the whole game is dropped: the count also
    // stays at 100. Otherwise count and score would no longer describe the same games.
    EXPECT_EQ(entry.scoreA, INT16_MAX);
    EXPECT_EQ(entry.countB, 7);
    // The same holds at the lower bound for kind B: the Black win would take 1 from -32768, so the
    // count stays at 7.
    EXPECT_EQ(entry.scoreB, INT16_MIN);
    // The other direction still counts.
    ASSERT_EQ(addBookMove(&scratch.book, &start, d2d4, BOOK_RESULT_BLACK_WINS, false), BOOK_OK);
    readBookMoveEntry(&scratch.book, &entry, 16);
    EXPECT_EQ(entry.countA, 101);
    EXPECT_EQ(entry.scoreA, INT16_MAX - 1);
}

TEST(Book, OffsetLimit) {
    // The limit concerns the offset of the record to be appended, which has to fit a signed 32-bit
    // link. With lastCount = 134217727 records the next one starts at 2147483632 and still fits;
    // one record more would start at 2147483648.
    const int lastCount = static_cast<int>(BOOK_LAST_RECORD_OFFSET / BOOK_RECORD_SIZE);
    const struct {
        int records;
        bool room;
    } cases[] = {{0, true}, {BOOK_BUCKETS, true}, {lastCount, true}, {lastCount + 1, false}, {INT32_MAX, false}};
    for (const auto& c : cases) EXPECT_EQ(canAppendBookRecord(c.records), c.room) << c.records;
    EXPECT_EQ(std::int64_t{lastCount} * BOOK_RECORD_SIZE, 2147483632);

    // A full move file takes no new move and no write; known moves still count.
    ScratchBook scratch;
    const Position start = getPositionOfFen(startPositionFen);
    ASSERT_EQ(addBookMove(&scratch.book, &start, getPackedMove(E2, E4, 0), BOOK_RESULT_DRAW, false), BOOK_OK);
    // The count is raised in memory only, which stands in for a full file without writing two
    // gigabytes.
    scratch.book.numberOfMoveEntries = lastCount + 1;
    EXPECT_EQ(addBookMove(&scratch.book, &start, getPackedMove(D2, D4, 0), BOOK_RESULT_DRAW, false), BOOK_FULL);
    // The record of e2e4 already exists, so this game needs no new record and the limit does not
    // matter.
    EXPECT_EQ(addBookMove(&scratch.book, &start, getPackedMove(E2, E4, 0), BOOK_RESULT_DRAW, false), BOOK_OK);
    const BookMoveEntry entry = {1, 1, 0, 0, 0, -1};
    EXPECT_EQ(addBookMoveEntry(&scratch.book, 1, &entry), BOOK_FULL);
    // The move count goes back to its true value, so that the refusals below can only come from
    // the index.
    scratch.book.numberOfMoveEntries = 1;
    // A full index refuses a key that needs an overflow record.
    scratch.book.numberOfIndexEntries = lastCount + 1;
    // Adding BOOK_BUCKETS to a key keeps its remainder, so this key falls into the bucket that the
    // start position already holds and needs an overflow record.
    const BookIndexEntry taken = {start.hashValue + BOOK_BUCKETS, -1, 0};
    EXPECT_EQ(addBookIndexEntry(&scratch.book, &taken), BOOK_FULL);
    Position other = start;
    other.hashValue += BOOK_BUCKETS;
    // The move file has room here, but the index has none. The refusal has to come before a move
    // record is written, or that record would belong to no key.
    EXPECT_EQ(addBookMove(&scratch.book, &other, getPackedMove(E2, E4, 0), BOOK_RESULT_DRAW, false), BOOK_FULL);
    ASSERT_EQ(closeBook(&scratch.book), 0);
    // The sizes prove that no refused call wrote anything: one move record and the plain buckets
    // are all there is.
    EXPECT_EQ(readBytes(scratch.name + ".bkm").size(), 16u);
    EXPECT_EQ(readBytes(scratch.name + ".bki").size(), 160112u);
}

// The weight is a quality times a share, in whole numbers. The quality is (10 * pctA + pctB) / 11,
// where pct is (count + score) * 100 / (2 * count) and 0 without games; the share is countA * 100
// / sumA. For 4 games with score 2, pctA is 6 * 100 / 8 = 75, the quality 750 / 11 = 68, and with
// all games the weight is 68 * 100 = 6800.
TEST(Book, WeightOfAnEntry) {
    const struct {
        BookMoveEntry entry;
        int sumA, weight;
    } cases[] = {
        {{0, 4, 2, 0, 0, -1}, 4, 6800},     // pctA 75, the only move
        {{0, 4, 2, 0, 0, -1}, 8, 3400},     // half the games
        {{0, 4, -4, 0, 0, -1}, 4, 0},       // all lost
        {{0, 0, 0, 0, 0, -1}, 0, 0},        // no games, no share
        {{0, 3, 3, 2, -2, -1}, 3, 9000},    // (1000 + 0) / 11 = 90
        {{0, 3, 1, 0, 0, -1}, 7, 60 * 42},  // pctA 66, 300 / 7 = 42
    };
    // A sumA of 0 is one of the cases, so the share must not be computed by a division there.
    for (const auto& c : cases) EXPECT_EQ(getBookMoveScore(&c.entry, c.sumA), c.weight) << c.entry.countA;
}

TEST(Book, OnlyLegalBookMovesAreChosen) {
    ScratchBook scratch;
    BoardState state{};
    ASSERT_EQ(setStartPositionFromFen(&state, startPositionFen), 0);
    const Position& start = state.position;
    // e2e5 is no legal move; it is the most played.
    for (int game = 0; game < 50; ++game) {
        ASSERT_EQ(addBookMove(&scratch.book, &start, getPackedMove(E2, E5, 0), BOOK_RESULT_WHITE_WINS, false), BOOK_OK);
    }
    ASSERT_EQ(addBookMove(&scratch.book, &start, getPackedMove(G1, F3, 0), BOOK_RESULT_BLACK_WINS, false), BOOK_OK);
    ASSERT_EQ(addBookMove(&scratch.book, &start, getPackedMove(D2, D4, 0), BOOK_RESULT_WHITE_WINS, false), BOOK_OK);
    MoveList legal;
    getLegalMoves(&state, &legal);
    MoveList out;
    // The output list has to be set up for the position before getBookMoves appends to it.
    initializeSimpleMoveList(&out, &state.position);
    // The moves come out in the order of the chain, which is the order in which they were added:
    // g1f3 before d2d4, with e2e5 left out.
    getBookMoves(&scratch.book, start.hashValue, &legal, &out);
    ASSERT_EQ(out.numberOfMoves, 2);
    // The illegal move's games do not count in the shares. Lost every game: weight 0, raised
    // to 1; won every game, half of the counted games: (1000 / 11) * 50.
    EXPECT_TRUE(isSameMove(out.moves[0], getPackedMove(G1, F3, 0)));
    EXPECT_EQ(getMoveValue(out.moves[0]), 1);
    EXPECT_TRUE(isSameMove(out.moves[1], getPackedMove(D2, D4, 0)));
    // Were the 50 games of e2e5 counted, the share of d2d4 would be 100 / 52 = 1 instead of 50,
    // and its weight 90 instead of 4500.
    EXPECT_EQ(getMoveValue(out.moves[1]), 4500);
    // The test does not rely on which of the two moves is returned; it repeats the call and
    // requires a legal book move each time.
    for (int draw = 0; draw < 20; ++draw) {
        const Move move = getBookMove(&scratch.book, start.hashValue, &legal);
        EXPECT_TRUE(isSameMove(move, getPackedMove(G1, F3, 0)) || isSameMove(move, getPackedMove(D2, D4, 0)));
    }
    // A position the book does not know.
    EXPECT_EQ(getBookMove(&scratch.book, start.hashValue ^ 1, &legal), NO_MOVE);
}

TEST(Book, FailuresToOpenAndToWrite) {
    const std::string directory = makeTemporaryDirectory();
    // A directory in place of the index file opens for reading only, even for root.
    ASSERT_EQ(mkdir((directory + "/ro.bki").c_str(), 0755), 0);
    BookRecord book{};
    ASSERT_EQ(openBook(&book, (directory + "/ro").c_str()), 0);
    EXPECT_EQ(book.readOnly, 1);
    // Opening for reading succeeds, so the missing right to write has to show up at the first call
    // that changes the book.
    EXPECT_EQ(initializeBookIndex(&book), BOOK_FAILED);
    closeBook(&book);
    // A link into a missing directory can be neither opened nor created; the other file is closed.
    ASSERT_EQ(symlink("/nonexistent-quillmare/dir/x", (directory + "/gone.bkm").c_str()), 0);
    EXPECT_EQ(openBook(&book, (directory + "/gone").c_str()), -1);
    // Both pointers have to be null after the failure, so that nothing is left open and the record
    // can be used for the next opening below.
    EXPECT_EQ(book.indexFile, nullptr);
    EXPECT_EQ(book.moveFile, nullptr);
    // A full disk shows at the next seek or at the close.
    ASSERT_EQ(symlink("/dev/full", (directory + "/full.bkm").c_str()), 0);
    ASSERT_EQ(openBook(&book, (directory + "/full").c_str()), 0);
    // Only the move file leads to the full device; the index is an ordinary file, so its buckets
    // can be written.
    ASSERT_EQ(initializeBookIndex(&book), BOOK_OK);
    const Position start = getPositionOfFen(startPositionFen);
    int result = BOOK_OK;
    // Buffered output can hide a failed write until the buffer is flushed. The loop goes on until
    // a call reports the failure, and the check below also accepts a failure seen only by the
    // close.
    for (int game = 0; game < 3 && result == BOOK_OK; ++game) {
        result = addBookMove(&book, &start, getPackedMove(E2, E4, 0), BOOK_RESULT_DRAW, false);
    }
    const int closed = closeBook(&book);
    EXPECT_TRUE(result == BOOK_FAILED || closed == -1);
}

// ---- Books built by the program -----------------------------------------------------------

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The key by the hash rule, from a FEN's first four fields, independent of the engine's own
// reading and making of moves.
std::uint64_t hashRuleKey(const std::string& fen) {
    std::istringstream fields(fen);
    std::string placement, side, castling, enPassant;
    // Only the first four fields are read, so a FEN with or without the move counters gives the
    // same key.
    fields >> placement >> side >> castling >> enPassant;
    const std::string letters = "KkRrNnBbPpQq";
    std::uint64_t key = 0;
    // A FEN starts with the eighth rank, so the rank counts down from 7; digits skip empty files.
    int rank = 7, file = 0;
    for (const char c : placement) {
        if (c == '/') {
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else {
            // The order of the letters is the piece numbering, starting at 4. A white king on e1
            // uses key 4 * 64 + 0 * 8 + 4 = 260, so the pieces occupy the table from 256 upward.
            const int code = 4 + static_cast<int>(letters.find(c));
            key ^= zobristKeys[code * 64 + rank * 8 + file];
            ++file;
        }
    }
    // Black to move inverts all bits instead of using a key of its own. As inversion and exclusive
    // or can be exchanged, its place among these steps does not change the result.
    if (side == "b") key = ~key;
    int rights = 0;
    for (const char c : castling) {
        rights |= c == 'K' ? 1 : c == 'Q' ? 2 : c == 'k' ? 4 : c == 'q' ? 8 : 0;
    }
    // The rights form a number from 0 to 15, and its key is applied even when it is 0.
    key ^= zobristKeys[rights];
    // The square is used directly as the index: e3 gives 4 + 8 * 2 = 20 and e6 gives 44. Squares
    // of the third and sixth rank stay clear of the indexes 0 to 15 of the castling rights.
    if (enPassant != "-") key ^= zobristKeys[(enPassant[0] - 'a') + 8 * (enPassant[1] - '1')];
    return key;
}

// The first move entry of the key's index record with moves, found from its bucket in the file bytes.
std::int64_t findFirstMoveEntry(const std::vector<unsigned char>& index, std::uint64_t key) {
    // Follows the links in the raw bytes and does not call the lookup under test. The result is -2
    // when the key is not found, which differs from the -1 of a record without moves; the limit of
    // 100 steps ends the walk if the links form a circle.
    std::int64_t offset = static_cast<std::int64_t>(key % BOOK_BUCKETS) * BOOK_RECORD_SIZE;
    for (int steps = 0; offset >= 0 && steps < 100; ++steps) {
        const std::vector<unsigned char> record = recordAt(index, static_cast<std::size_t>(offset));
        if (record.empty()) return -2;
        BookIndexEntry entry;
        decodeBookIndexEntry(record.data(), &entry);
        if (entry.hashValue == key) return entry.firstMoveEntry;
        offset = entry.nextEntry;
    }
    return -2;
}

// A White win, a Black win that reaches the White win's fourth position by another move order
// (once with and once without an en passant square), a draw that returns to the start, a game
// without result and one from a set-up position.
std::string readFixture() {
    // The path is built from the source directory, because the working directory of the tests can
    // be anywhere.
    std::ifstream file(QUILLMARE_SOURCE_DIR "/tests/frontend/book_fixture.pgn", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
const std::string bookFixture = readFixture();

TEST(Book, FixtureBuiltByTheProgram) {
    const std::string directory = makeTemporaryDirectory();
    // The empty suite given with -t takes the program out of UCI mode; with -b alone it would wait
    // for commands and build nothing.
    writeFile(directory + "/empty.pgn", "");
    writeFile(directory + "/games.pgn", bookFixture);
    const ProgramRun run = runProgramIn(directory, "-t empty.pgn -b games.pgn");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\nProcessing book file 'games.pgn' [5 game(s)]\n"), std::string::npos) << run.output;
    for (int game = 1; game <= 5; ++game) {
        EXPECT_NE(run.output.find("Processing book game #" + std::to_string(game) + ".\n"), std::string::npos);
    }
    // Every game is announced first, so the two unusable games are numbered too and their skip
    // message follows directly.
    EXPECT_NE(run.output.find("Processing book game #4.\nSkipping book game Star-Game.\n"), std::string::npos);
    EXPECT_NE(run.output.find("Processing book game #5.\nSkipping book game Set-Up.\n"), std::string::npos);
    EXPECT_EQ(run.output.find("Skipping book game White"), std::string::npos);
    EXPECT_EQ(run.output.substr(run.output.size() - 24), "Main thread terminated.\n");

    const std::uint16_t e2e4 = getPackedMove(E2, E4, 0), e7e5 = getPackedMove(E7, E5, 0),
                        g1f3 = getPackedMove(G1, F3, 0), b8c6 = getPackedMove(B8, C6, 0),
                        f1b5 = getPackedMove(F1, B5, 0), a7a6 = getPackedMove(A7, A6, 0),
                        g8f6 = getPackedMove(G8, F6, 0), f3g1 = getPackedMove(F3, G1, 0),
                        f6g8 = getPackedMove(F6, G8, 0);
    // In order of creation: the White win, the Black win, the draw; the draw's last move is counted
    // again in the start position's first entry.
    const BookMoveEntry expected[] = {
        {e2e4, 2, 1, 0, 0, 96},  {e7e5, 1, -1, 0, 0, -1},  {g1f3, 1, 1, 0, 0, -1},  {b8c6, 1, -1, 0, 0, -1},
        {f1b5, 1, 1, 0, 0, -1},  {a7a6, 1, -1, 0, 0, 176}, {g1f3, 2, -1, 0, 0, -1}, {b8c6, 1, 1, 0, 0, 192},
        {e2e4, 1, -1, 0, 0, -1}, {e7e5, 1, 1, 0, 0, -1},   {f1b5, 1, -1, 0, 0, -1}, {g8f6, 1, 1, 0, 0, -1},
        {g8f6, 1, 0, 0, 0, -1},  {f3g1, 1, 0, 0, 0, -1},   {f6g8, 1, 0, 0, 0, -1},
    };
    // The links in the table are byte offsets: 96 is record 6, g1f3 as the second move from the
    // start position; 176 is record 11, the other reply to f1b5; 192 is record 12, the other reply
    // to g1f3. The e2e4 record has 2 games and score 1, from the White win and the draw.
    const std::vector<unsigned char> moves = readBytes(directory + "/book.bkm");
    ASSERT_EQ(moves.size(), sizeof expected / sizeof expected[0] * BOOK_RECORD_SIZE);
    for (std::size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i) {
        unsigned char bytes[BOOK_RECORD_SIZE];
        encodeBookMoveEntry(&expected[i], bytes);
        EXPECT_EQ(recordAt(moves, i * BOOK_RECORD_SIZE), std::vector<unsigned char>(bytes, bytes + 16)) << i;
    }

    const std::vector<unsigned char> index = readBytes(directory + "/book.bki");
    // Each position has one index record, however many moves it has: the 15 move records less the
    // 3 that are reached through a link leave these 12 keys. The en passant square enters the key
    // after a double step even when no pawn can capture there.
    const struct {
        const char* fen;
        std::int64_t firstMoveEntry;
    } keys[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", 16},
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6", 32},
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -", 48},
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -", 64},
        // Reached by both move orders: one entry with both replies.
        {"r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq -", 80},
        {"rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq -", 112},
        {"r1bqkbnr/pppppppp/2n5/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq -", 128},
        {"r1bqkbnr/pppppppp/2n5/8/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq e3", 144},
        // The same board as the entry at 64, with the en passant square of the double step.
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq e6", 160},
        {"rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq -", 208},
        {"rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", 224},
    };
    int overflow = 0;
    for (const auto& key : keys) {
        const std::uint64_t hash = hashRuleKey(key.fen);
        EXPECT_EQ(findFirstMoveEntry(index, hash), key.firstMoveEntry) << key.fen;
        BookIndexEntry bucket;
        decodeBookIndexEntry(recordAt(index, (hash % BOOK_BUCKETS) * BOOK_RECORD_SIZE).data(), &bucket);
        // A bucket that holds another key means that this key was placed behind the buckets.
        // Counting these gives the expected file size without fixing in the test which keys
        // collide.
        if (bucket.hashValue != hash) ++overflow;
    }
    EXPECT_EQ(index.size(), static_cast<std::size_t>(BOOK_BUCKETS + overflow) * BOOK_RECORD_SIZE);
    // The start position's key is the one the engine computes.
    EXPECT_EQ(hashRuleKey(startPositionFen), getPositionOfFen(startPositionFen).hashValue);
}

// Many copies of one game through the program: 40,000 White wins take White's score to its
// bound and Black's to its own, and the draws after them take both counts to 65535; every game
// beyond a bound leaves its entry as it was.
TEST(Book, CountsOfManyCopiesStopAtTheirBounds) {
    const std::string won = "[White \"a\"]\n[Black \"b\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n";
    const std::string drawn = "[White \"a\"]\n[Black \"b\"]\n[Result \"1/2-1/2\"]\n\n1. e4 e5 1/2-1/2\n\n";
    std::string games;
    // The wins have to come first. White's score stops at 32767 after as many games and Black's at
    // -32768 after one more; the wins beyond that are dropped with their counts. The 40000 draws
    // then lift the counts from 32767 and 32768 to 65535, where they stop as well.
    for (int copy = 0; copy < 40000; ++copy) games += won;
    for (int copy = 0; copy < 40000; ++copy) games += drawn;
    const std::string directory = makeTemporaryDirectory();
    writeFile(directory + "/empty.pgn", "");
    writeFile(directory + "/games.pgn", games);
    ASSERT_EQ(runProgramIn(directory, "-t empty.pgn -b games.pgn").status, 0);
    const BookMoveEntry expected[] = {{getPackedMove(E2, E4, 0), 65535, INT16_MAX, 0, 0, -1},
                                      {getPackedMove(E7, E5, 0), 65535, INT16_MIN, 0, 0, -1}};
    // The buffer is sized by the structs in memory, so the comparison relies on a BookMoveEntry
    // taking 16 bytes there too.
    std::vector<unsigned char> bytes(sizeof expected);
    for (int i = 0; i < 2; ++i) encodeBookMoveEntry(&expected[i], bytes.data() + i * BOOK_RECORD_SIZE);
    EXPECT_EQ(readBytes(directory + "/book.bkm"), bytes);
}

// Building from the same games has to give identical files, so no uninitialized byte and nothing
// that varies between runs may reach a record.
TEST(Book, SameBytesFromTwoRuns) {
    std::string games;
    for (int copy = 0; copy < 20; ++copy) games += bookFixture;
    std::vector<unsigned char> first[2];
    for (int run = 0; run < 2; ++run) {
        const std::string directory = makeTemporaryDirectory();
        writeFile(directory + "/empty.pgn", "");
        writeFile(directory + "/games.pgn", games);
        ASSERT_EQ(runProgramIn(directory, "-t empty.pgn -b games.pgn").status, 0);
        // The first run only stores its bytes; the second run, in a fresh directory, is compared
        // with them.
        first[0] = run == 0 ? readBytes(directory + "/book.bki") : first[0];
        first[1] = run == 0 ? readBytes(directory + "/book.bkm") : first[1];
        if (run == 1) {
            EXPECT_EQ(readBytes(directory + "/book.bki"), first[0]);
            EXPECT_EQ(readBytes(directory + "/book.bkm"), first[1]);
        }
    }
}

TEST(Book, BuildFailuresEndWithStatus255) {
    const struct {
        const char* name;
        // Puts the obstacle into the directory before the program starts. Lambdas without captures
        // convert to this plain function pointer, so the directory is passed as an argument.
        void (*prepare)(const std::string& directory);
        const char* message;
    } cases[] = {
        {"missing source", [](const std::string&) {}, "### The book source file 'missing.pgn' cannot be opened. ###\n"},
        {"read only", [](const std::string& d) { mkdir((d + "/book.bki").c_str(), 0755); },
         "### The book files book.bki and book.bkm can only be read: no book was built. ###\n"},
        {"cannot be created",
         [](const std::string& d) { (void)!symlink("/nonexistent-quillmare/x", (d + "/book.bkm").c_str()); },
         "### The book files book.bki and book.bkm cannot be opened or created. ###\n"},
        {"full disk", [](const std::string& d) { (void)!symlink("/dev/full", (d + "/book.bkm").c_str()); },
         "### The book files could not be written: the build stopped. ###\n"},
    };
    for (const auto& c : cases) {
        const std::string directory = makeTemporaryDirectory();
        writeFile(directory + "/empty.pgn", "");
        writeFile(directory + "/games.pgn", bookFixture);
        c.prepare(directory);
        // The name of the case is more than a label: it also selects the source file that does not
        // exist.
        const std::string source = std::string(c.name) == "missing source" ? "missing.pgn" : "games.pgn";
        const ProgramRun run = runProgramIn(directory, "-t empty.pgn -b " + source);
        EXPECT_EQ(run.status, 255) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.name << "\n" << run.output;
        // A failed build has to end the program before the message of a normal end.
        EXPECT_EQ(run.output.find("Main thread terminated."), std::string::npos) << c.name;
    }
}

TEST(Book, MissingSourceLeavesAnExistingBook) {
    const std::string directory = makeTemporaryDirectory();
    writeFile(directory + "/empty.pgn", "");
    writeFile(directory + "/games.pgn", bookFixture);
    ASSERT_EQ(runProgramIn(directory, "-t empty.pgn -b games.pgn").status, 0);
    const std::vector<unsigned char> index = readBytes(directory + "/book.bki");
    // The source has to be opened before the book is initialized, since initializing overwrites
    // every bucket and would empty the existing book.
    EXPECT_EQ(runProgramIn(directory, "-t empty.pgn -b missing.pgn").status, 255);
    EXPECT_EQ(readBytes(directory + "/book.bki"), index);
}

}  // namespace
