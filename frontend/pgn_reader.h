#pragma once
// PGN reader: a file index that finds where each game begins without reading the games, and a
// reader that turns one game's text into a PgnGame with tags, move text and a move tree whose
// moves are read as SAN and tested for legality. Offsets and sizes are 64-bit on both targets,
// so files beyond 4 GiB index correctly. PGN files come from outside: bad bytes never crash or
// hang the reader; a move that cannot be read or is illegal halts the program. Variations
// nested deeper than PGN_MAX_VARIATION_DEPTH are skipped, so the tree stays shallow enough for
// the recursive walks that free and write it.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "board/encoding.h"
#include "board/position.h"
#include "frontend/pgn_game.h"

constexpr int PGN_CHUNK_SIZE = 8192;
constexpr std::uint64_t PGN_OFFSET_GROWTH = 1024;
// Depth as the writer nests it: each enclosing variation and each earlier variation of the same move.
constexpr int PGN_MAX_VARIATION_DEPTH = 64;

// A zero-initialised record counts as never opened: it gives no games and is safe to close.
struct PgnFile {
    std::int64_t* offsets;  // offsets[k - 1]: the "[" that begins game k; offsets[numberOfGames]: size + 1
    std::uint64_t capacity;
    std::uint64_t numberOfGames;
    std::FILE* file;
};

// Opens a regular file and indexes it: 0, or -1 (nothing held, the record closed) when it cannot be
// opened or read or the index cannot grow.
[[nodiscard]] int openPgnFile(PgnFile* file, const char* path);
// Fills offsets and numberOfGames from the file's bytes: 0, or -1 on a read error or a failed growth.
[[nodiscard]] int indexPgnFile(PgnFile* file);
// Game number from 1 as a new heap record (freePgnGame releases it); none when out of range, when the
// file was never opened, when its "FEN" set-up is refused or when memory runs out.
PgnGame* loadPgnGame(PgnFile* file, std::uint64_t number);
// Releases the index and closes the file; the record is left as never opened.
void closePgnFile(PgnFile* file);
constexpr int PGN_FEN_REFUSED = -1, PGN_OUT_OF_MEMORY = -2;
// Reads one game's text into an empty record: 0; PGN_FEN_REFUSED (tags read, no moves) when its
// set-up "FEN" is refused; PGN_OUT_OF_MEMORY (no moves kept) when memory runs out.
[[nodiscard]] int parsePgnGame(const char* text, PgnGame* game);
// The value of the tag "[name" followed by white space, cut to 255 characters; empty when absent.
void readPgnTag(const char* text, const char* name, char field[PGN_TAG_SIZE]);
// Reads one line of moves from the cursor (advanced past what it consumed) and returns its first move.
PgnMove* parseMoveText(const char* text, std::size_t* cursor, const Position* start);
// The move a SAN token names in the position, NO_MOVE when it cannot be read; not tested for legality.
Move interpretSanMove(const char* token, const Position* position);
// The piece-move part of interpretSanMove for the white piece code.
Move interpretPieceMove(const Position* position, const char* token, Piece piece);
// interpretSanMove in the position at the end of the game.
Move interpretGameMove(const char* token, const PgnGame* game);
