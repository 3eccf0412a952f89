#include "frontend/pgn_reader.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/fen.h"
#include "board/io.h"
#include "board/movegen.h"
#include "board/search_state.h"
#include "board/text.h"
#include "board/tools.h"

// Files beyond 4 GiB on the 32-bit build need 64-bit file positions.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

// ---------------------------------------------------------------------------------------------
// File index

// Index states: inside a line with content, after one line end, after a blank line, inside a brace
// comment; a comment opened within a comment is tracked by a separate count.
enum IndexState : std::uint8_t { IN_LINE, AFTER_LINE_END, AFTER_BLANK_LINE, IN_COMMENT, ENTER_NESTED, GAME_START };

constexpr auto indexTransitions = [] {
    std::array<std::array<std::uint8_t, 256>, 4> table{};
    for (int state = IN_LINE; state <= IN_COMMENT; ++state) {
        for (int byte = 0; byte < 256; ++byte) {
            std::uint8_t next = state == IN_COMMENT ? IN_COMMENT : IN_LINE;
            if (byte == ' ' || byte == '\r') next = static_cast<std::uint8_t>(state);
            if (byte == '\n') {
                next = state == IN_LINE ? AFTER_LINE_END : state == IN_COMMENT ? IN_COMMENT : AFTER_BLANK_LINE;
            }
            if (byte == '{') next = state == IN_COMMENT ? ENTER_NESTED : IN_COMMENT;
            if (byte == '}') next = IN_LINE;
            if (byte == '[') next = state == AFTER_BLANK_LINE ? GAME_START : state == IN_COMMENT ? IN_COMMENT : IN_LINE;
            table[state][byte] = next;
        }
    }
    return table;
}();
static_assert(indexTransitions[AFTER_BLANK_LINE]['['] == GAME_START && indexTransitions[IN_COMMENT]['['] == IN_COMMENT);
static_assert(indexTransitions[AFTER_LINE_END]['\n'] == AFTER_BLANK_LINE && indexTransitions[IN_LINE]['x'] == IN_LINE);

// Makes room for one more offset; false when the array cannot grow.
static bool ensureOffsetRoom(PgnFile* file) {
    if (file->numberOfGames + 1 < file->capacity) return true;
    const std::uint64_t capacity = file->capacity + PGN_OFFSET_GROWTH;
    if (capacity > SIZE_MAX / sizeof(std::int64_t)) return false;
    void* grown = std::realloc(file->offsets, static_cast<std::size_t>(capacity) * sizeof(std::int64_t));
    if (grown == nullptr) return false;
    file->offsets = static_cast<std::int64_t*>(grown);
    file->capacity = capacity;
    return true;
}

