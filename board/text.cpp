/*
 * Renders positions and move lists as text for the log. A position goes into a fixed-size buffer
 * owned by the caller, while a move list goes into a growing heap text that is freed once it has
 * been logged.
 */
#include "board/text.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "board/io.h"
#include "board/tools.h"

void getPositionText(const Position* position, char buffer[POSITION_TEXT_SIZE]) {
    char* out = buffer;
    for (int rank = 7; rank >= 0; --rank) {
        for (int file = 0; file < 8; ++file) *out++ = boardSymbol[position->board[getSquare(file, rank)]];
        *out++ = '\n';
    }
    // The board takes 8 lines of 9 characters, 72 in all, which leaves 14: exactly "White to move"
    // and its NUL. A longer ending would be cut unless POSITION_TEXT_SIZE grows.
    std::snprintf(out, static_cast<std::size_t>(POSITION_TEXT_SIZE - (out - buffer)), "%s to move",
                  position->activeColor == WHITE ? "White" : "Black");
}

void reportPosition(const Position* position) {
    char text[POSITION_TEXT_SIZE];
    getPositionText(position, text);
    logReport("%s\n", text);
}

void reportPositionAndHalt(const Position* position) {
    reportPosition(position);
    haltProgram();
}

static void appendMoveLines(String* text, const int* moves, int count) {
    for (int i = 0; i < count; ++i) {
        char move[8];
        getMoveText(moves[i], move);
        appendToString(text, "%d. %s (%d)\n", i + 1, move, getSignedMoveValue(moves[i]));
    }
}

// The growing text is cut to the message limit by logDebug itself.
void dumpMoveList(const MoveList* list) {
    String text = initializeString();
    appendToString(&text, "\nmoves:\n");
    appendMoveLines(&text, list->moves, list->numberOfMoves);
    appendToString(&text, "bad captures\n");
    appendMoveLines(&text, list->badCaptures, list->numberOfBadCaptures);
    logDebug("%.4095s\n", text.buffer);
    std::free(text.buffer);
}
