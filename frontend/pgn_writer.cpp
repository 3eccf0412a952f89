/*
 * Writes games, lines and single moves as PGN text. The move tree is walked from its first node,
 * and each node carries the position before its move, so writeSanMove can name that move without
 * replaying the game. The walk uses one scratch BoardState per thread, which nested variations
 * overwrite. initializeModulePgn has to fill pieceSymbol first, or piece letters come out empty.
 */
#include "frontend/pgn_writer.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/fen.h"
#include "board/movegen.h"
#include "board/tools.h"
#include "frontend/entry.h"
#include "search/history.h"

char pieceSymbol[16];

// The writer's own ordering table: listing legal moves needs one, and it must not be a search's.
static std::array<std::uint16_t, HISTORY_SIZE> writerHistory{};

int initializeModulePgn() {
    std::memset(pieceSymbol, 0, sizeof pieceSymbol);
    const struct {
        Piece piece;
        char letter;
    } letters[] = {{KING, 'K'}, {ROOK, 'R'}, {KNIGHT, 'N'}, {BISHOP, 'B'}, {PAWN, 'P'}, {QUEEN, 'Q'}};
    for (const auto& entry : letters) pieceSymbol[entry.piece] = pieceSymbol[entry.piece | BLACK] = entry.letter;
    return 0;
}

char* formatPgnTag(const char* name, const char* value, char* buffer) {
    buffer[0] = '\0';
    if (value[0] != '\0') std::snprintf(buffer, PGN_TAG_LINE_SIZE, "[%s \"%s\"]\n", name, value);
    return buffer;
}

char* writeTagSection(const PgnGame* game) {
    String text = initializeString();
    char line[PGN_TAG_LINE_SIZE];
    for (int tag = 0; tag < PGN_TAG_COUNT; ++tag) {
        // The line is text, never a format: a "%" in a value is written as it stands.
        appendToString(&text, "%s", formatPgnTag(pgnTagNames[tag], game->tags[tag], line));
    }
    return text.buffer;
}

// The flags of the other pieces of the mover's code that could legally play to the same square:
// 1 for any, 2 for one on the mover's file, 4 for one on its rank.
static int getDisambiguationFlags(const Position* position, Move move) {
    const Square from = getFromSquare(move), to = getToSquare(move);
    const Piece piece = position->board[from];
    // squareClearMask takes the mover itself out. The legality test below then drops pieces that
    // reach the square but may not go there, such as a pinned knight, which needs no
    // disambiguation.
    Bitboard others = getAttackers(position, to, pieceColor(piece), position->allPieces) &
                      position->piecesOfType[piece] & squareClearMask[from];
    int flags = 0;
    for (Square other = popHighestSquare(&others); other >= 0; other = popHighestSquare(&others)) {
        if (!isLegalMove(position, getPackedMove(other, to, getPromotionPiece(move)))) continue;
        flags |= 1;
        if (getFile(other) == getFile(from)) flags |= 2;
        if (getRank(other) == getRank(from)) flags |= 4;
    }
    return flags;
}

void writeSanMove(BoardState* state, Move move, char* out) {
    const Position* position = &state->position;
    const Square from = getFromSquare(move), to = getToSquare(move);
    char fromName[3], toName[3];
    getSquareName(from, fromName);
    getSquareName(to, toName);
    if (!isLegalMove(position, move)) {
        std::snprintf(out, SAN_BUFFER_SIZE, "(illegal move: %s-%s)", fromName, toName);
        return;
    }
    const char* check = "";
    makeMove(state, move);
    // After makeMove the opponent is to move, so this asks whether the move gives check. Replies
    // are listed only then: none means mate, and a stalemating move gets no sign.
    if (!isActiveKingSafe(&state->position)) {
        MoveList replies;
        getLegalMoves(state, &replies);
        check = replies.numberOfMoves > 0 ? "+" : "#";
    }
    unmakeMove(state);

    // The board is read after unmakeMove, when the mover is back on its from square and the to
    // square shows what is captured.
    const Piece piece = pieceType(position->board[from]);
    const int promotion = getPromotionPiece(move);
    char letter[2] = "", disambiguation[3] = "", promotionText[3] = "";
    const char* capture = "";
    const char* target = toName;
    if (piece == PAWN) {
        // A pawn changes file only by capturing. Testing the file instead of the target square
        // also gives en passant its "x", where that square is empty: e5 to d6 becomes "exd6".
        if (getFile(from) != getFile(to)) {
            disambiguation[0] = fromName[0];
            disambiguation[1] = '\0';
            capture = "x";
        }
        if (promotion != 0) {
            promotionText[0] = '=';
            promotionText[1] = pieceSymbol[promotion];
            promotionText[2] = '\0';
        }
    } else if (piece == KING && distance[from][to] > 1) {
        target = getFile(to) == getFile(G1) ? "O-O" : "O-O-O";
    } else {
        letter[0] = pieceSymbol[piece];
        letter[1] = '\0';
        if (position->board[to] != NO_PIECE) capture = "x";
        const int flags = getDisambiguationFlags(position, move);
        // 3 is a rival on the same file but none on the same rank, so the rank digit decides. 7
        // has both, possibly two different pieces, and needs the whole square. 1 and 5 are settled
        // by the file letter. With queens on b2, b4 and d4 all able to take on c3, the texts are
        // "Q2xc3", "Qb4xc3" and "Qdxc3".
        if (flags == 3) {
            disambiguation[0] = fromName[1];
            disambiguation[1] = '\0';
        } else if (flags == 7) {
            std::memcpy(disambiguation, fromName, 3);
        } else if (flags != 0) {
            disambiguation[0] = fromName[0];
            disambiguation[1] = '\0';
        }
    }
    std::snprintf(out, SAN_BUFFER_SIZE, "%s%s%s%s%s%s", letter, disambiguation, capture, target, promotionText, check);
}

