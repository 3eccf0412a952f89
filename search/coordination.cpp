#include "search/coordination.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>

#include "board/io.h"
#include "board/settings.h"
#include "board/tools.h"
#include "evaluation/evaluation.h"
#include "search/hash.h"
#include "search/history.h"
#include "search/matesearch.h"
#include "search/search.h"

static SearchJob emptyJob;
std::atomic<SearchJob*> currentSearchJob{&emptyJob};
std::atomic<bool> newGameFlag{false};

// The caches of each slot: taken when the slot is first needed and kept as long as the program.
struct SlotCaches {
    PawnHashEntry pawnHashTable[PAWN_HASH_TABLE_SIZE];
    KingSafetyHashEntry kingSafetyHashTable[KING_SAFETY_HASH_TABLE_SIZE];
    std::uint16_t historyValue[HISTORY_SIZE];
    std::uint16_t historyTried[HISTORY_SIZE];
    std::uint16_t historySuccess[HISTORY_SIZE];
};

// Each slot's record and caches start on cache lines of their own: no line holds words that two
// search threads write, or words one thread writes at every node beside words another reads.
template <class T>
struct alignas(64) OwnCacheLines {
    T value;
};
static OwnCacheLines<SearchState> threadStates[MAX_SEARCH_THREADS];
static SlotCaches* slotCaches[MAX_SEARCH_THREADS];
// A slot whose block cannot be had uses its place here instead, zeroed like a cleared block.
static OwnCacheLines<SlotCaches> builtInSlotCaches[MAX_SEARCH_THREADS];
static pthread_t searchThreads[MAX_SEARCH_THREADS];
static bool threadCreated[MAX_SEARCH_THREADS];
static bool tablesClearedForNewGame = false;

// Deep enough for ply 64 with quiescence below and the nested internal searches, with room
// for the sanitizers' larger frames.
constexpr std::size_t SEARCH_THREAD_STACK_SIZE = 64 * 1024 * 1024;

int initializeModuleCoordination() {
    buildHashTable(&sharedHashTable, 18);
    for (auto& slot : threadStates) storeShared(slot.value.searchStatus, STATUS_FINISHED);
    return 0;
}

static int getThreadCount() { return readSetting(numberOfThreads); }

// The slot's caches, taken and cleared on the protocol thread before a search thread reads them.
// Every page is written here, on huge pages where the kernel grants them: a search thread that
// wrote a page of zeros for the first time would have the kernel stop every other search
// thread's processor to flush its address translations, again and again for the first searches.
static SlotCaches& getSlotCaches(int slot) {
    if (slotCaches[slot] == nullptr) {
        auto* block = static_cast<SlotCaches*>(allocateLargeBlock(sizeof(SlotCaches)));
        if (block != nullptr) {
            std::memset(static_cast<void*>(block), 0, sizeof(SlotCaches));
        } else {
            block = &builtInSlotCaches[slot].value;
        }
        slotCaches[slot] = block;
    }
    return *slotCaches[slot];
}

// Every thread that was created and not yet joined, in any slot, is stopped and joined.
static void stopAndJoinAllThreads() {
    for (int slot = 0; slot < MAX_SEARCH_THREADS; ++slot) {
        if (threadCreated[slot]) storeShared(threadStates[slot].value.terminateRequest, std::uint8_t{1});
    }
    for (int slot = 0; slot < MAX_SEARCH_THREADS; ++slot) {
        if (threadCreated[slot]) {
            pthread_join(searchThreads[slot], nullptr);
            threadCreated[slot] = false;
        }
    }
}

static void* runSearchThreadEntry(void* state) {
    runSearchThread(static_cast<SearchState*>(state));
    return nullptr;
}

void startSearchThreads(SearchJob* job) {
    // Old threads read every slot's node count and the current job as they end: stop and join
    // them all before any slot or the job pointer changes.
    stopAndJoinAllThreads();
    tablesClearedForNewGame = false;
    sharedHashTable.entriesUsed.store(0, std::memory_order_relaxed);
    currentSearchJob.store(job, std::memory_order_relaxed);
    // Every slot is set up before the first thread starts: a thread that ends at once reads
    // all slots' node counts.
    const int threads = getThreadCount();
    for (int slot = 0; slot < threads; ++slot) {
        SearchState& state = threadStates[slot].value;
        SlotCaches& caches = getSlotCaches(slot);
        state = *job->searchState;
        state.searchStatus = STATUS_STOP_REQUESTED;
        state.terminateRequest = 0;
        state.hashTable = &sharedHashTable;
        state.claimedHashEntries = 0;
        state.pawnHashTable = caches.pawnHashTable;
        state.kingSafetyHashTable = caches.kingSafetyHashTable;
        state.historyValue = caches.historyValue;
        state.historyTried = caches.historyTried;
        state.historySuccess = caches.historySuccess;
        state.threadNumber = slot;
        if (slot > 0) state.callback = nullptr;
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, SEARCH_THREAD_STACK_SIZE);
    for (int slot = 0; slot < threads; ++slot) {
        if (pthread_create(&searchThreads[slot], &attributes, runSearchThreadEntry, &threadStates[slot].value) != 0) {
            logDebug("### Search thread could not be started. ###\n");
            std::exit(1);
        }
        threadCreated[slot] = true;
    }
    pthread_attr_destroy(&attributes);
}

