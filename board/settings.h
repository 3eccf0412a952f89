#pragma once
// Engine settings: the process-wide values that the UCI options set (the front end writes
// them) and the position, evaluation and search read. The main thread writes them while search
// threads read them, so each is one atomic word read and written whole (relaxed: no ordering
// is needed).
// The queen, rook, bishop and knight values are read only at start-up.

#include <atomic>

extern std::atomic<int> valueQueenOpening, valueQueenEndgame;
extern std::atomic<int> valueRookOpening, valueRookEndgame;
extern std::atomic<int> valueBishopOpening, valueBishopEndgame;
extern std::atomic<int> valueKnightOpening, valueKnightEndgame;
extern std::atomic<int> valuePawnOpening, valuePawnEndgame;
extern std::atomic<int> valueBishopPairOpening, valueBishopPairEndgame;
extern std::atomic<int> threatLimit;
// Kept within 1..8 by setNumberOfThreads.
extern std::atomic<int> numberOfThreads;

inline int readSetting(const std::atomic<int>& setting) { return setting.load(std::memory_order_relaxed); }
inline void writeSetting(std::atomic<int>& setting, int value) { setting.store(value, std::memory_order_relaxed); }