int indexPgnFile(PgnFile* file) {
    if (file->file == nullptr || file->offsets == nullptr) return -1;
    file->numberOfGames = 0;
    if (fseeko(file->file, 0, SEEK_SET) != 0) return -1;
    unsigned char chunk[PGN_CHUNK_SIZE];
    std::int64_t chunkStart = 0;
    std::uint8_t state = AFTER_BLANK_LINE;
    std::uint64_t nesting = 0;  // comments opened within a comment, while above IN_COMMENT
    for (;;) {
        const std::size_t count = std::fread(chunk, 1, sizeof chunk, file->file);
        for (std::size_t i = 0; i < count; ++i) {
            if (state == IN_LINE && nesting == 0) {
                // Inside a line only a line end or an opening brace changes the state: jump to it.
                const auto* lineEnd = static_cast<const unsigned char*>(std::memchr(chunk + i, '\n', count - i));
                const std::size_t span =
                    lineEnd != nullptr ? static_cast<std::size_t>(lineEnd - (chunk + i)) : count - i;
                const auto* brace = static_cast<const unsigned char*>(std::memchr(chunk + i, '{', span));
                if (brace != nullptr) {
                    i = static_cast<std::size_t>(brace - chunk);
                } else if (lineEnd != nullptr) {
                    i = static_cast<std::size_t>(lineEnd - chunk);
                } else {
                    break;
                }
            }
            const unsigned char byte = chunk[i];
            if (nesting > 0) {
                if (byte == ' ' || byte == '\r' || byte == '\n') continue;
                if (byte == '{') {
                    ++nesting;
                } else if (byte == '}') {
                    if (--nesting == 0) state = IN_COMMENT;
                } else {
                    nesting = 0;
                    state = IN_LINE;
                }
                continue;
            }
            const std::uint8_t next = indexTransitions[state][byte];
            if (next == ENTER_NESTED) {
                nesting = 1;
                state = IN_COMMENT;
            } else if (next == GAME_START) {
                if (!ensureOffsetRoom(file)) return -1;
                file->offsets[file->numberOfGames++] = chunkStart + static_cast<std::int64_t>(i);
                state = IN_LINE;
            } else {
                state = next;
            }
        }
        chunkStart += static_cast<std::int64_t>(count);
        if (count < sizeof chunk) break;
    }
    if (std::ferror(file->file) || fseeko(file->file, 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(file->file);
    if (size < 0) return -1;
    file->offsets[file->numberOfGames] = static_cast<std::int64_t>(size) + 1;
    return 0;
}

void closePgnFile(PgnFile* file) {
    std::free(file->offsets);
    file->offsets = nullptr;
    file->capacity = 0;
    file->numberOfGames = 0;
    if (file->file != nullptr) std::fclose(file->file);
    file->file = nullptr;
}

int openPgnFile(PgnFile* file, const char* path) {
    file->offsets = nullptr;
    file->capacity = 0;
    file->numberOfGames = 0;
    file->file = nullptr;
    // Only regular files: a directory opens but cannot be read, and a pipe would block the open.
    struct stat status {};
    if (path == nullptr || stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    file->offsets = static_cast<std::int64_t*>(std::malloc(PGN_OFFSET_GROWTH * sizeof(std::int64_t)));
    if (file->offsets == nullptr) return -1;
    file->capacity = PGN_OFFSET_GROWTH;
    file->file = std::fopen(path, "rb");
    if (file->file == nullptr || indexPgnFile(file) != 0) {
        closePgnFile(file);
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Tags and games

void readPgnTag(const char* text, const char* name, char field[PGN_TAG_SIZE]) {
    field[0] = '\0';
    const std::size_t nameLength = std::strlen(name);
    const char* tag = text;
    // "[White" must not match "[WhiteElo": the name ends at white space.
    for (;;) {
        tag = std::strchr(tag, '[');
        if (tag == nullptr) return;
        ++tag;
        if (std::strncmp(tag, name, nameLength) == 0 && isWhiteSpace(tag[nameLength])) break;
    }
    const char* open = std::strchr(tag + nameLength, '"');
    if (open == nullptr) return;
    const char* close = std::strstr(open + 1, "\"]");
    if (close == nullptr) return;
    const std::size_t length = static_cast<std::size_t>(close - (open + 1));
    const std::size_t kept = length < PGN_TAG_SIZE - 1 ? length : PGN_TAG_SIZE - 1;
    std::memcpy(field, open + 1, kept);
    field[kept] = '\0';
}

// ---------------------------------------------------------------------------------------------
// SAN

constexpr bool isFileLetter(char c) { return c >= 'a' && c <= 'h'; }
constexpr bool isRankDigit(char c) { return c >= '1' && c <= '8'; }
constexpr Square getNamedSquare(char file, char rank) {
    return isFileLetter(file) && isRankDigit(rank) ? getSquare(file - 'a', rank - '1') : NO_SQUARE;
}
constexpr bool endsSanToken(char c) {
    return c == '\0' || isWhiteSpace(c) || c == '+' || c == '#' || c == '!' || c == '?' || c == ')';
}

Move interpretPieceMove(const Position* position, const char* token, Piece piece) {
    const int length = static_cast<int>(std::strlen(token));
    if (length <= 2) return NO_MOVE;
    const Square to = getNamedSquare(token[length - 2], token[length - 1]);
    if (to == NO_SQUARE) return NO_MOVE;
    int file = -1, rank = -1;
    for (int i = 1; i < length - 2; ++i) {
        if (isFileLetter(token[i])) file = token[i] - 'a';
        if (isRankDigit(token[i])) rank = token[i] - '1';
    }
    const Color color = position->activeColor;
    const Piece mover = piece | color;
    if (file >= 0 && rank >= 0) {
        // A fully named origin must hold the named piece, or the token names no move.
        const Square from = getSquare(file, rank);
        return position->board[from] == mover ? getPackedMove(from, to, 0) : NO_MOVE;
    }
    Bitboard candidates = getAttackers(position, to, color, position->allPieces) & position->piecesOfType[mover];
    if (file >= 0) {
        candidates &= getSquaresOfFile(file);
    } else if (rank >= 0) {
        candidates &= getSquaresOfRank(rank);
    }
    if (candidates == 0) return NO_MOVE;
    for (;;) {
        const Square from = popHighestSquare(&candidates);
        const Move move = getPackedMove(from, to, 0);
        if (candidates == 0 || isLegalMove(position, move)) return move;
    }
}

static Move interpretPawnMove(const Position* position, const char* buffer, int length) {
    if (length < 2) return NO_MOVE;
    const Color color = position->activeColor;
    const int step = color == WHITE ? 8 : -8;
    Square from = NO_SQUARE, to = NO_SQUARE;
    if (length > 3 && buffer[1] == 'x') {
        to = getNamedSquare(buffer[2], buffer[3]);
        if (to == NO_SQUARE) return NO_MOVE;
        const int fromRank = getRank(to) - step / 8;
        if (fromRank < 0 || fromRank > 7) return NO_MOVE;
        from = getSquare(buffer[0] - 'a', fromRank);
    } else {
        to = getNamedSquare(buffer[0], buffer[1]);
        if (to == NO_SQUARE) return NO_MOVE;
        // Squares are checked before the board is read: "e1" for White has no square behind it.
        const Square single = to - step, twice = to - 2 * step;
        if (single < 0 || single > 63) return NO_MOVE;
        from = position->board[single] != NO_PIECE ? single : twice;
        if (from < 0 || from > 63) return NO_MOVE;
    }
    if (position->board[from] != (PAWN | color)) return NO_MOVE;
    int promotion = 0;
    if (length > 3 && buffer[length - 2] == '=') {
        switch (buffer[length - 1]) {
            case 'N': promotion = WHITE_KNIGHT; break;
            case 'R': promotion = WHITE_ROOK; break;
            case 'B': promotion = WHITE_BISHOP; break;
            default: promotion = WHITE_QUEEN; break;
        }
    }
    return getPackedMove(from, to, promotion);
}

Move interpretSanMove(const char* token, const Position* position) {
    char buffer[16];
    int length = 0;
    while (length < 15 && !endsSanToken(token[length])) {
        buffer[length] = token[length];
        ++length;
    }
    buffer[length] = '\0';
    const Color color = position->activeColor;
    switch (buffer[0]) {
        case 'K': return interpretPieceMove(position, buffer, KING);
        case 'Q': return interpretPieceMove(position, buffer, QUEEN);
        case 'R': return interpretPieceMove(position, buffer, ROOK);
        case 'B': return interpretPieceMove(position, buffer, BISHOP);
        case 'N': return interpretPieceMove(position, buffer, KNIGHT);
        case 'O': {
            const Square from = color == WHITE ? E1 : E8;
            const Square to = std::strcmp(buffer, "O-O") == 0 ? from + 2 : from - 2;
            return getPackedMove(from, to, 0);
        }
        default: return isFileLetter(buffer[0]) ? interpretPawnMove(position, buffer, length) : NO_MOVE;
    }
}

Move interpretGameMove(const char* token, const PgnGame* game) {
    SearchState* scratch = static_cast<SearchState*>(std::malloc(sizeof(SearchState)));
    if (scratch == nullptr) return NO_MOVE;
    setStartPositionFromGame(scratch, game);
    const Move move = interpretSanMove(token, &scratch->position);
    std::free(scratch);
    return move;
}

// ---------------------------------------------------------------------------------------------
// Move text

namespace {
// What one game's move text shares across its lines: the text, the cursor, the record on which
// moves are made, and what went wrong.
struct MoveTextReader {
    const char* text;
    std::size_t* cursor;
    BoardState scratch;
    bool outOfMemory;
    std::uint64_t skippedVariations;
};
}  // namespace

[[noreturn]] static void haltOnIllegalMove(const char* token, Move move, const Position* position) {
    logDebug("### Illegal move: %s\n", token);
    dumpMoveWithValue(move);
    reportPositionAndHalt(position);
    std::exit(-1);
}

// A heap copy of the characters from text up to, not including, end; none when memory runs out.
static char* copyText(const char* text, std::size_t length) {
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Moves the cursor past the ")" that matches the "(" just read, or to the end of the text;
// braces inside are comments, so their parentheses do not count.
static void skipVariation(MoveTextReader* reader) {
    const char* text = reader->text;
    std::size_t cursor = *reader->cursor;
    std::uint64_t open = 1;
    while (text[cursor] != '\0') {
        const char c = text[cursor++];
        if (c == '{') {
            while (text[cursor] != '\0' && text[cursor] != '}') ++cursor;
            if (text[cursor] == '}') ++cursor;
        } else if (c == '(') {
            ++open;
        } else if (c == ')') {
            if (--open == 0) break;
        }
    }
    *reader->cursor = cursor;
}

// The glyph text of the line's last move as it grows: its length and room are kept here, so
// that a move with very many glyphs still costs linear time.
struct GlyphText {
    std::size_t length;
    std::size_t capacity;
};

// Adds a glyph text to a move's, one space between; false when memory runs out.
static bool appendGlyph(PgnMove* move, GlyphText* kept, const char* glyph, std::size_t length) {
    const std::size_t separator = move->glyph != nullptr ? 1 : 0;
    const std::size_t needed = kept->length + separator + length + 1;
    if (move->glyph == nullptr || needed > kept->capacity) {
        const std::size_t capacity = needed < 16 ? 16 : 2 * needed;
        char* grown = static_cast<char*>(std::realloc(move->glyph, capacity));
        if (grown == nullptr) return false;
        move->glyph = grown;
        kept->capacity = capacity;
    }
    if (separator != 0) move->glyph[kept->length++] = ' ';
    std::memcpy(move->glyph + kept->length, glyph, length);
    kept->length += length;
    move->glyph[kept->length] = '\0';
    return true;
}

// Reads one line at the given nesting depth; its first move follows the move before. The main
// line is a loop; only variations recurse, and never deeper than PGN_MAX_VARIATION_DEPTH, so each
// level keeps just its own position. The first move's previous link is set as it is made, so a
// variation of that move (a later sibling written inside the line) links to the right move.
static PgnMove* readLine(MoveTextReader* reader, const Position* start, PgnMove* before, int depth) {
    const char* text = reader->text;
    std::size_t& cursor = *reader->cursor;
    Position current = *start;
    PgnMove* first = nullptr;
    PgnMove* last = nullptr;
    GlyphText glyphText{0, 0};
    while (!reader->outOfMemory) {
        const char c = text[cursor];
        if (c == '\0') return first;
        ++cursor;
        if (c == ' ' || c == '\r' || c == '\n' || c == '.' || (c >= '0' && c <= '9')) continue;
        if (c == '{') {
            const char* comment = text + cursor;
            const std::size_t length = std::strcspn(comment, "}");
            cursor += length;
            if (last != nullptr) {
                char* copy = copyText(comment, length);
                if (copy == nullptr) {
                    reader->outOfMemory = true;
                    break;
                }
                std::free(last->comment);
                last->comment = copy;
            }
            if (text[cursor] == '}') ++cursor;
        } else if (c == '(') {
            if (last == nullptr) continue;
            PgnMove** link = &last->alternative;
            int variationDepth = depth + 1;
            while (*link != nullptr) {
                link = &(*link)->alternative;
                ++variationDepth;
            }
            if (variationDepth > PGN_MAX_VARIATION_DEPTH) {
                ++reader->skippedVariations;
                skipVariation(reader);
                continue;
            }
            PgnMove* variation = readLine(reader, &last->position, last->previous, variationDepth);
            if (variation != nullptr) *link = variation;
        } else if (c == ')') {
            return first;
        } else if (c == '$') {
            const char* glyph = text + cursor - 1;
            const std::size_t length = std::strcspn(glyph, " )\r\n");
            if (last != nullptr && !appendGlyph(last, &glyphText, glyph, length)) reader->outOfMemory = true;
        } else if (std::strchr("KQRBNOabcdefgh", c) != nullptr) {
            const char* token = text + cursor - 1;
            const Move move = interpretSanMove(token, &current);
            if (!isLegalMove(&current, move)) haltOnIllegalMove(token, move, &current);
            auto* node = static_cast<PgnMove*>(std::calloc(1, sizeof(PgnMove)));
            if (node == nullptr) {
                reader->outOfMemory = true;
                break;
            }
            node->from = getFromSquare(move);
            node->to = getToSquare(move);
            node->promotionPiece = getPromotionPiece(move);
            node->position = current;
            node->previous = last != nullptr ? last : before;
            if (last != nullptr) {
                last->next = node;
            } else {
                first = node;
            }
            last = node;
            glyphText = GlyphText{0, 0};
            BoardState* scratch = &reader->scratch;
            setStartPosition(scratch, &current);
            makeMove(scratch, move);
            // Make and unmake keep the move number; the record counts it after each Black move.
            if (scratch->position.activeColor == WHITE) advanceMoveNumber(&scratch->position);
            current = scratch->position;
            while (text[cursor] != '\0' && !isWhiteSpace(text[cursor]) && text[cursor] != ')') ++cursor;
        }
    }
    return first;
}

// Reads a whole move text; on running out of memory the partial tree is released and none returned.
static PgnMove* readMoveText(const char* text, std::size_t* cursor, const Position* start, bool* outOfMemory) {
    auto* reader = static_cast<MoveTextReader*>(std::malloc(sizeof(MoveTextReader)));
    if (reader == nullptr) {
        *outOfMemory = true;
        return nullptr;
    }
    reader->text = text;
    reader->cursor = cursor;
    setStartPosition(&reader->scratch, start);
    initializeBoardState(&reader->scratch);
    reader->outOfMemory = false;
    reader->skippedVariations = 0;
    PgnMove* first = readLine(reader, start, nullptr, 0);
    if (reader->skippedVariations > 0) {
        logDebug("### %" PRIu64 " variations nested deeper than %d skipped. ###\n", reader->skippedVariations,
                 PGN_MAX_VARIATION_DEPTH);
    }
    *outOfMemory = reader->outOfMemory;
    std::free(reader);
    if (*outOfMemory && first != nullptr) {
        freePgnMove(first);
        first = nullptr;
    }
    return first;
}

PgnMove* parseMoveText(const char* text, std::size_t* cursor, const Position* start) {
    bool outOfMemory = false;
    PgnMove* first = readMoveText(text, cursor, start, &outOfMemory);
    if (outOfMemory) logDebug("### Out of memory while reading a move text. ###\n");
    return first;
}

int parsePgnGame(const char* text, PgnGame* game) {
    for (int tag = 0; tag < PGN_TAG_COUNT; ++tag) readPgnTag(text, pgnTagNames[tag], game->tags[tag]);
    game->moveText = nullptr;
    game->firstMove = nullptr;
    auto* scratch = static_cast<SearchState*>(std::calloc(1, sizeof(SearchState)));
    if (scratch == nullptr) return PGN_OUT_OF_MEMORY;
    // A set-up that the FEN reader refuses leaves no position to read the moves on.
    if (game->tags[TAG_SETUP][0] != '\0' && setStartPositionFromFen(scratch, game->tags[TAG_FEN]) == FEN_REFUSED) {
        std::free(scratch);
        return PGN_FEN_REFUSED;
    }
    setStartPositionFromGame(scratch, game);
    const Position start = scratch->position;
    std::free(scratch);
    const char* moves = std::strstr(text, "\n\n");
    if (moves == nullptr) moves = std::strstr(text, "\r\n\r\n");
    if (moves == nullptr) return 0;
    game->moveText = copyText(moves, std::strlen(moves));
    if (game->moveText == nullptr) return PGN_OUT_OF_MEMORY;
    trim(game->moveText);
    std::size_t cursor = 0;
    bool outOfMemory = false;
    game->firstMove = readMoveText(game->moveText, &cursor, &start, &outOfMemory);
    return outOfMemory ? PGN_OUT_OF_MEMORY : 0;
}

PgnGame* loadPgnGame(PgnFile* file, std::uint64_t number) {
    if (file->file == nullptr || file->offsets == nullptr || number < 1 || number > file->numberOfGames) {
        return nullptr;
    }
    const std::int64_t start = file->offsets[number - 1];
    const std::int64_t end = file->offsets[number] - 1;
    const std::uint64_t length = end > start ? static_cast<std::uint64_t>(end - start) : 0;
    char* text = length < SIZE_MAX ? static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1)) : nullptr;
    auto* game = text != nullptr ? static_cast<PgnGame*>(std::calloc(1, sizeof(PgnGame))) : nullptr;
    if (game == nullptr) {
        std::free(text);
        logDebug("### Out of memory while reading game %" PRIu64 ". ###\n", number);
        return nullptr;
    }
    std::size_t read = 0;
    if (fseeko(file->file, static_cast<off_t>(start), SEEK_SET) == 0) {
        read = std::fread(text, 1, static_cast<std::size_t>(length), file->file);
    }
    text[read] = '\0';
    trim(text);
    initializePgnGame(game);
    const int result = parsePgnGame(text, game);
    std::free(text);
    if (result != 0) {
        if (result == PGN_FEN_REFUSED) {
            logDebug("### Game %" PRIu64 ": the FEN \"%s\" cannot be set up. ###\n", number, game->tags[TAG_FEN]);
        } else {
            logDebug("### Out of memory while reading game %" PRIu64 ". ###\n", number);
        }
        freePgnGame(game);
        return nullptr;
    }
    return game;
}
