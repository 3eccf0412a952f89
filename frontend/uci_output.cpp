#include "frontend/uci_output.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "board/io.h"
#include "board/movegen.h"
#include "frontend/uci.h"
#include "search/coordination.h"
#include "search/hash.h"

static std::mutex guiMutex;

void lockGuiMutex() { guiMutex.lock(); }

void unlockGuiMutex() { guiMutex.unlock(); }

// One write of the whole line: a pipe never sees half of it.
static void writeLine(const char* format, va_list arguments) {
    char line[GUI_LINE_LIMIT + 2];
    // The return value is the untruncated length, so it can exceed the buffer and has to be
    // clamped before it serves as an index. The line feed then replaces the terminating NUL, which
    // is why the write uses an explicit byte count.
    int length = std::vsnprintf(line, GUI_LINE_LIMIT + 1, format, arguments);
    if (length < 0) length = 0;
    if (length > GUI_LINE_LIMIT) length = GUI_LINE_LIMIT;
    line[length] = '\n';
    std::fwrite(line, 1, static_cast<std::size_t>(length) + 1, stdout);
    std::fflush(stdout);
}

int sendToGui(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    writeLine(format, arguments);
    va_end(arguments);
    return 0;
}

void sendInfoToGui(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    writeLine(format, arguments);
    va_end(arguments);
}

void getUciMoveText(Move move, char buffer[UCI_MOVE_TEXT_SIZE]) {
    getSquareName(getFromSquare(move), buffer);
    getSquareName(getToSquare(move), buffer + 2);
    char promotion = '\0';
    switch (getPromotionPiece(move)) {
        case QUEEN: promotion = 'q'; break;
        case ROOK: promotion = 'r'; break;
        case BISHOP: promotion = 'b'; break;
        case KNIGHT: promotion = 'n'; break;
        default: break;
    }
    // Without a promotion this stores the NUL that ends the text after four characters. Index 5 is
    // written in either case, so the buffer needs all six bytes even for "e2e4".
    buffer[4] = promotion;
    buffer[5] = '\0';
}

void getScoreText(int value, char buffer[SCORE_TEXT_SIZE]) {
    if (value > 29500) {
        // The search scores a mate p plies below the root as MATE_VALUE - p. For p = 3 this gives
        // (1 + 3) / 2 = 2 moves; being mated after 2 plies gives 2 / 2 = 1, printed as "mate -1".
        std::snprintf(buffer, SCORE_TEXT_SIZE, "mate %d", (MATE_VALUE + 1 - value) / 2);
    } else if (value < -29500) {
        std::snprintf(buffer, SCORE_TEXT_SIZE, "mate -%d", (value + MATE_VALUE) / 2);
    } else {
        std::snprintf(buffer, SCORE_TEXT_SIZE, "cp %d", value);
    }
}

std::int64_t getElapsedTime(const SearchState* state) { return loadShared(state->timestamp) - state->startTime; }

void sendCurrentMoveInfo(SearchState* state) {
    if (getElapsedTime(state) < CURRENT_MOVE_INFO_DELAY) return;
    char move[UCI_MOVE_TEXT_SIZE];
    getUciMoveText(state->currentRootMove, move);
    sendInfoToGui("info depth %d seldepth %d currmove %s currmovenumber %d", state->iteration, state->selDepth, move,
                  state->rootMoveIndex);
}

void sendPrincipalVariation(SearchState* state, bool force) {
    const std::int64_t elapsed = getElapsedTime(state);
    if (!force && elapsed < PV_INFO_DELAY) return;
    // Seven moves with their spaces take at most 42 characters, so the eighth starts at index 42
    // or lower and its last write lands on index 47 of 49.
    char line[PV_MOVES_SHOWN * UCI_MOVE_TEXT_SIZE + 1];
    char* tail = line;
    *tail = '\0';
    const int shown = std::min(state->pv.length, PV_MOVES_SHOWN);
    for (int i = 0; i < shown && state->pv.moves[i] != NO_MOVE; ++i) {
        if (tail != line) *tail++ = ' ';
        getUciMoveText(state->pv.moves[i], tail);
        tail += std::strlen(tail);
    }
    // A "pv" without moves is no protocol line (a search stopped before its first best move).
    if (tail == line) return;
    char score[SCORE_TEXT_SIZE];
    getScoreText(state->bestValue, score);
    sendInfoToGui("info depth %d seldepth %d time %" PRId64 " nodes %" PRIu64 " pv %s score %s tbhits %" PRIu64,
                  state->iteration, state->selDepth, elapsed, loadShared(state->nodeCount), line, score,
                  loadShared(state->tbHits));
    // Counted only when a line really went out; the statistics event reads this to decide whether
    // a first PV line is still owed.
    state->numberOfPvLinesSent++;
}

void sendStatisticsInfo(SearchState* state) {
    const std::int64_t elapsed = getElapsedTime(state);
    const std::uint64_t nodes = getTotalNodeCount();
    // The floor of one millisecond keeps the nps division finite when no time has passed.
    const double seconds = std::max(static_cast<double>(elapsed) / 1000.0, 0.001);
    const HashTable* table = state->hashTable;
    double hashfull = 0.0;
    if (table != nullptr && table->tableSize > 0) {
        hashfull = static_cast<double>(table->entriesUsed.load(std::memory_order_relaxed)) * 1000.0 /
                   static_cast<double>(table->tableSize);
    }
    // A slot claimed twice counts twice; the protocol's permille ends at 1000.
    hashfull = std::min(hashfull, 1000.0);
    sendInfoToGui("info time %" PRId64 " nodes %" PRIu64 " nps %.0f hashfull %.0f tbhits %" PRIu64, elapsed, nodes,
                  static_cast<double>(nodes) / seconds, hashfull, loadShared(state->tbHits));
}

