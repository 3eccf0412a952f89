/*
 * Resets a search record, directly or from a FEN text, and dumps one before halting. Both resets
 * finish the board part first, then share one helper that writes only node count, hash table and
 * draw values.
 */
#include "search/search_state.h"

#include <cinttypes>
#include <cstdlib>

#include "board/fen.h"
#include "board/io.h"
#include "board/text.h"
#include "board/tools.h"
#include "search/hash.h"

// The fields that initializeSearchState sets beyond the board part.
static void initializeSearchFields(SearchState* state) {
    state->nodeCount = 0;
    state->hashTable = &defaultHashTable;
    state->drawValue[WHITE] = state->drawValue[BLACK] = 0;
}

void initializeSearchState(SearchState* state) {
    initializeBoardState(state);
    initializeSearchFields(state);
}

int setStartPositionFromFen(SearchState* state, const char* fen) {
    // The cast selects the board overload; the uncast pointer would match this function itself and
    // recurse without end.
    const int result = setStartPositionFromFen(static_cast<BoardState*>(state), fen);
    // A refused text leaves the search fields as they were.
    if (result != FEN_REFUSED) initializeSearchFields(state);
    return result;
}

void reportSearchStateAndHalt(const SearchState* state) {
    char board[POSITION_TEXT_SIZE];
    getPositionText(&state->position, board);
    String text = initializeString();
    appendToString(&text, "%s\n", board);
    // At ply 2 this prints records 0 and 1; at ply 0, none.
    for (int ply = 0; ply < state->ply; ++ply) {
        char move[8];
        getMoveText(state->plyRecords[ply].currentMove, move);
        appendToString(&text, "%s ", move);
    }
    logReport("%s\nnodeCount: %" PRIu64 " hashValue: %" PRIu64, text.buffer, state->nodeCount,
              state->position.hashValue);
    std::free(text.buffer);
    haltProgram();
}
