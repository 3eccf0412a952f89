#include "frontend/testsuite.h"

#include <bit>
#include <cinttypes>
#include <climits>
#include <cstring>

#include "board/attacks.h"
#include "board/io.h"
#include "board/movegen.h"

// ---- Progress lines -----------------------------------------------------------------------

void formatElapsedTime(std::int64_t elapsed, char buffer[32]) {
    const std::int64_t seconds = elapsed / 1000;
    std::snprintf(buffer, 32, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, (seconds / 3600) % 60, (seconds / 60) % 60,
                  seconds % 60);
}

constexpr int MATE_TEXT_LIMIT = 29500;

void formatSearchValue(int value, Color activeColor, char buffer[32]) {
    int whiteValue = value;
    if (activeColor == BLACK) whiteValue = value > 20000 ? -(value - 1) : -value;
    if (whiteValue >= -MATE_TEXT_LIMIT && whiteValue <= MATE_TEXT_LIMIT) {
        std::snprintf(buffer, 32, "%.2f", whiteValue * 0.01);
    } else if (whiteValue > 0) {
        std::snprintf(buffer, 32, "#%d", (MATE_VALUE + 1 - whiteValue) / 2);
    } else {
        std::snprintf(buffer, 32, "-#%d", (whiteValue + MATE_VALUE) / 2);
    }
}

void reportSearchLine(int depth, std::int64_t elapsed, const char* line, int value, std::uint64_t nodes,
                      Color activeColor) {
    char timeText[32], valueText[32], nodesText[32];
    formatElapsedTime(elapsed, timeText);
    formatWithThousandsSeparators(nodes, nodesText);
    formatSearchValue(value, activeColor, valueText);
    logReport("%d: %s %s (%s) %s\n", depth, timeText, line, valueText, nodesText);
}

// ---- Game end -----------------------------------------------------------------------------

static void setGameResult(GameResult* result, const char* text, const char* reason) {
    std::snprintf(result->result, sizeof result->result, "%s", text);
    std::snprintf(result->reason, sizeof result->reason, "%s", reason);
}

// Two earlier occurrences of the root position, every second ply back within the clock.
static bool isRepeatedTwice(const SearchState* state) {
    const Position& position = state->position;
    if (position.halfMoveClock < 4) return false;
    int occurrences = 0;
    for (int i = HASH_HISTORY_ROOT - 4; i >= HASH_HISTORY_ROOT - position.halfMoveClock && i >= 0; i -= 2) {
        if (state->hashHistory[i] == position.hashValue) occurrences++;
    }
    return occurrences >= 2;
}

void getGameResult(GameResult* result, SearchState* state) {
    const Position& position = state->position;
    if (isRepeatedTwice(state)) return setGameResult(result, "1/2-1/2", "Draw by repetion");
    if (position.halfMoveClock >= 100) return setGameResult(result, "1/2-1/2", "Draw by 50 move rule");
    if (std::popcount(position.allPieces) == 2) return setGameResult(result, "1/2-1/2", "Insufficient material");
    MoveList legal;
    getLegalMoves(state, &legal);
    if (legal.numberOfMoves > 0) return setGameResult(result, "*", "");
    if (isActiveKingSafe(&position)) return setGameResult(result, "1/2-1/2", "Stalemate");
    if (position.activeColor == WHITE) return setGameResult(result, "0-1", "Black mates");
    setGameResult(result, "1-0", "White mates");
}

int getMateProblemDepth(const char* whiteTag) {
    const char* mark = std::strstr(whiteTag, "[#");
    if (mark == nullptr) return -1;
    int depth = 0;
    for (const char* digit = mark + 2; *digit >= '0' && *digit <= '9'; ++digit) {
        const int value = *digit - '0';
        depth = depth > (INT_MAX - value) / 10 ? INT_MAX : depth * 10 + value;
    }
    return depth;
}