// A scratch record for the legality tests at and behind the root; used under the protocol mutex.
static SearchState scratchState;

void sendBestMove(SearchState* state) {
    sendPrincipalVariation(state, true);
    const Position* root = &state->startPosition;
    const Move bestWord = state->bestMove;
    // The low 16 bits are the move itself; the full word also carries the value that
    // getSignedMoveValue extracts below.
    const Move best = bestWord & 0xffff;
    char bestText[UCI_MOVE_TEXT_SIZE], ponderText[UCI_MOVE_TEXT_SIZE];
    if (isLegalMove(root, best)) {
        uciRootState.previousSearchValue = getSignedMoveValue(bestWord);
        ponderMove = state->pv.moves[1];
        // The ponder move belongs to the position after the best move, so its legality is tested
        // on a scratch copy and the search's start position stays unchanged.
        setStartPosition(&scratchState, root);
        makeMove(&scratchState, best);
        getUciMoveText(best, bestText);
        if (ponderMove != NO_MOVE && isLegalMove(&scratchState.position, ponderMove)) {
            getUciMoveText(ponderMove, ponderText);
            sendToGui("bestmove %s ponder %s", bestText, ponderText);
        } else {
            ponderMove = NO_MOVE;
            sendToGui("bestmove %s", bestText);
        }
    } else {
        // Every "go" gets one legal answer: a search stopped before its first best move, or a mate
        // search without a mate, plays the first legal move; only a root without one answers 0000.
        ponderMove = NO_MOVE;
        setStartPosition(&scratchState, root);
        MoveList legalMoves;
        getLegalMoves(&scratchState, &legalMoves);
        if (legalMoves.numberOfMoves > 0) {
            getUciMoveText(legalMoves.moves[0], bestText);
            sendToGui("bestmove %s", bestText);
        } else {
            sendToGui("bestmove 0000");
        }
    }
    bestmoveSent = true;
}

void handleUciSearchEvent(int event, SearchState* state) {
    lockGuiMutex();
    switch (event) {
        case EVENT_SEARCH_FINISHED:
            // A ponder search and a search without limit keep their bestmove back until
            // "ponderhit" or "stop"; a root without a legal move has nothing to wait for.
            if (!pondering && (!analysing || state->numberOfRootMoves == 0)) sendBestMove(state);
            searching = false;
            pondering = false;
            analysing = false;
            break;
        case EVENT_NEW_BEST_MOVE: sendPrincipalVariation(state, true); break;
        case EVENT_CURRENT_MOVE: sendCurrentMoveInfo(state); break;
        case EVENT_STATISTICS:
            sendStatisticsInfo(state);
            sendCurrentMoveInfo(state);
            if (state->numberOfPvLinesSent == 0) sendPrincipalVariation(state, false);
            break;
        default: break;
    }
    unlockGuiMutex();
}

std::int64_t getTimeForMove(bool wantTarget) {
    if (timeControlMode == TIME_CONTROL_NONE) return 0;
    SideTimeRecord* record = &sideTime[sideToMove];
    record->movesPlayed = uciRootState.position.moveNumber - 1;
    const std::int64_t t = wantTarget ? getTimeTarget(record) : getHardTimeLimit(record);
    // Zero would mean no limit, so tiny and even negative allocations become 1 ms.
    return t * 95 >= 100 ? t * 95 / 100 : 1;
}

static std::int64_t getMovesLeft(const SideTimeRecord* record) {
    // Counts within the current control period: with a control every 40 moves, 45 played leaves 35
    // and 40 played leaves 40. The result is at least 1; controlMove must be positive, which both
    // callers test first.
    return record->controlMove - record->movesPlayed % record->controlMove;
}

std::int64_t getTimeTarget(const SideTimeRecord* record) {
    // Twice the hard limit of the fixed-time mode, so the target lies beyond the point where that
    // limit applies.
    if (record->timeLeft < 0) return 2 * record->increment;
    // The divisor of at least 2 keeps half the clock in hand on the last move before the control.
    if (record->controlMove > 0) return record->timeLeft / std::max<std::int64_t>(getMovesLeft(record), 2);
    if (record->increment > 0) return record->increment + record->timeLeft / 20;
    return record->timeLeft / 30;
}

constexpr std::int64_t MOVE_RESERVE = 50;

std::int64_t getHardTimeLimit(const SideTimeRecord* record) {
    if (record->timeLeft < 0) return record->increment;
    std::int64_t limit;
    if (record->controlMove > 0) {
        const std::int64_t movesLeft = getMovesLeft(record);
        // Five even shares of the clock, but at most half of it: 60000 ms with 20 moves left gives
        // 15000, with 4 left 30000.
        limit = record->timeLeft * 5 / std::max<std::int64_t>(movesLeft, 10);
        // Keep some time for every move still to play before the control: without it the
        // clock shrinks geometrically towards the control and the last moves run out of time.
        limit = std::min(limit, record->timeLeft - MOVE_RESERVE * movesLeft);
    } else {
        // With 60000 ms and no increment the quarter wins, 15000. With 2500 ms the second term is
        // max(250, 250), so the limit drops from 625 to 250 as the clock runs low.
        limit = std::min(record->increment + record->timeLeft / 4,
                         std::max(record->timeLeft / 10, record->timeLeft + record->increment - 2250));
    }
    // A large increment would otherwise allow more than the clock holds.
    return std::min(limit, record->timeLeft * 9 / 10);
}
