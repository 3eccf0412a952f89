#pragma once
// Hash: the transposition table. Search results are kept by position key in 16-byte entries;
// the bucket of a key is the four consecutive entries from key AND hashMask, so buckets of
// neighbouring indices overlap and the table has 2^n + 3 entries. An entry stores its key XOR
// its data word and has no other validity mark: search threads read and write the shared table
// without a lock, each word whole (a relaxed atomic access), and a reader decodes one copy of
// an entry, so an entry torn by two writers simply fails its key check.
// The date (0..15) ages the entries of earlier searches; the replacement score prefers old,
// then shallow slots. Mate values are kept relative to the node that stored them.
// A table always owns a block: before its first allocation, and when the very first one fails,
// it uses a small built-in block of one bucket.

#include <atomic>
#include <bit>
#include <cstdint>
#include <type_traits>

#include "board/encoding.h"

struct HashEntry {
    // The position key XOR the data word.
    alignas(8) std::uint64_t key;
    // Value bits 0-15, depth byte 16-23, zero 24-31, move 32-47, date 48-55, bound flag 56-63.
    alignas(8) std::uint64_t data;
};
static_assert(sizeof(HashEntry) == 16 && std::is_trivially_copyable_v<HashEntry>);
static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free);
static_assert(alignof(HashEntry) >= std::atomic_ref<std::uint64_t>::required_alignment);

struct HashTable {
    HashEntry* entries;
    std::uint64_t tableSize;  // 2^exponent + 3
    // Every store that claims a slot writes this word; its own cache line keeps those writes
    // from evicting the read-only fields that every probe reads.
    alignas(64) std::atomic<std::uint64_t> entriesUsed;
    alignas(64) std::uint64_t hashMask;  // 2^exponent - 1
    int exponent;
    std::atomic<std::uint8_t> date;  // 0..15
};

constexpr int HASH_UPPER_BOUND = 0, HASH_EXACT = 1, HASH_LOWER_BOUND = 2;
constexpr int HASH_BUCKET_SIZE = 4;
constexpr int MAX_HASH_EXPONENT = 56;
// The main search's depth byte is its depth in plies plus this offset; the mate search stores
// plain plies.
constexpr int HASH_DEPTH_OFFSET = 3;
// The depth byte of a main-search result at the depth in half-plies, and back in plies.
constexpr int getHashDepthByte(int depth) { return depth / 2 + HASH_DEPTH_OFFSET; }
constexpr int getHashStoredPlies(int depthByte) { return depthByte - HASH_DEPTH_OFFSET; }
static_assert(getHashDepthByte(2) == 4 && getHashStoredPlies(getHashDepthByte(17)) == 8);

// Start-up builds the shared table with the coordination module, the default one with this one.
extern HashTable sharedHashTable;
extern HashTable defaultHashTable;

constexpr std::uint64_t packHashData(int value, int depth, Move move, int date, int flag) {
    return static_cast<std::uint16_t>(value) | std::uint64_t{static_cast<std::uint8_t>(depth)} << 16 |
           std::uint64_t{static_cast<std::uint16_t>(move)} << 32 |
           std::uint64_t{static_cast<std::uint8_t>(date)} << 48 | std::uint64_t{static_cast<std::uint8_t>(flag)} << 56;
}
// Value 30000, depth byte 128, NO_MOVE, date 0, upper bound; its key word is 0.
constexpr std::uint64_t EMPTY_HASH_DATA = packHashData(MATE_VALUE, 128, NO_MOVE, 0, HASH_UPPER_BOUND);
static_assert(EMPTY_HASH_DATA == 0x0000064000807530ULL);

// Readings of an entry copy (never of a table slot, which another thread may be rewriting).
inline std::uint64_t getHashEntryData(const HashEntry* entry) { return entry->data; }
inline int getHashEntryValue(const HashEntry* entry) { return static_cast<std::int16_t>(entry->data); }
// The depth byte as the callers store it, a signed byte.
inline int getHashEntryDepth(const HashEntry* entry) { return static_cast<std::int8_t>(entry->data >> 16); }
inline Move getHashEntryMove(const HashEntry* entry) { return static_cast<std::uint16_t>(entry->data >> 32); }
inline int getHashEntryDate(const HashEntry* entry) { return static_cast<std::uint8_t>(entry->data >> 48); }
inline int getHashEntryFlag(const HashEntry* entry) { return static_cast<int>(entry->data >> 56); }

// True when the entry copy holds the position with this key.
constexpr bool isMatchingHashEntry(const HashEntry& entry, std::uint64_t key) {
    return (entry.key ^ entry.data) == key;
}
// The first of the four slots of the key's bucket.
inline HashEntry* getHashBucket(const HashTable* table, std::uint64_t key) {
    return table->entries + (key & table->hashMask);
}
inline int getHashTableDate(const HashTable* table) { return table->date.load(std::memory_order_relaxed); }

