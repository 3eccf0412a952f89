#pragma once
// Game record: the tag values, the move text as read from a file and a tree of moves in
// which every node keeps the whole position before its move, so a node alone can play it
// and appending a move never replays the game.

#include <climits>

#include "board/encoding.h"
#include "board/position.h"
#include "search/search_state.h"

constexpr int PGN_TAG_COUNT = 17, PGN_TAG_SIZE = 256;
enum PgnTag : int {
    TAG_EVENT,
    TAG_SITE,
    TAG_DATE,
    TAG_ROUND,
    TAG_WHITE,
    TAG_BLACK,
    TAG_RESULT,
    TAG_SETUP,
    TAG_FEN,
    TAG_WHITE_TITLE,
    TAG_BLACK_TITLE,
    TAG_WHITE_ELO,
    TAG_BLACK_ELO,
    TAG_ECO,
    TAG_NIC,
    TAG_TIME_CONTROL,
    TAG_TERMINATION
};
// The tag names in the order the reader reads and the writer writes them.
extern const char* const pgnTagNames[PGN_TAG_COUNT];

struct PgnMove {
    int from;
    int to;
    int promotionPiece;
    Position position;
    PgnMove* previous;
    PgnMove* next;
    PgnMove* alternative;
    char* comment;
    char* glyph;
};

struct PgnGame {
    char tags[PGN_TAG_COUNT][PGN_TAG_SIZE];  // an empty text: the tag is absent
    char* moveText;
    PgnMove* firstMove;
    PgnMove* lastMove;
};

// Empties "SetUp" and "FEN" and the move fields; the other tags are kept.
void initializePgnGame(PgnGame* game);
// Releases the move text and the move tree, then initialises; the other tags are kept.
void resetPgnGame(PgnGame* game);
// Resets a heap record and releases it.
void freePgnGame(PgnGame* game);
// Releases a node with everything it owns; the main line is walked without recursion.
void freePgnMove(PgnMove* node);
// Moves the last-move mark back by one; unlinks nothing.
void takeBackMove(PgnGame* game);
Move getNodeMove(const PgnMove* node);
// After Black's move: the next move number, held at the largest int so a set-up text cannot overflow it.
inline void advanceMoveNumber(Position* position) {
    if (position->moveNumber < INT_MAX) ++position->moveNumber;
}
// The position at the end of the game becomes the root, with the keys of up to 100 earlier
// positions in the hash history (all other entries cleared).
void setStartPositionFromGame(SearchState* state, const PgnGame* game);
// Adds a legal move at the end of the main line: 0, or -1 (record unchanged) when it is not legal.
// Moves that followed the end (after takeBackMove, or a record read from a file) are released.
[[nodiscard]] int appendGameMove(PgnGame* game, Move move);
