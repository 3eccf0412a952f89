#pragma once
// Random legal games as PGN text, the same games for the same seed on every build: test and
// benchmark material for the book builder. Each game has 10 to 80 plies and a result drawn
// with it; a game that ends in mate or stalemate keeps its real result.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/movegen.h"
#include "frontend/pgn_game.h"
#include "frontend/pgn_writer.h"

struct RandomGames {
    std::uint64_t state;
    std::uint32_t next(std::uint32_t n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33) % n;
    }
};

// Appends count games to the file; false when memory or the file fails.
inline bool writeRandomGames(std::FILE* file, int count, std::uint64_t seed) {
    static const char* const results[] = {"1-0", "0-1", "1/2-1/2", "*"};
    static SearchState state;
    RandomGames random{seed};
    for (int game = 1; game <= count; ++game) {
        PgnGame record{};
        initializePgnGame(&record);
        std::snprintf(record.tags[TAG_EVENT], PGN_TAG_SIZE, "Random game");
        std::snprintf(record.tags[TAG_ROUND], PGN_TAG_SIZE, "%d", game);
        std::snprintf(record.tags[TAG_WHITE], PGN_TAG_SIZE, "Random %d", game);
        std::snprintf(record.tags[TAG_BLACK], PGN_TAG_SIZE, "Random");
        const std::uint32_t plies = 10 + random.next(71);
        const char* result = results[random.next(4)];
        for (std::uint32_t ply = 0; ply < plies; ++ply) {
            setStartPositionFromGame(&state, &record);
            MoveList legal;
            getLegalMoves(&state, &legal);
            if (legal.numberOfMoves == 0) {
                const bool mated = !isActiveKingSafe(&state.position);
                result = !mated ? "1/2-1/2" : state.position.activeColor == WHITE ? "0-1" : "1-0";
                break;
            }
            if (appendGameMove(&record, legal.moves[random.next(static_cast<std::uint32_t>(legal.numberOfMoves))]) !=
                0) {
                break;
            }
        }
        std::snprintf(record.tags[TAG_RESULT], PGN_TAG_SIZE, "%s", result);
        char* text = writePgnGame(&record);
        resetPgnGame(&record);
        if (text == nullptr) return false;
        const bool written = std::fprintf(file, "%s\n\n", text) > 0;
        std::free(text);
        if (!written) return false;
    }
    return std::fflush(file) == 0;
}
