#include <gtest/gtest.h>

#include <cstring>

#include "board/fen.h"
#include "search/hash.h"
#include "search/search_state.h"
#include "tests/support.h"

namespace {

// A record full of leftovers of an earlier search.
void fillWithLeftovers(SearchState* state) {
    std::memset(static_cast<void*>(state), 0x5a, sizeof *state);
    clearPosition(&state->position);
}

// A search record set up from a FEN gets the search part of initializeSearchState too, whichever
// setup is used; a refused text leaves the whole record as it was.
TEST(SearchState, SetupFromFenInitialisesTheSearchPart) {
    static SearchState state;
    for (int road = 0; road < 2; ++road) {
        fillWithLeftovers(&state);
        if (road == 0) {
            ASSERT_EQ(setStartPositionFromFen(&state, startPositionFen), 0);
        } else {
            ASSERT_EQ(readFen(startPositionFen, &state.position), 0);
            initializeSearchState(&state);
        }
        EXPECT_EQ(state.nodeCount, 0u) << road;
        EXPECT_EQ(state.hashTable, &defaultHashTable) << road;
        EXPECT_EQ(state.drawValue[WHITE], 0) << road;
        EXPECT_EQ(state.drawValue[BLACK], 0) << road;
        EXPECT_EQ(state.plyRecords[63].killerMove[3], NO_MOVE) << road;
        EXPECT_EQ(state.position.numberOfPieces[WHITE], 16) << road;
    }
    static SearchState before;
    fillWithLeftovers(&state);
    std::memcpy(static_cast<void*>(&before), static_cast<const void*>(&state), sizeof state);
    EXPECT_EQ(setStartPositionFromFen(&state, "8/8/8/8/8/8/8/8 w - - 0 1"), FEN_REFUSED);
    EXPECT_EQ(std::memcmp(static_cast<const void*>(&state), static_cast<const void*>(&before), sizeof state), 0);
}

}  // namespace
