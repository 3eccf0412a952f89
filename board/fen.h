#pragma once
// Fen: reading positions from Forsyth-Edwards Notation, writing them back, and setting a
// BoardState up from a FEN text (for a SearchState, the overload in search/search_state.h).
// FEN comes from outside (GUIs, game files), so a text that does not describe a position the
// engine can play is refused.

#include "board/position.h"
#include "board/search_state.h"

extern int pieceByChar[256];
extern char fenPieceChar[16];
extern const char* const startPositionFen;

// The largest half-move clock and move number read: every later count of moves added to them
// stays far inside the int range.
constexpr int FEN_COUNTER_LIMIT = 1000000;
// The longest text getFen writes, NUL included.
constexpr int FEN_BUFFER_SIZE = 128;

// Fills the two letter tables once; later calls return at once.
void initializeFenTables();
// Parses the text into board, side, castling rights, en passant square and clocks; the caller
// runs initializePosition. Every rank must describe exactly eight squares; missing counters
// read as 0 and 1, larger ones as FEN_COUNTER_LIMIT. 0 on success, -1 on a syntax error or an
// unplayable position. A text that fails only in its clock fields still leaves its board, side,
// rights and en passant square (and what was read of the clocks); any other refusal leaves the
// position as it was.
[[nodiscard]] int readFen(const char* fen, Position* position);
// Writes the FEN text into a buffer of at least FEN_BUFFER_SIZE characters.
void getFen(const Position* position, char* buffer);
constexpr int FEN_REFUSED = -2;
// Makes the text the state's root position: 0 on success; -1 when only its clock fields failed
// (the position is set); FEN_REFUSED when the text was refused whole (the state is left as it was).
// The state is initialised as initializeBoardState leaves it.
int setStartPositionFromFen(BoardState* state, const char* fen);
// 1 when the board can be played: one king per colour, kings apart, the side not to move not
// in check, no pawn on the first or last rank, at most 16 men and 8 pawns per colour.
int isPlayablePosition(const Position* position);

int testModuleFen();
