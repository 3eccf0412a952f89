#include "search/hash.h"

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "board/io.h"
#include "board/tools.h"

// One bucket of empty entries, so that a table is never without a block. Tables that fall back
// on it share it, which costs only hits: every entry is still checked against its key.
static HashEntry builtInEntries[HASH_BUCKET_SIZE] = {
    {0, EMPTY_HASH_DATA}, {0, EMPTY_HASH_DATA}, {0, EMPTY_HASH_DATA}, {0, EMPTY_HASH_DATA}};

HashTable sharedHashTable = {builtInEntries, HASH_BUCKET_SIZE, {0}, 0, 0, {0}};
HashTable defaultHashTable = {builtInEntries, HASH_BUCKET_SIZE, {0}, 0, 0, {0}};

static void useBuiltInEntries(HashTable* table) {
    table->entries = builtInEntries;
    table->tableSize = HASH_BUCKET_SIZE;
    table->hashMask = 0;
    table->exponent = 0;
}

void initializeHashTable(HashTable* table) {
    useBuiltInEntries(table);
    table->entriesUsed.store(0, std::memory_order_relaxed);
}

bool allocateHashTable(HashTable* table, int exponent) {
    const int n = exponent < 0 ? 0 : exponent > MAX_HASH_EXPONENT ? MAX_HASH_EXPONENT : exponent;
    const std::uint64_t count = (std::uint64_t{1} << n) + HASH_BUCKET_SIZE - 1;
    // The new block is in hand before the old one goes, so a failure leaves the table as it was.
    HashEntry* block = nullptr;
    // Beyond physical memory a block cannot serve, and asking for it is what fails noisily.
    if (count <= std::numeric_limits<std::size_t>::max() / sizeof(HashEntry) &&
        count <= getPhysicalMemory() / sizeof(HashEntry)) {
        block = static_cast<HashEntry*>(allocateLargeBlock(static_cast<std::size_t>(count) * sizeof(HashEntry)));
    }
    if (block == nullptr) {
        logDebug("### Transposition table of %" PRIu64
                 " entries could not be allocated, the previous table stays. ###\n",
                 count);
        return false;
    }
    if (table->entries != builtInEntries) std::free(table->entries);
    table->entries = block;
    table->tableSize = count;
    table->hashMask = (std::uint64_t{1} << n) - 1;
    table->exponent = n;
    return true;
}

void resetHashTable(HashTable* table) {
    // A search thread empties the shared table on a new game while others probe it, so the
    // words are written whole here too.
    for (std::uint64_t i = 0; i < table->tableSize; ++i)
        storeHashEntry(&table->entries[i], EMPTY_HASH_DATA, EMPTY_HASH_DATA);
    table->date.store(0, std::memory_order_relaxed);
    table->entriesUsed.store(0, std::memory_order_relaxed);
}

bool setHashTableSize(unsigned megabytes) {
    if (!allocateHashTable(&sharedHashTable, getHashTableExponent(megabytes))) return false;
    resetHashTable(&sharedHashTable);
    return true;
}

int incrementHashTableDate(HashTable* table) {
    std::uint8_t date = table->date.load(std::memory_order_relaxed);
    std::uint8_t next;
    do {
        next = static_cast<std::uint8_t>((date + 1) & 15);
    } while (!table->date.compare_exchange_weak(date, next, std::memory_order_relaxed));
    return next;
}

const HashEntry* getNextHashEntry(HashTable* table, std::uint64_t key, int* slot, HashEntry* copy) {
    HashEntry* bucket = getHashBucket(table, key);
    for (int i = *slot < 0 ? 0 : *slot; i < HASH_BUCKET_SIZE; ++i) {
        *copy = loadHashEntry(&bucket[i]);
        if (isMatchingHashEntry(*copy, key)) {
            refreshHashEntryDate(&bucket[i], copy, key, getHashTableDate(table));
            *slot = i + 1;
            return copy;
        }
    }
    *slot = HASH_BUCKET_SIZE;
    return nullptr;
}

const HashEntry* getHashEntry(HashTable* table, std::uint64_t key, HashEntry* copy) {
    int slot = 0;
    return getNextHashEntry(table, key, &slot, copy);
}

bool replaceHashEntry(HashTable* table, std::uint64_t key, int value, int depth, Move move, int flag) {
    HashEntry* bucket = getHashBucket(table, key);
    const int date = getHashTableDate(table);
    const int newDepth = static_cast<std::int8_t>(depth);
    int best = 0, choice = 0;
    HashEntry chosen{};
    for (int i = 0; i < HASH_BUCKET_SIZE; ++i) {
        const HashEntry entry = loadHashEntry(&bucket[i]);
        const int storedDepth = static_cast<std::uint8_t>(entry.data >> 16);
        const int storedDate = getHashEntryDate(&entry);
        if (isMatchingHashEntry(entry, key) && newDepth >= storedDepth) {
            const Move kept = move == NO_MOVE ? getHashEntryMove(&entry) : move;
            const std::uint64_t data = packHashData(value, depth, kept, date, flag);
            // Threads searching the same line store the same result: rewriting identical words
            // would only take the cache line away from the others.
            if (data != entry.data) storeHashEntry(&bucket[i], key, data);
            return storedDate != date;
        }
        const int score = ((date - storedDate) & 15) * 256 - storedDepth;
        if (i == 0) chosen = entry;
        if (score > best) best = score, choice = i, chosen = entry;
    }
    storeHashEntry(&bucket[choice], key, packHashData(value, depth, move, date, flag));
    return chosen.key == 0 || getHashEntryDate(&chosen) != date;
}

void setHashEntry(HashTable* table, std::uint64_t key, int value, int depth, Move move, int flag) {
    if (replaceHashEntry(table, key, value, depth, move, flag)) countHashEntryUses(table, 1);
}

bool buildHashTable(HashTable* table, int exponent) {
    const bool allocated = allocateHashTable(table, exponent);
    resetHashTable(table);
    return allocated;
}

// The default table is a static record that starts on the built-in bucket, so building it
// again releases the block it had.
int initializeModuleHash() {
    buildHashTable(&defaultHashTable, 14);
    return 0;
}