void runSearchThread(SearchState* state) {
    SearchJob* job = currentSearchJob.load(std::memory_order_relaxed);
    storeShared(state->searchStatus, STATUS_RUNNING);
    switch (job->type) {
        case SEARCH_JOB_SEARCH: storeShared(job->bestMove, iterateSearch(state, nullptr)); break;
        case SEARCH_JOB_SOLVE: storeShared(job->bestMove, iterateSearch(state, &job->solutions)); break;
        case SEARCH_JOB_MATE:
        case SEARCH_JOB_MATE_SOLVE: {
            // Two searches must never append to one list: the helpers record into their own.
            MoveList ownMateMoves;
            iterateMateSearch(state, state->threadNumber == 0 ? &job->mateMoves : &ownMateMoves, job->mateDepth);
            // The table now holds the mate search's bounds in plies, which a normal search would
            // misread: the next search starts from an empty table, as after a new game.
            newGameFlag.store(true, std::memory_order_relaxed);
            break;
        }
        default: break;  // unknown job types search nothing
    }
    storeShared(job->totalNodes, getTotalNodeCount());
    storeShared(state->searchStatus, STATUS_FINISHED);
    const int threads = getThreadCount();
    if (state->threadNumber == 0 && threads > 1) {
        for (int slot = 1; slot < threads; ++slot)
            storeShared(threadStates[slot].value.terminateRequest, std::uint8_t{1});
    }
}

void waitForSearchThreads() {
    for (int slot = 0; slot < MAX_SEARCH_THREADS; ++slot) {
        if (threadCreated[slot]) {
            pthread_join(searchThreads[slot], nullptr);
            threadCreated[slot] = false;
        }
    }
}

void runSearchJob(SearchJob* job) {
    startSearchThreads(job);
    waitForSearchThreads();
}

void requestSearchStop() {
    const int threads = getThreadCount();
    for (int slot = 0; slot < threads; ++slot) storeShared(threadStates[slot].value.terminateRequest, std::uint8_t{1});
}

SearchState* getMainSearchState() { return &threadStates[0].value; }

SearchState* getSearchThreadState(int slot) { return &threadStates[slot].value; }

void clearPonderMode() {
    const int threads = getThreadCount();
    for (int slot = 0; slot < threads; ++slot) storeShared(threadStates[slot].value.ponderMode, std::uint8_t{0});
}

void setTimeLimits(std::int64_t timeTarget, std::int64_t hardTimeLimit) {
    const int threads = getThreadCount();
    for (int slot = 0; slot < threads; ++slot) {
        storeShared(threadStates[slot].value.timeTarget, timeTarget);
        storeShared(threadStates[slot].value.hardTimeLimit, hardTimeLimit);
    }
}

void setNumberOfThreads(int n) {
    const int threads = n <= 0 ? 1 : (n < 8 ? n : 8);
    // The caches of new slots are made ready now, while the front end waits, not at "go".
    for (int slot = 0; slot < threads; ++slot) getSlotCaches(slot);
    writeSetting(numberOfThreads, threads);
}

std::uint64_t getTotalNodeCount() {
    const int threads = getThreadCount();
    std::uint64_t total = 0;
    for (int slot = 0; slot < threads; ++slot) total += loadShared(threadStates[slot].value.nodeCount);
    return total;
}

void clearTablesForNewGame() {
    resetHashTable(&sharedHashTable);
    SlotCaches& caches = getSlotCaches(0);
    clearPawnHashTable(caches.pawnHashTable);
    clearKingSafetyHashTable(caches.kingSafetyHashTable);
    newGameFlag.store(false, std::memory_order_relaxed);
    tablesClearedForNewGame = true;
}

bool areTablesClearedForNewGame() { return tablesClearedForNewGame; }