// One copy of a slot, each word read whole; decode the copy, do not read the slot again.
inline HashEntry loadHashEntry(HashEntry* slot) {
    return {std::atomic_ref<std::uint64_t>(slot->key).load(std::memory_order_relaxed),
            std::atomic_ref<std::uint64_t>(slot->data).load(std::memory_order_relaxed)};
}
// Writes a slot as data word, then key word (key XOR data), each whole.
inline void storeHashEntry(HashEntry* slot, std::uint64_t key, std::uint64_t data) {
    std::atomic_ref<std::uint64_t>(slot->data).store(data, std::memory_order_relaxed);
    std::atomic_ref<std::uint64_t>(slot->key).store(key ^ data, std::memory_order_relaxed);
}
// Rewrites a matching slot (and its copy) with the table's date when its date differs.
inline void refreshHashEntryDate(HashEntry* slot, HashEntry* copy, std::uint64_t key, int date) {
    if (getHashEntryDate(copy) == date) return;
    copy->data = (copy->data & 0xff00ffff00ffffffULL) | std::uint64_t{static_cast<std::uint8_t>(date)} << 48;
    copy->key = key ^ copy->data;
    storeHashEntry(slot, key, copy->data);
}
// Claimed slots count towards "hashfull", in one indivisible step per call. Search threads
// gather their claims and add them at their clock polls: one word written at every store
// would be a cache line that all threads fight over.
inline void countHashEntryUses(HashTable* table, std::uint64_t uses) {
    table->entriesUsed.fetch_add(uses, std::memory_order_relaxed);
}

// Mate scores from root-relative to node-relative (kept in 16 bits), and back.
constexpr int convertValueToHash(int value, int ply) {
    if (value > MATE_SCORE_LIMIT) return static_cast<std::int16_t>(value + ply);
    if (value < -MATE_SCORE_LIMIT) return static_cast<std::int16_t>(value - ply);
    return static_cast<std::int16_t>(value);
}
constexpr int convertValueFromHash(int value, int ply) {
    if (value > MATE_SCORE_LIMIT) return value - ply;
    if (value < -MATE_SCORE_LIMIT) return value + ply;
    return value;
}

// The exponent of the largest power-of-two number of megabytes not above the request
// (2^20 bytes / 16 bytes per entry = 2^16 entries a megabyte); 0 counts as 1.
constexpr int getHashTableExponent(std::uint64_t megabytes) {
    return static_cast<int>(std::bit_width(megabytes | 1)) - 1 + 16;
}
static_assert(getHashTableExponent(8) == 19 && getHashTableExponent(100) == 22 && getHashTableExponent(4096) == 28);

// A table record that holds no block yet: the built-in bucket, used count 0.
void initializeHashTable(HashTable* table);
// A new block of 2^n + 3 entries (n = exponent within 0..56), not cleared, replacing the old
// one. When it cannot be had the table keeps its block, intact, a message says so, and the
// result is false.
[[nodiscard]] bool allocateHashTable(HashTable* table, int exponent);
// Every entry empty, date 0, used count 0.
void resetHashTable(HashTable* table);
// A new block of 2^n + 3 entries, emptied; the start-up tables are built this way. When the
// block cannot be had the table keeps its old one, emptied, and the result is false.
bool buildHashTable(HashTable* table, int exponent);
// Gives the shared table the size rule's number of entries for the megabytes and empties it;
// false (the previous table kept, intact) when the block cannot be had.
bool setHashTableSize(unsigned megabytes);
// Date = (date + 1) AND 15 as one indivisible step; returns the new date.
int incrementHashTableDate(HashTable* table);
// The first matching entry of the key's bucket, date refreshed, copied into *copy; returns copy,
// or nullptr when no slot matches.
const HashEntry* getHashEntry(HashTable* table, std::uint64_t key, HashEntry* copy);
// As getHashEntry from slot *slot on; *slot is set behind the match, or to 4 when none is left.
const HashEntry* getNextHashEntry(HashTable* table, std::uint64_t key, int* slot, HashEntry* copy);
// Stores one result: in place over the first match that is not deeper, else over the oldest,
// then shallowest slot (slot 0 when none scores above 0). Depth is a signed byte. True when the
// store claimed a slot for the table's date (an empty one or one of an older date): the
// caller counts it towards "hashfull".
[[nodiscard]] bool replaceHashEntry(HashTable* table, std::uint64_t key, int value, int depth, Move move, int flag);
// replaceHashEntry, counting a claimed slot at once.
void setHashEntry(HashTable* table, std::uint64_t key, int value, int depth, Move move, int flag);
// Builds the default table of 2^14 + 3 empty entries. (The shared table is built by the
// coordination module's initialiser, with buildHashTable.)
int initializeModuleHash();
