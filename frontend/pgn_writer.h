#pragma once
// PGN writer: the tag section, the move text with move numbers, glyphs, comments and variations
// in lines of at most PGN_LINE_WIDTH characters, SAN of one move with disambiguation and check
// signs, and a game built from a search's principal variation. Every text it returns is a new
// heap block that the caller releases with std::free. Its scratch record lists legal moves with
// this module's own history table, so writing never touches a search thread's tables.

#include "board/encoding.h"
#include "board/search_state.h"
#include "frontend/pgn_game.h"
#include "search/search_state.h"

constexpr int PGN_LINE_WIDTH = 79;
// The longest SAN text, the illegal-move form included, with its NUL.
constexpr int SAN_BUFFER_SIZE = 32;
// The longest tag line: "[", a name, " \"", 255 characters, "\"]", a line feed and the NUL.
constexpr int PGN_TAG_LINE_SIZE = 300;
// At most this many moves of a principal variation go into a game.
constexpr int PV_GAME_MOVES = 8;

// SAN letters by piece code, upper case for both colours; NUL for codes 0 to 3.
extern char pieceSymbol[16];

// Fills pieceSymbol; the Pgn module's initialiser.
int initializeModulePgn();
// "[name \"value\"]\n" into the buffer (PGN_TAG_LINE_SIZE characters), or "" for an empty value.
char* formatPgnTag(const char* name, const char* value, char* buffer);
// The non-empty tags in the record's fixed order.
[[nodiscard]] char* writeTagSection(const PgnGame* game);
// SAN of the move in the state's position into a SAN_BUFFER_SIZE buffer; the position is unchanged.
// A move that is not legal gives "(illegal move: e7-f5)".
void writeSanMove(BoardState* state, Move move, char* out);
// The line from the move with its variations, then the result, trimmed and broken into lines.
[[nodiscard]] char* writeMoveText(const PgnMove* first, const char* result);
// Tag section, a blank line and the move text; no line end at the end.
[[nodiscard]] char* writePgnGame(const PgnGame* game);
// The record becomes a game from the search's start position, with the first moves of its line
// when withLine is set (up to the first one that is not legal).
void initializeGameFromSearchState(const SearchState* state, PgnGame* game, int withLine);
// The search's principal variation as SAN move text.
[[nodiscard]] char* writePvText(const SearchState* state);
