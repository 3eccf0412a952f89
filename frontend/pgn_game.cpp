#include "frontend/pgn_game.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/movegen.h"

const char* const pgnTagNames[PGN_TAG_COUNT] = {"Event",    "Site",  "Date", "Round",       "White",      "Black",
                                                "Result",   "SetUp", "FEN",  "WhiteTitle",  "BlackTitle", "WhiteElo",
                                                "BlackElo", "ECO",   "NIC",  "TimeControl", "Termination"};

void initializePgnGame(PgnGame* game) {
    game->tags[TAG_SETUP][0] = '\0';
    game->tags[TAG_FEN][0] = '\0';
    game->moveText = nullptr;
    game->firstMove = nullptr;
    game->lastMove = nullptr;
}

void resetPgnGame(PgnGame* game) {
    std::free(game->moveText);
    if (game->firstMove != nullptr) freePgnMove(game->firstMove);
    initializePgnGame(game);
}

void freePgnGame(PgnGame* game) {
    resetPgnGame(game);
    std::free(game);
}

// A game of thousands of moves must not exhaust the stack: the main line is a loop, only
// variations recurse.
void freePgnMove(PgnMove* node) {
    while (node != nullptr) {
        // Read before the node is freed, since the loop goes on from it.
        PgnMove* next = node->next;
        if (node->alternative != nullptr) freePgnMove(node->alternative);
        std::free(node->comment);
        std::free(node->glyph);
        std::free(node);
        node = next;
    }
}

void takeBackMove(PgnGame* game) {
    if (game->lastMove != nullptr) game->lastMove = game->lastMove->previous;
}

Move getNodeMove(const PgnMove* node) { return getPackedMove(node->from, node->to, node->promotionPiece); }

void setStartPositionFromGame(SearchState* state, const PgnGame* game) {
    const PgnMove* last = game->lastMove;
    // Clear first, so that a new game never repeats a position of an earlier one.
    std::memset(state->hashHistory, 0, sizeof state->hashHistory);
    if (last == nullptr) {
        // A refused set-up text never leaves a record without kings behind.
        if (game->tags[TAG_SETUP][0] == '\0' || setStartPositionFromFen(state, game->tags[TAG_FEN]) == FEN_REFUSED) {
            setStartPositionFromFen(state, startPositionFen);
        }
        return;
    }
    setStartPosition(state, &last->position);
    makeMove(state, getNodeMove(last));
    if (state->position.activeColor == WHITE) advanceMoveNumber(&state->position);
    setStartPosition(state, &state->position);
    initializeSearchState(state);
    int index = HASH_HISTORY_ROOT - 1;
    for (const PgnMove* node = last; node != nullptr && index >= 0; node = node->previous) {
        state->hashHistory[index--] = node->position.hashValue;
    }
}

int appendGameMove(PgnGame* game, Move move) {
    static thread_local SearchState scratch;
    setStartPositionFromGame(&scratch, game);
    if (!isLegalMove(&scratch.position, move)) return -1;
    auto* node = static_cast<PgnMove*>(std::calloc(1, sizeof(PgnMove)));
    if (node == nullptr) {
        std::fputs("### Out of memory. ###\n", stderr);
        std::abort();
    }
    node->from = getFromSquare(move);
    node->to = getToSquare(move);
    node->promotionPiece = getPromotionPiece(move);
    node->position = scratch.position;
    node->previous = game->lastMove;
    // After a take-back the link still owns the moves that followed: they are replaced, so
    // release them rather than leave them without an owner.
    PgnMove** link = game->lastMove != nullptr ? &game->lastMove->next : &game->firstMove;
    if (*link != nullptr) freePgnMove(*link);
    *link = node;
    game->lastMove = node;
    return 0;
}
