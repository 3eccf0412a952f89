/*
 * Formats moves, squares and messages as text and sends them to the console, the log file or both,
 * as the uciMode flag decides. logReport and logDebug cut each message to a fixed buffer and pass
 * it to printOnConsole or appendToLogFile; the report and dump helpers end in one of the two.
 * initializeModuleIo has to run first: it fills the letter table that getMoveText reads for
 * promotions and settles in logFileRefused whether the log is used at all.
 */
#include "board/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

const char* const logFileName = "quillmare.log";
char pieceLetter[16];
char boardSymbol[16];

constexpr int MESSAGE_LIMIT = 1024;

static bool uciMode = true;

void setUciMode(bool enabled) { uciMode = enabled; }

bool getUciMode() { return uciMode; }

// In the UCI mode standard output carries only protocol lines, so the log's own
// complaints go to standard error there, as whole lines.
static void reportLogFileProblem(const char* problem) {
    if (uciMode) {
        std::fprintf(stderr, "%s '%s'.\n", problem, logFileName);
        std::fflush(stderr);
    } else {
        std::printf("%s '%s'.", problem, logFileName);
        std::fflush(stdout);
    }
}

// Decided at start-up: once it is set, appendToLogFile drops messages without trying the file
// again or repeating the complaint.
static bool logFileRefused = false;

// The log for appending, or -1. A symbolic link is not followed (its target would be written),
// a pipe or device does not block the start, and only a regular file is taken.
static int openLogFile() {
    const int file = open(logFileName, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (file < 0) return -1;
    struct stat status;
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(file);
        return -1;
    }
    return file;
}

int initializeModuleIo() {
    std::memset(pieceLetter, 0, sizeof pieceLetter);
    std::memset(boardSymbol, 0, sizeof boardSymbol);
    const struct {
        Piece piece;
        char letter;
    } letters[] = {
        {WHITE_KING, 'K'},   {WHITE_QUEEN, 'Q'},  {WHITE_ROOK, 'R'},
        {WHITE_BISHOP, 'B'}, {WHITE_KNIGHT, 'N'}, {WHITE_PAWN, 'P'},
    };
    boardSymbol[NO_PIECE] = '*';
    for (const auto& entry : letters) {
        pieceLetter[entry.piece] = entry.letter;
        boardSymbol[entry.piece] = entry.letter;
        // The black entry sits at the white code with the BLACK bit set, in lower case: 'K' - 'A'
        // + 'a' is 'k'. pieceLetter gets no black entries.
        boardSymbol[entry.piece | BLACK] = static_cast<char>(entry.letter - 'A' + 'a');
    }
    const int file = openLogFile();
    // The short circuit keeps ftruncate off a failed descriptor; a file that opens but cannot be
    // emptied is refused as well.
    logFileRefused = file < 0 || ftruncate(file, 0) != 0;
    if (file >= 0) close(file);
    // A log that is no regular file of its own stays unused; saying so once is enough.
    if (logFileRefused) reportLogFileProblem("Could not open file");
    return 0;
}

static void appendToLogFile(const char* message) {
    if (logFileRefused) return;
    const int file = openLogFile();
    if (file < 0) {
        reportLogFileProblem("Could not open file");
        return;
    }
    const std::size_t length = std::strlen(message);
    // write may take only part of the text, so the loop goes on from the first unwritten byte; an
    // error or a zero count ends it and drops the rest.
    for (std::size_t written = 0; written < length;) {
        const ssize_t count = write(file, message + written, length - written);
        if (count <= 0) break;
        written += static_cast<std::size_t>(count);
    }
    if (close(file) != 0) reportLogFileProblem("Could not close file");
}

static void printOnConsole(const char* message) {
    std::fputs(message, stdout);
    std::fflush(stdout);
}

void logReport(const char* format, ...) {
    char message[MESSAGE_LIMIT];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    if (!uciMode) printOnConsole(message);
    appendToLogFile(message);
}

void logDebug(const char* format, ...) {
    char message[MESSAGE_LIMIT];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    if (uciMode) {
        appendToLogFile(message);
    } else {
        printOnConsole(message);
    }
}

void getMoveText(Move move, char* buffer) {
    char from[3], to[3];
    getSquareName(getFromSquare(move), from);
    getSquareName(getToSquare(move), to);
    const int promotion = getPromotionPiece(move);
    if (promotion != 0) {
        // The longest text, such as e7-e8=Q, has 7 characters and fills the 8 with its NUL.
        std::snprintf(buffer, 8, "%s-%s=%c", from, to, pieceLetter[promotion]);
    } else {
        std::snprintf(buffer, 8, "%s-%s", from, to);
    }
}

void reportMoveWithValue(Move move) {
    char text[8];
    getMoveText(move, text);
    // The cast reads the 16 value bits as a signed number: 65535 prints as -1.
    logReport("%s (%d)\n", text, static_cast<std::int16_t>(getMoveValue(move)));
}

void dumpMoveWithValue(Move move) {
    char text[8];
    getMoveText(move, text);
    logDebug("%s (%d)\n", text, static_cast<std::int16_t>(getMoveValue(move)));
}

void dumpSquare(Square square) {
    char name[3];
    getSquareName(square, name);
    logDebug("%s\n", name);
}

void dumpBoardValues(const int values[64]) {
    // An int and its space take at most 12 characters. The longest grid, 64 * 12 + 8 = 776
    // characters, also fits logDebug's buffer.
    char grid[8 * 8 * 13 + 8 + 1];
    char* cursor = grid;
    const char* const end = grid + sizeof grid;
    for (int rank = 7; rank >= 0; --rank) {
        for (int file = 0; file < 8; ++file) {
            cursor +=
                std::snprintf(cursor, static_cast<std::size_t>(end - cursor), "%i ", values[getSquare(file, rank)]);
        }
        cursor += std::snprintf(cursor, static_cast<std::size_t>(end - cursor), "\n");
    }
    logDebug("\n%s\n\n", grid);
}

void formatWithThousandsSeparators(std::uint64_t value, char* buffer) {
    char digits[21];
    const int count = std::snprintf(digits, sizeof digits, "%" PRIu64, value);
    // One comma per full group of three behind the first digit: 7 digits give 7 + 6 / 3 = 9
    // characters, as in 1,234,567.
    const int length = count + (count - 1) / 3;
    buffer[length] = '\0';
    int out = length - 1;
    // Filled from the right, so groups count from the last digit; the i > 0 test keeps 123 from
    // becoming ,123.
    for (int i = count - 1, written = 1; i >= 0; --i, ++written) {
        buffer[out--] = digits[i];
        if (written % 3 == 0 && i > 0) buffer[out--] = ',';
    }
}

void haltProgram() {
    logDebug("\nProgram halted. Hit RETURN to continue.");
    std::getchar();
}

int testModuleIo() {
    char text[32];
    for (std::uint64_t value : {123ULL, 1234ULL, 1234567ULL}) formatWithThousandsSeparators(value, text);
    return 0;
}
