/*
 * Checks the search's hash table, from the packing of a single entry up to several threads sharing
 * one table. Many tests call prepareSmallTable to rebuild one global table with a chosen date,
 * plant entries in a bucket through slotOf and keyInBucket, then store or probe and compare the
 * raw slots. That table is shared, so a test that depends on its contents rebuilds it first. Other
 * tests use the engine's default and shared tables or a table of their own.
 */
#include "search/hash.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/io.h"
#include "tests/support.h"

namespace {

// Test tables are globals, so a block they still hold at exit is reachable rather than leaked.
HashTable smallTable;

constexpr int SMALL_EXPONENT = 4;
// With SMALL_EXPONENT 4 the mask is 15, so a key whose low byte is 5 has index 5, and its bucket
// covers entries 5 to 8 of 19.
constexpr std::uint64_t BUCKET = 5;

// Distinct keys that share the bucket of index BUCKET.
constexpr std::uint64_t keyInBucket(int k) { return (std::uint64_t(k + 1) * 0x9e3779b97f4a7c00ULL << 8) | BUCKET; }

// This must return void, because ASSERT_TRUE leaves it with a plain return. That ends the helper,
// not the calling test.
void prepareSmallTable(int date) {
    ASSERT_TRUE(buildHashTable(&smallTable, SMALL_EXPONENT));
    smallTable.date.store(static_cast<std::uint8_t>(date));
}

HashEntry* slotOf(int i) { return &smallTable.entries[BUCKET + i]; }

// A log that cannot be opened yields an empty string, so the caller's find returns npos and its
// check fails.
std::string readLogFile() {
    std::ifstream file(logFileName);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A xorshift generator: the same seed gives the same keys in every run. The state must not be
// zero, since shifts and xors of zero stay zero.
std::uint64_t nextRandom(std::uint64_t* state) {
    *state ^= *state << 13;
    *state ^= *state >> 7;
    *state ^= *state << 17;
    return *state;
}

TEST(Hash, EntryLayoutAndEmptyEntry) {
    const HashEntry entry{0, packHashData(-123, 17, 0x1234 | (99 << 16), 9, HASH_LOWER_BOUND)};
    EXPECT_EQ(getHashEntryValue(&entry), -123);
    EXPECT_EQ(getHashEntryDepth(&entry), 17);
    EXPECT_EQ(getHashEntryMove(&entry), 0x1234);  // only the 16-bit move form is kept
    EXPECT_EQ(getHashEntryDate(&entry), 9);
    EXPECT_EQ(getHashEntryFlag(&entry), HASH_LOWER_BOUND);
    EXPECT_EQ((getHashEntryData(&entry) >> 24) & 0xff, 0u);
    const HashEntry empty{0, EMPTY_HASH_DATA};
    EXPECT_EQ(getHashEntryValue(&empty), 30000);
    EXPECT_EQ(getHashEntryDepth(&empty), -128);
    EXPECT_EQ(getHashEntryMove(&empty), NO_MOVE);
    EXPECT_EQ(getHashEntryFlag(&empty), HASH_UPPER_BOUND);
}

// A slot keeps key ^ data in its key word, and an empty one holds 0 beside EMPTY_HASH_DATA. The
// xor of its two words is therefore EMPTY_HASH_DATA, the one key an empty slot answers to.
TEST(Hash, EmptyTableMatchesOnlyTheEmptyKey) {
    prepareSmallTable(0);
    HashEntry copy;
    std::uint64_t seed = 0x1234567887654321ULL;
    for (int i = 0; i < 2000; ++i) {
        // Keys 0, 1 and 2 come first: key 0 equals the key word of an empty slot and still must
        // miss.
        const std::uint64_t key = i < 3 ? std::uint64_t(i) : nextRandom(&seed);
        EXPECT_EQ(getHashEntry(&smallTable, key, &copy), nullptr) << key;
    }
    const HashEntry* entry = getHashEntry(&smallTable, EMPTY_HASH_DATA, &copy);
    ASSERT_EQ(entry, &copy);
    EXPECT_EQ(getHashEntryData(entry), EMPTY_HASH_DATA);
}

TEST(Hash, DefaultTableIsBuiltAtStartUp) {
    initializeEngineOnce();
    EXPECT_EQ(defaultHashTable.exponent, 14);
    // The three entries beyond 2^14 let a bucket that starts at the last index, 16383, run on to
    // 16386 without wrapping.
    EXPECT_EQ(defaultHashTable.tableSize, (1u << 14) + 3);
    EXPECT_EQ(defaultHashTable.hashMask, (1u << 14) - 1);
    EXPECT_EQ(getHashTableDate(&defaultHashTable), 0);
    for (std::uint64_t i = 0; i < defaultHashTable.tableSize; ++i) {
        ASSERT_EQ(defaultHashTable.entries[i].key, 0u);
        ASSERT_EQ(defaultHashTable.entries[i].data, EMPTY_HASH_DATA);
    }
}

// A slot before the store: none (left empty) or an entry of key number k.
struct SlotContent {
    bool filled;
    int keyNumber, depth, date;
};
constexpr SlotContent EMPTY_SLOT{false, 0, 0, 0};

struct StoreCase {
    const char* name;
    int tableDate;
    SlotContent slots[4];
    int keyNumber, depth;
    int expectedSlot;
    // Growth of entriesUsed: 1 when the slot taken was empty or of another date, 0 when it held an
    // entry of the current date.
    int expectedNewUses;
};

// A match no deeper than the new entry is overwritten in place. Otherwise the oldest slot goes,
// and among equally old ones the shallowest; if all are current, slot 0 goes even when another is
// shallower. Age is table date minus entry date, modulo 16. In "oldest, then shallowest" the ages
// are 1, 3, 3 and 0, and slot 2 with depth 5 goes before slot 1 with depth 20. In the wrap case,
// date 15 under table date 1 has age 2.
const StoreCase storeCases[] = {
    {"date 0, empty bucket: slot 0", 0, {EMPTY_SLOT, EMPTY_SLOT, EMPTY_SLOT, EMPTY_SLOT}, 1, 5, 0, 1},
    {"date 1, empty bucket: first of equal scores", 1, {EMPTY_SLOT, EMPTY_SLOT, EMPTY_SLOT, EMPTY_SLOT}, 1, 5, 0, 1},
    {"date 1, slot 0 current: next empty slot", 1, {{true, 2, 5, 1}, EMPTY_SLOT, EMPTY_SLOT, EMPTY_SLOT}, 1, 5, 1, 1},
    {"all current, deeper match in slot 2: slot 0",
     4,
     {{true, 2, 3, 4}, {true, 3, 1, 4}, {true, 1, 9, 4}, {true, 4, 2, 4}},
     1,
     5,
     0,
     0},
    {"all current, deeper match in slot 0: slot 0 itself",
     4,
     {{true, 1, 9, 4}, {true, 3, 1, 4}, {true, 2, 3, 4}, {true, 4, 2, 4}},
     1,
     5,
     0,
     0},
    {"equal depth match in slot 3: in place",
     4,
     {{true, 2, 1, 3}, {true, 3, 1, 3}, {true, 4, 1, 3}, {true, 1, 7, 4}},
     1,
     7,
     3,
     0},
    {"older match overwritten in place counts a use",
     5,
     {{true, 2, 1, 5}, {true, 1, 7, 3}, EMPTY_SLOT, EMPTY_SLOT},
     1,
     8,
     1,
     1},
    {"oldest, then shallowest", 6, {{true, 2, 10, 5}, {true, 3, 20, 3}, {true, 4, 5, 3}, {true, 5, 1, 6}}, 1, 4, 2, 1},
    {"age wraps modulo 16", 1, {{true, 2, 1, 0}, {true, 3, 1, 15}, {true, 4, 1, 1}, EMPTY_SLOT}, 1, 4, 1, 1},
    {"empty slot beats a deep entry one date old",
     1,
     {{true, 2, 200, 0}, EMPTY_SLOT, {true, 3, 1, 1}, {true, 4, 1, 1}},
     1,
     4,
     1,
     1},
    {"negative depth never overwrites a match", 2, {{true, 1, 0, 2}, EMPTY_SLOT, EMPTY_SLOT, EMPTY_SLOT}, 1, -1, 1, 1},
};

void PrintTo(const StoreCase& c, std::ostream* out) { *out << c.name; }

class HashStore : public testing::TestWithParam<StoreCase> {};

TEST_P(HashStore, ReplacementRule) {
    const StoreCase& c = GetParam();
    prepareSmallTable(c.tableDate);
    HashEntry before[4];
    for (int i = 0; i < 4; ++i) {
        const SlotContent& s = c.slots[i];
        if (s.filled) {
            storeHashEntry(slotOf(i), keyInBucket(s.keyNumber), packHashData(100 + i, s.depth, 200 + i, s.date, 1));
        }
        before[i] = *slotOf(i);
    }
    // Set after the slots are filled, so that only the store below is counted. Starting at 10 also
    // tells an addition from an assignment.
    smallTable.entriesUsed.store(10);
    const std::uint64_t key = keyInBucket(c.keyNumber);
    setHashEntry(&smallTable, key, -77, c.depth, 333, HASH_LOWER_BOUND);
    for (int i = 0; i < 4; ++i) {
        const HashEntry entry = *slotOf(i);
        if (i != c.expectedSlot) {
            EXPECT_EQ(entry.key, before[i].key) << "slot " << i;
            EXPECT_EQ(entry.data, before[i].data) << "slot " << i;
            continue;
        }
        EXPECT_TRUE(isMatchingHashEntry(entry, key));
        // Comparing the whole word covers every field at once, including the date, which
        // setHashEntry takes from the table and not from an argument.
        EXPECT_EQ(entry.data, packHashData(-77, c.depth, 333, c.tableDate, HASH_LOWER_BOUND));
    }
    EXPECT_EQ(smallTable.entriesUsed.load(), 10u + c.expectedNewUses);
}

// GoogleTest needs unique parameter names without spaces or punctuation. Anything but lower-case
// letters and digits is dropped, so "age wraps modulo 16" becomes agewrapsmodulo16, and two case
// names must still differ after that.
std::string storeCaseName(const testing::TestParamInfo<StoreCase>& param) {
    std::string name;
    for (const char* c = param.param.name; *c; ++c) {
        if ((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9')) name += *c;
    }
    return name;
}
INSTANTIATE_TEST_SUITE_P(Cases, HashStore, testing::ValuesIn(storeCases), storeCaseName);

TEST(Hash, MoveIsKeptOnlyByAnInPlaceOverwrite) {
    prepareSmallTable(2);
    const std::uint64_t key = keyInBucket(1);
    setHashEntry(&smallTable, key, 10, 4, 0x0123, HASH_EXACT);
    setHashEntry(&smallTable, key, 20, 6, NO_MOVE, HASH_LOWER_BOUND);  // in place, keeps its move
    HashEntry copy;
    ASSERT_NE(getHashEntry(&smallTable, key, &copy), nullptr);
    EXPECT_EQ(getHashEntryMove(&copy), 0x0123);
    EXPECT_EQ(getHashEntryValue(&copy), 20);
    EXPECT_EQ(getHashEntryDepth(&copy), 6);
    EXPECT_EQ(getHashEntryFlag(&copy), HASH_LOWER_BOUND);
    // A shallower store goes to another slot and writes NO_MOVE as given.
    setHashEntry(&smallTable, key, 30, 2, NO_MOVE, HASH_UPPER_BOUND);
    int slot = 0;
    ASSERT_NE(getNextHashEntry(&smallTable, key, &slot, &copy), nullptr);
    EXPECT_EQ(getHashEntryValue(&copy), 20);
    ASSERT_NE(getNextHashEntry(&smallTable, key, &slot, &copy), nullptr);
    EXPECT_EQ(getHashEntryValue(&copy), 30);
    EXPECT_EQ(getHashEntryMove(&copy), NO_MOVE);
}

TEST(Hash, NextEntryVisitsEveryMatchInSlotOrder) {
    prepareSmallTable(4);
    const std::uint64_t key = keyInBucket(1);
    const int depths[4] = {3, 1, 9, 2};
    const int keys[4] = {2, 3, 1, 4};
    for (int i = 0; i < 4; ++i)
        storeHashEntry(slotOf(i), keyInBucket(keys[i]), packHashData(i, depths[i], 0, 4, HASH_EXACT));
    setHashEntry(&smallTable, key, 55, 5, 0x0042, HASH_EXACT);  // deeper match in slot 2: slot 0 taken
    HashEntry copy;
    int slot = 0;
    // The matches are now in slots 0 and 2. The cursor is left one past each hit, so it reads 1,
    // then 3, then 4 once the bucket is exhausted.
    ASSERT_NE(getNextHashEntry(&smallTable, key, &slot, &copy), nullptr);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(getHashEntryValue(&copy), 55);
    ASSERT_NE(getNextHashEntry(&smallTable, key, &slot, &copy), nullptr);
    EXPECT_EQ(slot, 3);
    EXPECT_EQ(getHashEntryDepth(&copy), 9);
    EXPECT_EQ(getNextHashEntry(&smallTable, key, &slot, &copy), nullptr);
    EXPECT_EQ(slot, 4);
    slot = 7;
    EXPECT_EQ(getNextHashEntry(&smallTable, key, &slot, &copy), nullptr);
    EXPECT_EQ(slot, 4);
    // The plain probe takes the first match in slot order, not the deepest: depth 5 in slot 0
    // rather than depth 9 in slot 2.
    const HashEntry* first = getHashEntry(&smallTable, key, &copy);
    ASSERT_EQ(first, &copy);
    EXPECT_EQ(getHashEntryValue(first), 55);
}

TEST(Hash, ProbeRefreshesTheDate) {
    prepareSmallTable(5);
    const std::uint64_t key = keyInBucket(1);
    // Bits 24-31 set as by a foreign writer: the refresh rebuilds the word without them.
    const std::uint64_t old = packHashData(-31, 12, 0x0777, 3, HASH_UPPER_BOUND) | 0xab000000ULL;
    storeHashEntry(slotOf(2), key, old);
    smallTable.entriesUsed.store(7);
    HashEntry copy;
    ASSERT_NE(getHashEntry(&smallTable, key, &copy), nullptr);
    const std::uint64_t refreshed = packHashData(-31, 12, 0x0777, 5, HASH_UPPER_BOUND);
    EXPECT_EQ(copy.data, refreshed);
    EXPECT_EQ(slotOf(2)->data, refreshed);
    // The key word must be rewritten together with the data word: the old one xored with the new
    // data would no longer give the key.
    EXPECT_EQ(slotOf(2)->key, key ^ refreshed);
    EXPECT_EQ(smallTable.entriesUsed.load(), 7u);
    // The slot now belongs to the current date: storing into it claims no new use.
    setHashEntry(&smallTable, key, 1, 12, NO_MOVE, HASH_EXACT);
    EXPECT_EQ(smallTable.entriesUsed.load(), 7u);
    // Depth 12 equals the stored depth, so the store went in place and kept the old move instead
    // of NO_MOVE.
    EXPECT_EQ(getHashEntryMove(slotOf(2)), 0x0777);
}

TEST(Hash, DateAdvancesModuloSixteen) {
    const struct { int from, to; } cases[] = {{0, 1}, {7, 8}, {14, 15}, {15, 0}};
    for (const auto& c : cases) {
        smallTable.date.store(static_cast<std::uint8_t>(c.from));
        EXPECT_EQ(incrementHashTableDate(&smallTable), c.to);
        EXPECT_EQ(getHashTableDate(&smallTable), c.to);
    }
}

TEST(Hash, MateValueConversion) {
    // Both results are computed from value, not one from the other. For mate scores, 29900 and up
    // here, storing adds the ply and reading subtracts it; negative ones mirror this, and smaller
    // scores pass unchanged. So 29990 at ply 5 is stored as 29995, while a stored 29990 is read as
    // 29985.
    const struct {
        int value, ply, toHash, fromHash;
    } cases[] = {
        {30000 - 10, 5, 30000 - 5, 30000 - 15},
        {-(30000 - 10), 5, -(30000 - 5), -(30000 - 15)},
        {30000 - 5, 7, 30000 + 2, 30000 - 12},
        {100, 9, 100, 100},
        {-29899, 9, -29899, -29899},
        {29899, 9, 29899, 29899},
        {29900, 1, 29901, 29899},
        {0, 30, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convertValueToHash(c.value, c.ply), c.toHash) << c.value << " ply " << c.ply;
        EXPECT_EQ(convertValueFromHash(c.value, c.ply), c.fromHash) << c.value << " ply " << c.ply;
    }
    // Every mate score survives the round trip through a node at any ply of the search.
    for (int ply = 0; ply <= 65; ++ply) {
        // Storing moves a mate score away from zero, so it stays in the mate range and reading
        // recognises it: 29900 at ply 65 becomes 29965 and comes back as 29900.
        for (int value = 29900; value <= 30000; ++value) {
            ASSERT_EQ(convertValueFromHash(convertValueToHash(value, ply), ply), value);
            ASSERT_EQ(convertValueFromHash(convertValueToHash(-value, ply), ply), -value);
        }
    }
}

TEST(Hash, SizeRuleFromMegabytes) {
    // The exponent is 16 plus the base-2 logarithm rounded down, with 0 treated like 1: 100 gives
    // 6 + 16 = 22, 4095 gives 27 and 4096 gives 28.
    const struct {
        std::uint64_t megabytes;
        int exponent;
    } cases[] = {{0, 16},   {1, 16},    {2, 17},    {7, 18},     {8, 19},       {16, 20},
                 {100, 22}, {4095, 27}, {4096, 28}, {65536, 32}, {UINT_MAX, 47}};
    for (const auto& c : cases) EXPECT_EQ(getHashTableExponent(c.megabytes), c.exponent) << c.megabytes;
}

TEST(Hash, SetHashTableSizeGivesAnEmptyTable) {
    const struct {
        unsigned megabytes;
        std::uint64_t entries;
    } cases[] = {{8, (1u << 19) + 3}, {16, (1u << 20) + 3}, {100, (1u << 22) + 3}};
    for (const auto& c : cases) {
        sharedHashTable.date.store(9);
        sharedHashTable.entriesUsed.store(99);
        ASSERT_TRUE(setHashTableSize(c.megabytes));
        EXPECT_EQ(sharedHashTable.tableSize, c.entries);
        EXPECT_EQ(sharedHashTable.hashMask, c.entries - 4);
        EXPECT_EQ(getHashTableDate(&sharedHashTable), 0);
        EXPECT_EQ(sharedHashTable.entriesUsed.load(), 0u);
        for (std::uint64_t i = 0; i < sharedHashTable.tableSize; i += 4099)
            ASSERT_EQ(sharedHashTable.entries[i].data, EMPTY_HASH_DATA);
        EXPECT_EQ(sharedHashTable.entries[c.entries - 1].data, EMPTY_HASH_DATA);
        // The last index starts a bucket that ends at the last entry.
        setHashEntry(&sharedHashTable, ~std::uint64_t{0}, 1, 1, 1, HASH_EXACT);
        EXPECT_TRUE(isMatchingHashEntry(sharedHashTable.entries[c.entries - 4], ~std::uint64_t{0}));
    }
}

// The unusable request leaves the table in use as it was; nothing of this size is allocated
// where the address space cannot hold it.
TEST(Hash, FailedAllocationKeepsThePreviousTable) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer allocators abort on impossible sizes instead of failing";
#endif
    prepareSmallTable(3);
    setHashEntry(&smallTable, keyInBucket(1), 42, 6, 0x0321, HASH_EXACT);
    smallTable.entriesUsed.store(5);
    const HashEntry* block = smallTable.entries;
    EXPECT_FALSE(allocateHashTable(&smallTable, MAX_HASH_EXPONENT));
    EXPECT_EQ(smallTable.entries, block);
    EXPECT_EQ(smallTable.exponent, SMALL_EXPONENT);
    EXPECT_EQ(smallTable.tableSize, (1u << SMALL_EXPONENT) + 3);
    EXPECT_EQ(smallTable.hashMask, (1u << SMALL_EXPONENT) - 1);
    EXPECT_EQ(smallTable.entriesUsed.load(), 5u);
    HashEntry copy;
    ASSERT_NE(getHashEntry(&smallTable, keyInBucket(1), &copy), nullptr);
    EXPECT_EQ(getHashEntryValue(&copy), 42);
    EXPECT_NE(readLogFile().find("### Transposition table of 72057594037927939 entries could not be allocated"),
              std::string::npos);
}

TEST(Hash, FourGigabytesCannotBeRepresentedOnThirtyTwoBits) {
    // At 16 bytes an entry, 2^28 entries need 2^32 bytes, one more than a 32-bit size can express.
    if (sizeof(void*) != 4) GTEST_SKIP() << "a 4096 MB table is representable here; the rule is tested above";
    ASSERT_TRUE(setHashTableSize(8));
    setHashEntry(&sharedHashTable, 12345, 42, 6, 0x0321, HASH_EXACT);
    const HashEntry* block = sharedHashTable.entries;
    EXPECT_FALSE(setHashTableSize(4096));
    EXPECT_EQ(sharedHashTable.entries, block);
    EXPECT_EQ(sharedHashTable.tableSize, (1u << 19) + 3);
    HashEntry copy;
    ASSERT_NE(getHashEntry(&sharedHashTable, 12345, &copy), nullptr);
    EXPECT_EQ(getHashEntryValue(&copy), 42);
    EXPECT_NE(readLogFile().find("### Transposition table of 268435459 entries could not be allocated"),
              std::string::npos);
}

TEST(Hash, TableWithoutAllocationHasItsBuiltInBucket) {
    HashTable table{};
    initializeHashTable(&table);
    ASSERT_NE(table.entries, nullptr);
    // Four entries make exactly one bucket, so stores and probes work before any block is
    // allocated.
    EXPECT_EQ(table.tableSize, 4u);
    HashEntry copy;
    setHashEntry(&table, 0xdeadbeefULL, 3, 1, 0x0101, HASH_EXACT);
    ASSERT_NE(getHashEntry(&table, 0xdeadbeefULL, &copy), nullptr);
    EXPECT_EQ(getHashEntryValue(&copy), 3);
    resetHashTable(&table);
    EXPECT_EQ(getHashEntry(&table, 0xdeadbeefULL, &copy), nullptr);
}

// What the stored data of a key must be; a reader that sees anything else has decoded a torn
// or foreign entry.
constexpr int expectedValue(std::uint64_t key) { return static_cast<int>(key >> 40) % 20000 - 10000; }
constexpr Move expectedMove(std::uint64_t key) { return static_cast<Move>((key >> 8) & 0xfff); }

// Threads store and probe one small table at once while the date moves on: every hit must
// decode a consistent entry, and the date must have advanced by exactly the number of steps.
TEST(Hash, ConcurrentStoresAndProbesStayConsistent) {
    static HashTable table;
    ASSERT_TRUE(buildHashTable(&table, 3));
    // 6 * 1001 = 6006 = 375 * 16 + 6. A total that is no multiple of 16 keeps the final date apart
    // from the starting 0.
    constexpr int threadCount = 6, rounds = 40000, dateSteps = 1001;  // moves the date on by 6
    // Each thread writes only its own elements, so the counters need no lock; they are read after
    // the joins.
    std::vector<int> badHits(threadCount, 0), hits(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &badHits, &hits] {
            std::uint64_t seed = 0x51ed270b27a4c3d1ULL * (t + 1);
            HashEntry copy;
            for (int i = 0; i < rounds; ++i) {
                // Few distinct keys, so that threads meet on the same slots.
                const std::uint64_t key = (nextRandom(&seed) % 64) * 0x9e3779b97f4a7c15ULL;
                if (i % 3 == 0) {
                    // Value and move depend on the key alone, so whichever thread's store wins, a
                    // consistent entry decodes to the same pair. Depth varies between stores and
                    // is not compared.
                    setHashEntry(&table, key, expectedValue(key), i % 40, expectedMove(key), HASH_EXACT);
                } else {
                    int slot = 0;
                    while (getNextHashEntry(&table, key, &slot, &copy) != nullptr) {
                        ++hits[t];
                        if (getHashEntryValue(&copy) != expectedValue(key) ||
                            getHashEntryMove(&copy) != expectedMove(key) || getHashEntryFlag(&copy) != HASH_EXACT)
                            ++badHits[t];
                    }
                }
                // The last step falls at i = 37 * 1000 = 37000, below rounds, so each thread makes
                // all 1001 steps.
                if (i % 37 == 0 && i / 37 < dateSteps) incrementHashTableDate(&table);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    int totalHits = 0;
    for (int t = 0; t < threadCount; ++t) {
        EXPECT_EQ(badHits[t], 0) << "thread " << t;
        totalHits += hits[t];
    }
    // With no hit at all, the consistency checks above would have passed without testing anything.
    EXPECT_GT(totalHits, 0);
    EXPECT_EQ(getHashTableDate(&table), (threadCount * dateSteps) % 16);
}

}  // namespace
