/*
 * Fills a bare board from a rank-by-rank text, skipping characters it does not know and letters
 * past the h-file.
 */
#include "tests/board/placement.h"

#include <cstring>

void placePieces(Position* position, const char* placement) {
    for (int& square : position->board) square = NO_PIECE;
    // The order must follow the piece codes: 'R' at index 2 becomes WHITE_KING + 2.
    static const char letters[] = "KkRrNnBbPpQq";
    int file = 0, rank = 7;
    for (const char* c = placement; *c != '\0' && rank >= 0; ++c) {
        if (*c == '/') {
            --rank, file = 0;
        } else if (*c >= '1' && *c <= '8') {
            file += *c - '0';
        } else if (const char* letter = std::strchr(letters, *c); letter != nullptr && file < 8) {
            position->board[getSquare(file++, rank)] = WHITE_KING + static_cast<int>(letter - letters);
        }
    }
}
