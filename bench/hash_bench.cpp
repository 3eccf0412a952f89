#include <benchmark/benchmark.h>

#include <cstdint>

#include "search/hash.h"

namespace {

// The argument is the table's exponent: a table that fits the caches, and one of play size
// whose probes go to memory.
HashTable benchTable;

void prepareTable(int exponent) { buildHashTable(&benchTable, exponent); }

// Position keys are well mixed; a multiplicative mix of a counter stands in for them.
constexpr std::uint64_t keyOf(std::uint64_t i) {
    std::uint64_t x = (i + 1) * 0x9e3779b97f4a7c15ULL;
    x ^= x >> 31;
    return x * 0xbf58476d1ce4e5b9ULL;
}

// Fills the table with an eighth as many keys as it has entries, so that nearly all stay.
std::uint64_t fillTable() {
    const std::uint64_t count = benchTable.tableSize / 8;
    for (std::uint64_t i = 0; i < count; ++i) setHashEntry(&benchTable, keyOf(i), 17, 9, 0x0345, HASH_EXACT);
    return count;
}

void probeHit(benchmark::State& state) {
    prepareTable(static_cast<int>(state.range(0)));
    const std::uint64_t count = fillTable();
    std::uint64_t i = 0, hits = 0;
    HashEntry copy;
    for (auto _ : state) {
        hits += getHashEntry(&benchTable, keyOf(i), &copy) != nullptr;
        if (++i == count) i = 0;
    }
    state.counters["hitRate"] = benchmark::Counter(static_cast<double>(hits) / state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(probeHit)->Arg(14)->Arg(22);

void probeMiss(benchmark::State& state) {
    prepareTable(static_cast<int>(state.range(0)));
    fillTable();
    std::uint64_t i = std::uint64_t{1} << 40, hits = 0;
    HashEntry copy;
    for (auto _ : state) hits += getHashEntry(&benchTable, keyOf(i++), &copy) != nullptr;
    state.counters["hitRate"] = benchmark::Counter(static_cast<double>(hits) / state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(probeMiss)->Arg(14)->Arg(22);

// Stores of ever new keys into a full table: every store scans its bucket and replaces a slot.
void store(benchmark::State& state) {
    prepareTable(static_cast<int>(state.range(0)));
    fillTable();
    std::uint64_t i = std::uint64_t{1} << 41;
    int depth = 0;
    for (auto _ : state) {
        setHashEntry(&benchTable, keyOf(i++), 5, depth, 0x0345, HASH_LOWER_BOUND);
        depth = (depth + 1) & 63;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(store)->Arg(14)->Arg(22);

}  // namespace
