/*
 * Converts between FEN text and positions through two lookup tables that are inverse to each other
 * and built on first use. Reading runs in stages: parseFen fills a scratch copy,
 * isPlayablePosition judges the board, and only then is the caller's position overwritten. A text
 * whose sole defect is in the half-move clock is still taken over, but reported as an error.
 * Writing walks the board in the same rank order and performs no legality check.
 */
#include "board/fen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/attacks.h"

int pieceByChar[256];
// Indexed by piece code; codes 0 to 3 belong to no piece and hold NUL.
char fenPieceChar[16];
const char* const startPositionFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

static bool fenTablesBuilt = false;

void initializeFenTables() {
    if (fenTablesBuilt) return;
    fenTablesBuilt = true;
    // The order must follow the piece codes, which run from 4 to 15 with white even and black odd:
    // 'n' is at index 5, so it gets 4 + 5 = 9, BLACK_KNIGHT.
    const char letters[] = "KkRrNnBbPpQq";
    for (int& piece : pieceByChar) piece = NO_PIECE;
    for (char& letter : fenPieceChar) letter = '\0';
    for (int i = 0; i < 12; ++i) {
        pieceByChar[static_cast<unsigned char>(letters[i])] = WHITE_KING + i;
        fenPieceChar[WHITE_KING + i] = letters[i];
    }
}

// ClockError means that board, colour, castling rights and en passant square were read, but the
// half-move clock is not a run of digits ended by a blank.
enum class FenResult { Success, ClockError, Refused };

static const char* skipBlanks(const char* text) {
    while (*text == ' ') ++text;
    return text;
}

// A decimal number, clamped to FEN_COUNTER_LIMIT.
static int readNumber(const char* text) {
    int value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Clamping after each digit keeps a long run of digits from growing the value; once at the
        // limit it stays there.
        value = std::min(value * 10 + (*text - '0'), FEN_COUNTER_LIMIT);
    }
    return value;
}

static bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Parses into the scratch position; reports how far it got.
static FenResult parseFen(const char* fen, Position* scratch) {
    for (int& square : scratch->board) square = NO_PIECE;
    if (*fen == '\0' || *fen == ' ') return FenResult::Refused;
    const char* c = fen;
    int rank = 7, file = 0;
    for (; *c != '\0' && *c != ' '; ++c) {
        // Unsigned, because a negative char would index before the start of pieceByChar.
        const unsigned char letter = static_cast<unsigned char>(*c);
        if (letter == '/') {
            // Every rank describes exactly its eight squares.
            if (file != 8 || --rank < 0) return FenResult::Refused;
            file = 0;
        } else if (letter >= '1' && letter <= '8') {
            // The file is the number of squares described so far: "4P3" takes it to 4, 5 and 8.
            // Exactly 8 is legal here and means the rank is full.
            file += letter - '0';
            if (file > 8) return FenResult::Refused;
        } else if (pieceByChar[letter] != NO_PIECE) {
            if (file > 7) return FenResult::Refused;
            scratch->board[getSquare(file++, rank)] = pieceByChar[letter];
        } else {
            return FenResult::Refused;
        }
    }
    if (rank != 0 || file != 8) return FenResult::Refused;
    c = skipBlanks(c);
    if (*c != 'w' && *c != 'b') return FenResult::Refused;
    scratch->activeColor = *c++ == 'w' ? WHITE : BLACK;
    c = skipBlanks(c);
    // Letters set their bits: a repeated letter cannot push the rights beyond the four bits.
    int rights = 0;
    // A '-' drops the letters before it, so "KQ-" gives no rights. A text that ends inside this
    // field meets NUL in the default case and is refused.
    for (; *c != ' '; ++c) {
        switch (*c) {
            case 'K': rights |= WHITE_KING_SIDE; break;
            case 'Q': rights |= WHITE_QUEEN_SIDE; break;
            case 'k': rights |= BLACK_KING_SIDE; break;
            case 'q': rights |= BLACK_QUEEN_SIDE; break;
            case '-': rights = 0; break;
            default: return FenResult::Refused;
        }
    }
    scratch->castlingRights = static_cast<std::uint8_t>(rights);
    c = skipBlanks(c);
    if (*c == '-') {
        scratch->enPassantSquare = NO_SQUARE;
        ++c;
    } else if (*c >= 'a' && *c <= 'h' && (c[1] == '3' || c[1] == '6')) {
        // Either rank is accepted whichever side is to move; "g3" gives file 6, rank 2 and so
        // square 22.
        scratch->enPassantSquare = getSquare(*c - 'a', c[1] - '1');
        c += 2;
    } else {
        return FenResult::Refused;
    }
    c = skipBlanks(c);
    // Missing counters are those of a fresh position: 0 and 1.
    scratch->halfMoveClock = readNumber(c);
    scratch->moveNumber = 1;
    const char* digits = c;
    // The blank after the clock is required: a text ending in "- 0" meets NUL here and gives
    // ClockError, with clock 0 and move number 1 already stored. A missing move number after that
    // blank is no error.
    while (*c != ' ') {
        if (!isDigit(*c)) return FenResult::ClockError;
        ++c;
    }
    if (c == digits) return FenResult::ClockError;
    c = skipBlanks(c);
    if (isDigit(*c)) scratch->moveNumber = readNumber(c);
    return FenResult::Success;
}