// The writer's scratch record, shared by the nested calls for variations: each node sets it anew.
static BoardState* getWriterState() {
    static thread_local BoardState record;
    static thread_local bool ready = false;
    if (!ready) {
        setStartPositionFromFen(&record, startPositionFen);
        initializeBoardState(&record);
        record.historyValue = writerHistory.data();
        ready = true;
    }
    return &record;
}

// The main line is a loop; only variations recurse, as deep as the tree nests them.
char* writeMoveText(const PgnMove* first, const char* result) {
    BoardState* scratch = getWriterState();
    String text = initializeString();
    // Set at the start of a line and after a variation, where a Black move needs its number again:
    // "1. e4 (1. d4) 1... e5".
    bool numbered = true;
    for (const PgnMove* node = first; node != nullptr; node = node->next) {
        const Position* position = &node->position;
        const bool blackToMove = position->activeColor == BLACK;
        if (numbered && blackToMove) appendToString(&text, " %d...", position->moveNumber);
        // Repeated for each node because the recursive call below leaves the shared record on a
        // position from the variation.
        setStartPosition(scratch, position);
        char san[SAN_BUFFER_SIZE];
        writeSanMove(scratch, getNodeMove(node), san);
        if (blackToMove) {
            appendToString(&text, " %s", san);
        } else {
            appendToString(&text, " %d. %s", position->moveNumber, san);
        }
        if (node->glyph != nullptr) appendToString(&text, " %s", node->glyph);
        if (node->comment != nullptr) appendToString(&text, " {%s}", node->comment);
        // The alternative may have an alternative of its own, so a second variation of the same
        // move is written inside the first: "1. e4 (1. d4 (1. c4))". The nested call gets an empty
        // result, which keeps the game result out of the brackets.
        if (node->alternative != nullptr) {
            char* variation = writeMoveText(node->alternative, "");
            appendToString(&text, " (%s)", variation);
            std::free(variation);
            numbered = true;
        } else {
            numbered = false;
        }
    }
    if (result != nullptr && result[0] != '\0') appendToString(&text, " %s", result);
    trim(text.buffer);
    breakLines(text.buffer, PGN_LINE_WIDTH);
    return text.buffer;
}

char* writePgnGame(const PgnGame* game) {
    char* tags = writeTagSection(game);
    char* moves = writeMoveText(game->firstMove, game->tags[TAG_RESULT]);
    String text = initializeString();
    // Each tag line already ends in a line feed, so this one makes the blank line between tags and
    // moves.
    appendToString(&text, "%s\n%s", tags, moves);
    std::free(tags);
    std::free(moves);
    return text.buffer;
}

void initializeGameFromSearchState(const SearchState* state, PgnGame* game, int withLine) {
    resetPgnGame(game);
    getFen(&state->startPosition, game->tags[TAG_FEN]);
    std::snprintf(game->tags[TAG_SETUP], PGN_TAG_SIZE, "1");
    if (withLine == 0) return;
    const int length = state->pv.length < PV_GAME_MOVES ? state->pv.length : PV_GAME_MOVES;
    for (int i = 0; i < length; ++i) {
        if (appendGameMove(game, state->pv.moves[i]) != 0) break;
    }
}

char* writePvText(const SearchState* state) {
    PgnGame game;
    // A stack record starts with arbitrary bytes, so it is zeroed first. The text is a block of
    // its own and outlives the reset of the game.
    std::memset(&game, 0, sizeof game);
    initializePgnGame(&game);
    initializeGameFromSearchState(state, &game, 1);
    char* text = writeMoveText(game.firstMove, "");
    trim(text);
    resetPgnGame(&game);
    return text;
}