// Checks the piece counts, pawn ranks and king placement, and that the side to move could not
// capture the enemy king. Returns 1 or 0.
int isPlayablePosition(const Position* position) {
    int kings[2] = {0, 0}, men[2] = {0, 0}, pawns[2] = {0, 0};
    Square kingSquares[2] = {NO_SQUARE, NO_SQUARE};
    for (int square = 0; square < 64; ++square) {
        const Piece piece = position->board[square];
        if (piece == NO_PIECE) continue;
        const Color color = pieceColor(piece);
        ++men[color];
        if (pieceType(piece) == KING) ++kings[color], kingSquares[color] = square;
        if (pieceType(piece) == PAWN) {
            ++pawns[color];
            if (getRank(square) == 0 || getRank(square) == 7) return 0;
        }
    }
    for (Color color = WHITE; color <= BLACK; ++color) {
        if (kings[color] != 1 || men[color] > 16 || pawns[color] > 8) return 0;
    }
    // The count check above must come first: without a king its square would still be -1 and index
    // outside the table.
    if (distance[kingSquares[WHITE]][kingSquares[BLACK]] < 2) return 0;
    // initializePosition writes to its argument, so it gets a copy; the caller's position stays as
    // it was.
    Position derived = *position;
    initializePosition(&derived);
    const Color passive = 1 - derived.activeColor;
    return getAttackers(&derived, derived.kingSquare[passive], derived.activeColor, derived.allPieces) == 0 ? 1 : 0;
}

// Reads into a copy and hands it over only when the board is playable.
static FenResult readFenChecked(const char* fen, Position* position) {
    initializeFenTables();
    // Starting from the caller's position keeps the values of fields that parseFen does not set.
    Position scratch = *position;
    const FenResult result = parseFen(fen, &scratch);
    if (result == FenResult::Refused || !isPlayablePosition(&scratch)) return FenResult::Refused;
    *position = scratch;
    return result;
}

// A result of -1 does not mean the position is unchanged: a refused text leaves it alone, a clock
// error replaces it.
int readFen(const char* fen, Position* position) {
    return readFenChecked(fen, position) == FenResult::Success ? 0 : -1;
}

// The buffer must hold FEN_BUFFER_SIZE characters. Up to the en passant field at most 81 are used:
// 64 squares, 7 slashes, 3 for the colour, 4 rights, a blank and 2 for the square.
void getFen(const Position* position, char* buffer) {
    initializeFenTables();
    char* out = buffer;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const Piece piece = position->board[getSquare(file, rank)];
            if (piece == NO_PIECE) {
                ++empty;
                continue;
            }
            if (empty > 0) *out++ = static_cast<char>('0' + empty);
            empty = 0;
            *out++ = fenPieceChar[piece];
        }
        if (empty > 0) *out++ = static_cast<char>('0' + empty);
        if (rank > 0) *out++ = '/';
    }
    *out++ = ' ';
    *out++ = position->activeColor == WHITE ? 'w' : 'b';
    *out++ = ' ';
    const int rights = position->castlingRights;
    if (rights == 0) *out++ = '-';
    if (rights & WHITE_KING_SIDE) *out++ = 'K';
    if (rights & WHITE_QUEEN_SIDE) *out++ = 'Q';
    if (rights & BLACK_KING_SIDE) *out++ = 'k';
    if (rights & BLACK_QUEEN_SIDE) *out++ = 'q';
    *out++ = ' ';
    if (position->enPassantSquare == NO_SQUARE) {
        *out++ = '-';
    } else {
        getSquareName(position->enPassantSquare, out);
        out += 2;
    }
    // The leading blank overwrites the NUL left by getSquareName, and the size passed is what
    // remains of the buffer.
    std::snprintf(out, static_cast<std::size_t>(FEN_BUFFER_SIZE - (out - buffer)), " %i %i", position->halfMoveClock,
                  position->moveNumber);
}

// Returns FEN_REFUSED with the state untouched, or installs the position and returns 0, or -1
// after a clock error.
int setStartPositionFromFen(BoardState* state, const char* fen) {
    Position position = state->position;
    const FenResult result = readFenChecked(fen, &position);
    if (result == FenResult::Refused) return FEN_REFUSED;
    state->ply = 0;
    state->position = position;
    initializeBoardState(state);
    // Copied after initializeBoardState so that the start position includes whatever that call set
    // in the position.
    state->startPosition = state->position;
    return result == FenResult::Success ? 0 : -1;
}

int testModuleFen() {
    const char* texts[] = {startPositionFen, "rn3rk1/pbppq1pp/1p2pb2/4N2Q/3PN3/3B4/PPP2PPP/R3K2R w KQ - 4 11",
                           "8/8/1R5p/q5pk/PR3pP1/7P/8/7K b - g3 0 1"};
    for (const char* text : texts) {
        Position position;
        clearPosition(&position);
        if (readFen(text, &position) == 0) {
            char buffer[FEN_BUFFER_SIZE];
            getFen(&position, buffer);
        }
    }
    return 0;
}
