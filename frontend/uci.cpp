/*
 * Reads UCI commands from standard input, keeps the game and clock data they describe, and starts
 * and stops the search threads. Each line is handled under the GUI mutex, which the search's final
 * event needs too, so waiting for threads has to release it. "position" only fills uciGame; "go"
 * copies that game into uciRootState, works out the times and starts the threads on uciJob. When a
 * search has ended with its bestmove held back, "stop", "ponderhit" or the next "go" sends it.
 */
#include "frontend/uci.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "board/fen.h"
#include "board/io.h"
#include "board/settings.h"
#include "board/tools.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/tablebase.h"

PgnGame uciGame;
SearchState uciRootState;
SearchJob uciJob;
SideTimeRecord sideTime[2];
int timeControlMode;
int sideToMove;
bool searching;
bool pondering;
bool bestmoveSent;
bool analysing;
Move ponderMove;
int previousMoveCount;

int initializeModuleXboard() {
    initializePgnGame(&uciGame);
    std::memset(static_cast<void*>(&uciRootState), 0, sizeof uciRootState);
    uciRootState.hardTimeLimit = 5000;
    uciRootState.ponderMode = 0;
    uciRootState.callback = handleUciSearchEvent;
    uciRootState.previousSearchValue = 0;
    uciJob.type = SEARCH_JOB_SEARCH;
    uciJob.searchState = &uciRootState;
    for (SideTimeRecord& record : sideTime) record = {0, 0, 0, 300000};
    timeControlMode = TIME_CONTROL_TIMED;
    sideToMove = WHITE;
    searching = false;
    pondering = false;
    bestmoveSent = true;
    analysing = false;
    ponderMove = NO_MOVE;
    // Larger than a normal game, so the first move list counts as a new game: a count below 999
    // does.
    previousMoveCount = 1000;
    return 0;
}

int testModuleXboard() { return 0; }

// ---- Input helpers ------------------------------------------------------------------------

const char* findWord(const char* line, const char* word) {
    // Finds whole words only: "ponder" is not found in "ponderhit", because the character after it
    // is no white space. After such a partial hit the search goes on one character further. An
    // empty word finds nothing.
    const std::size_t length = std::strlen(word);
    if (length == 0) return nullptr;
    for (const char* at = std::strstr(line, word); at != nullptr; at = std::strstr(at + 1, word)) {
        const bool startsWord = at == line || isWhiteSpace(at[-1]);
        const bool endsWord = at[length] == '\0' || isWhiteSpace(at[length]);
        if (startsWord && endsWord) return at;
    }
    return nullptr;
}

const char* copyNextToken(const char* source, char* destination, std::size_t size) {
    while (isWhiteSpace(*source)) ++source;
    std::size_t copied = 0;
    // The whole token is consumed even when only its first size - 1 characters fit, so the rest of
    // a long token is not taken for the next one. At the end of the line the copy is empty, which
    // ends the loop in setPosition.
    for (; *source != '\0' && !isWhiteSpace(*source); ++source) {
        if (copied + 1 < size) destination[copied++] = *source;
    }
    if (size > 0) destination[copied] = '\0';
    return source;
}

// Reads an optional sign and the digits behind it; text without digits gives 0. Saturation stops
// at INT_MAX + 1 rather than INT_MAX so that "-2147483648" still comes out as INT_MIN, while
// "2147483648" is cut to INT_MAX.
int parseDecimal(const char* text) {
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Saturate once past the range; the remaining digits cannot bring it back.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The default stands for a missing word only. A word without a number behind it gives 0: "go
// wtime" yields 0, not 1000.
int getIntParameter(const char* line, const char* name, int defaultValue) {
    const char* word = findWord(line, name);
    if (word == nullptr) return defaultValue;
    // A number longer than this saturates anyway.
    char token[264];
    copyNextToken(word + std::strlen(name), token, sizeof token);
    return parseDecimal(token);
}

// Zero, and so also text without digits, means the default. Anything else is held within 10
// percent of it, with the bounds rounded down: for 353 the range is 317 to 388, the one
// sendIdentification offers.
int parseClampedValue(const char* text, int defaultValue) {
    const int value = parseDecimal(text);
    if (value == 0) return defaultValue;
    const int low = defaultValue * 90 / 100, high = defaultValue * 110 / 100;
    return value < low ? low : (value > high ? high : value);
}

// Accepts coordinates such as "e2e4" or "e7e8q"; in a four-character token token[4] is the NUL and
// no promotion is set. Only the form is checked, so the move may still be illegal, which
// appendGameMove finds out.
Move parseMoveToken(const char* token) {
    const std::size_t length = std::strlen(token);
    if (length < 4 || length > 7) return NO_MOVE;
    const auto isFile = [](char c) { return c >= 'a' && c <= 'h'; };
    const auto isRank = [](char c) { return c >= '1' && c <= '8'; };
    if (!isFile(token[0]) || !isRank(token[1]) || !isFile(token[2]) || !isRank(token[3])) return NO_MOVE;
    int promotion = 0;
    switch (token[4]) {
        case 'q':
        case 'Q': promotion = QUEEN; break;
        case 'r':
        case 'R': promotion = ROOK; break;
        case 'b':
        case 'B': promotion = BISHOP; break;
        case 'n':
        case 'N': promotion = KNIGHT; break;
        default: break;
    }
    return getPackedMove(getSquare(token[0] - 'a', token[1] - '1'), getSquare(token[2] - 'a', token[3] - '1'),
                         promotion);
}

// Both texts are emptied first and filled only after the last check, so a refusal leaves them
// empty. findWord is case-sensitive, which keeps the "Value" of "Value Pawn Opening" from being
// taken for the word "value".
bool getOptionNameAndValue(const char* line, char name[UCI_TEXT_LIMIT + 1], char value[UCI_TEXT_LIMIT + 1]) {
    name[0] = value[0] = '\0';
    const char* nameWord = findWord(line, "name");
    const char* valueWord = findWord(line, "value");
    if (nameWord == nullptr || valueWord == nullptr || valueWord < nameWord) return false;
    // The name runs from behind "name " to before " value"; with nothing between the two words
    // it is empty.
    const char* start = nameWord + 5;
    const char* end = valueWord - 1;
    if (start > end) return false;
    const std::size_t length = static_cast<std::size_t>(end - start);
    char token[UCI_TEXT_LIMIT + 2];
    copyNextToken(valueWord + 5, token, sizeof token);
    // token has room for one character more than the limit, so a value that is too long is refused
    // here and not silently cut.
    if (length > UCI_TEXT_LIMIT || std::strlen(token) > UCI_TEXT_LIMIT) return false;
    std::memcpy(name, start, length);
    name[length] = '\0';
    std::strcpy(value, token);
    return true;
}

// ---- Commands -----------------------------------------------------------------------------

struct SpinOption {
    const char* name;
    int defaultValue, minimum, maximum;
};

// The advertised numbers are fixed; later settings do not change them.
constexpr SpinOption spinOptions[] = {
    {"Number Of Threads", 1, 1, 8},
    {"Value Pawn Opening", 88, 79, 96},
    {"Value Pawn Endgame", 112, 100, 123},
    {"Value Knight Opening", 353, 317, 388},
    {"Value Knight Endgame", 352, 316, 387},
    {"Value Bishop Opening", 329, 296, 361},
    {"Value Bishop Endgame", 352, 316, 387},
    {"Value Rook Opening", 528, 475, 580},
    {"Value Rook Endgame", 560, 504, 616},
    {"Value Queen Opening", 1078, 970, 1185},
    {"Value Queen Endgame", 1120, 1008, 1232},
    {"Value Bishop pair Opening", 52, 46, 57},
    {"Value Bishop pair Endgame", 67, 60, 73},
    {"Threat Limit", 20, 1, 600},
};
// Ties two rows to the 10 percent rule of parseClampedValue, rounding included: 79 for the first
// and 1232 for the second.
static_assert(spinOptions[1].minimum == 88 * 90 / 100 && spinOptions[10].maximum == 1120 * 110 / 100);

static void sendIdentification() {
    sendToGui("id name Quillmare 1.4.0 Linux QX");
    sendToGui("id author Ovaldin");
    sendToGui("option name Hash type spin default 16 min 8 max 4096");
    sendToGui("option name NalimovPath type string default <empty>");
    sendToGui("option name NalimovCache type spin default 4 min %d max 64", MIN_TABLEBASE_CACHE_MEGABYTES);
    sendToGui("option name Ponder type check default true");
    for (const SpinOption& option : spinOptions) {
        sendToGui("option name %s type spin default %d min %d max %d", option.name, option.defaultValue, option.minimum,
                  option.maximum);
    }
    sendToGui("uciok");
}

// A "position" that starts a new game: the next search clears the tables, unless they are still
// empty from the "ucinewgame" that came first.
static void startNewGame() {
    if (!areTablesClearedForNewGame()) newGameFlag.store(true, std::memory_order_relaxed);
    uciRootState.previousSearchValue = 0;
}

// Stops every search thread still alive (helpers outlive the bestmove) and joins them with the
// mutex released, since thread 0's final event needs it.
static void stopAndJoinSearchThreads() {
    // While the mutex is released, the final event can run, so flags read before this call may be
    // out of date after it. On return no search thread is alive, and what the threads use may be
    // changed.
    requestSearchStop();
    unlockGuiMutex();
    waitForSearchThreads();
    lockGuiMutex();
}

// "ucinewgame": the tables are cleared now, before the next "readyok", so that clearing a large
// table does not run on the clock of the next "go". A running search keeps its table; the next
// search clears it then.
static void announceNewGame() {
    uciRootState.previousSearchValue = 0;
    if (searching) {
        newGameFlag.store(true, std::memory_order_relaxed);
        return;
    }
    stopAndJoinSearchThreads();
    clearTablesForNewGame();
}

struct ValueOption {
    const char* name;
    std::atomic<int>* setting;
    int defaultValue;
};

// Tablebase, hash table and thread count change only after the search threads are joined, since
// live ones use them. "Threat Limit" and the piece values are written at once, even during a
// search. Names that match nothing here, such as "Ponder", are ignored without an answer.
static void setOption(const char* line) {
    char name[UCI_TEXT_LIMIT + 1], value[UCI_TEXT_LIMIT + 1];
    if (!getOptionNameAndValue(line, name, value)) return;
    const int number = parseDecimal(value);
    if (std::strcmp(name, "NalimovPath") == 0) {
        stopAndJoinSearchThreads();
        setTablebasePath(value);
    } else if (std::strcmp(name, "NalimovCache") == 0) {
        stopAndJoinSearchThreads();
        // A size of none or below is the smallest one offered, never a wrapped huge request.
        setTablebaseCacheSize(number < MIN_TABLEBASE_CACHE_MEGABYTES ? MIN_TABLEBASE_CACHE_MEGABYTES : number);
    } else if (std::strcmp(name, "Hash") == 0) {
        stopAndJoinSearchThreads();
        setHashTableSize(static_cast<unsigned>(number < 8 ? 8 : number));
    } else if (std::strcmp(name, "Number Of Threads") == 0) {
        stopAndJoinSearchThreads();
        setNumberOfThreads(number == 0 ? 1 : (number < 1 ? 1 : (number > 8 ? 8 : number)));
    } else if (std::strcmp(name, "Threat Limit") == 0) {
        writeSetting(threatLimit, number == 0 ? 20 : (number < 1 ? 1 : (number > 1100 ? 1100 : number)));
    } else {
        const ValueOption valueOptions[] = {
            {"Value Pawn Opening", &valuePawnOpening, 88},
            {"Value Pawn Endgame", &valuePawnEndgame, 112},
            {"Value Knight Opening", &valueKnightOpening, 353},
            {"Value Knight Endgame", &valueKnightEndgame, 352},
            {"Value Bishop Opening", &valueBishopOpening, 329},
            {"Value Bishop Endgame", &valueBishopEndgame, 352},
            {"Value Rook Opening", &valueRookOpening, 528},
            {"Value Rook Endgame", &valueRookEndgame, 560},
            {"Value Queen Opening", &valueQueenOpening, 1078},
            {"Value Queen Endgame", &valueQueenEndgame, 1120},
            {"Value Bishop pair Opening", &valueBishopPairOpening, 52},
            {"Value Bishop pair Endgame", &valueBishopPairEndgame, 67},
        };
        for (const ValueOption& option : valueOptions) {
            if (std::strcmp(name, option.name) == 0) {
                writeSetting(*option.setting, parseClampedValue(value, option.defaultValue));
                return;
            }
        }
    }
}

// Checks the FEN text without touching the game: refused texts keep the previous game.
static bool isAcceptableFen(const char* fen) {
    static SearchState scratch;
    return setStartPositionFromFen(&scratch, fen) != FEN_REFUSED;
}

// Checks the FEN completely before resetPgnGame, so a refused command leaves the previous game in
// place. Without "fen" the reset game carries no set-up of its own; the word "startpos" is not
// looked for.
static void setPosition(const char* line) {
    const char* fenWord = findWord(line, "fen");
    const char* movesWord = findWord(line, "moves");
    char fen[UCI_TEXT_LIMIT + 1] = "";
    if (fenWord != nullptr) {
        if (movesWord != nullptr && movesWord < fenWord) {
            logDebug("### Position refused: moves before fen. ###\n");
            return;
        }
        const char* start = fenWord + 3;
        const char* end = movesWord != nullptr ? movesWord : start + std::strlen(start);
        while (start < end && isWhiteSpace(*start)) ++start;
        while (end > start && isWhiteSpace(end[-1])) --end;
        const std::size_t length = static_cast<std::size_t>(end - start);
        if (length == 0 || length > UCI_TEXT_LIMIT) {
            logDebug("### Position refused: FEN text empty or longer than %d characters. ###\n", UCI_TEXT_LIMIT);
            return;
        }
        std::memcpy(fen, start, length);
        fen[length] = '\0';
        if (!isAcceptableFen(fen)) {
            logDebug("### Position refused: FEN %s. ###\n", fen);
            return;
        }
    }
    resetPgnGame(&uciGame);
    if (fenWord != nullptr) {
        std::strcpy(uciGame.tags[TAG_FEN], fen);
        std::strcpy(uciGame.tags[TAG_SETUP], "1");
    }
    if (movesWord == nullptr) return;
    int count = 0;
    const char* cursor = movesWord + 5;
    for (;;) {
        // One character more than a move token can hold shows a token that is too long.
        char token[9];
        cursor = copyNextToken(cursor, token, sizeof token);
        if (token[0] == '\0') break;
        const Move move = parseMoveToken(token);
        // At the first refusal the rest of the list is dropped, and the moves already added stay
        // in the game.
        if (move == NO_MOVE || appendGameMove(&uciGame, move) != 0) {
            logDebug("### Position: move %s is not legal; the move list ends before it. ###\n", token);
            break;
        }
        ++count;
    }
    // One ply less than last time still counts as the same game, as after a take-back; fewer than
    // that is a new one. After a list of 6 moves, 8 or 5 go on with the same tables and 4 starts
    // anew.
    if (count < previousMoveCount - 1) startNewGame();
    previousMoveCount = count;
}

// Ends the previous search, rebuilds the root from uciGame, turns the limits in the line into
// times and starts the threads. The order matters: the clock data need the side to move and the
// move number from the position, and uciJob and uciRootState must not change while a thread still
// uses them.
static void startSearch(const char* line) {
    if (searching) {
        // With both flags cleared the stopped search does not hold back its bestmove; it goes out
        // while the threads are joined below.
        requestSearchStop();
        pondering = false;
        analysing = false;
    } else if (!bestmoveSent) {
        // A ponder search that ended by itself still owes its answer.
        sendBestMove(getMainSearchState());
    }
    // The helpers of an ended search may still run and use the job: join them all before the
    // job changes (the running search's bestmove is sent meanwhile).
    unlockGuiMutex();
    waitForSearchThreads();
    lockGuiMutex();
    // Set after the join, so that nothing the ended search still does can overwrite it. The same
    // holds for bestmoveSent below.
    searching = true;
    uciJob.type = SEARCH_JOB_SEARCH;
    setStartPositionFromGame(&uciRootState, &uciGame);
    sideToMove = uciRootState.position.activeColor;
    // The first match in this chain wins, whatever the order in the line, and the clock times come
    // last: "go wtime 1000 infinite" runs without a clock.
    if (findWord(line, "depth") != nullptr || findWord(line, "nodes") != nullptr) {
        timeControlMode = TIME_CONTROL_NONE;
    } else if (findWord(line, "mate") != nullptr) {
        uciJob.type = SEARCH_JOB_MATE;
        const int depth = getIntParameter(line, "mate", 1);
        uciJob.mateDepth = depth > MAX_MATE_DEPTH ? MAX_MATE_DEPTH : depth;
        timeControlMode = TIME_CONTROL_NONE;
    } else if (findWord(line, "movetime") != nullptr) {
        timeControlMode = TIME_CONTROL_TIMED;
        const int moveTime = getIntParameter(line, "movetime", 5000);
        for (SideTimeRecord& record : sideTime) {
            // A fixed time per move is stored as timeLeft -1 with the whole time as increment, for
            // both sides, so the side to move does not matter.
            record.timeLeft = -1;
            record.increment = moveTime;
        }
    } else if (findWord(line, "infinite") != nullptr) {
        timeControlMode = TIME_CONTROL_NONE;
    } else {
        timeControlMode = TIME_CONTROL_TIMED;
        const std::int64_t movesToGo = getIntParameter(line, "movestogo", 0);
        const std::int64_t moveNumber = uciRootState.position.moveNumber;
        sideTime[WHITE].timeLeft = getIntParameter(line, "wtime", 1000);
        sideTime[WHITE].increment = getIntParameter(line, "winc", 0);
        sideTime[BLACK].timeLeft = getIntParameter(line, "btime", 1000);
        sideTime[BLACK].increment = getIntParameter(line, "binc", 0);
        for (SideTimeRecord& record : sideTime) {
            // Turns the moves left to the time control into an absolute move number. At move 31
            // with "movestogo 10", movesPlayed is 30 and controlMove 40; without "movestogo"
            // controlMove is 0.
            record.movesPlayed = moveNumber - 1;
            record.controlMove = movesToGo > 0 ? movesToGo + moveNumber - 1 : 0;
        }
    }
    if (findWord(line, "ponder") != nullptr) {
        uciRootState.ponderMode = 1;
        pondering = true;
        // A mark left by an earlier ponder search could make the next "ponderhit" stop this one at
        // once.
        uciRootState.timeIsUpWhilePondering = 0;
    } else {
        uciRootState.ponderMode = 0;
        pondering = false;
    }
    // Without a limit ("infinite", "depth", "nodes") the bestmove waits for "stop".
    analysing = timeControlMode == TIME_CONTROL_NONE && uciJob.type == SEARCH_JOB_SEARCH;
    uciRootState.timeTarget = getTimeForMove(true);
    uciRootState.hardTimeLimit = getTimeForMove(false);
    setDrawValue(&uciRootState, 0, sideToMove);
    bestmoveSent = false;
    startSearchThreads(&uciJob);
}

// A running search is told to stop and answers by itself; one that has ended with its bestmove
// held back gets it sent here; with nothing owed the reply is "readyok".
static void stopSearch() {
    if (searching) {
        pondering = false;
        analysing = false;
        requestSearchStop();
    } else if (bestmoveSent) {
        sendToGui("readyok");
    } else {
        sendBestMove(getMainSearchState());
    }
}

static void handlePonderHit() {
    if (pondering) {
        pondering = false;
        const SearchState* state = getMainSearchState();
        // If the time ran out while pondering and the search is not failing low, the answer is due
        // now. Otherwise the search goes on with ponder mode off. Both fields are read through
        // loadShared because the search may be writing them meanwhile.
        if (loadShared(state->timeIsUpWhilePondering) != 0 && loadShared(state->failLow) == 0) {
            requestSearchStop();
        } else {
            clearPonderMode();
        }
    } else if (!searching && !bestmoveSent) {
        // Only a withheld bestmove is owed; during a normal search or after its bestmove the
        // command is stray and answers nothing.
        sendBestMove(getMainSearchState());
    }
}

// The command word runs to the first white space outside braces.
static void getCommandWord(const char* line, char* word, std::size_t size) {
    // White space inside braces belongs to the word, so "a{b c} d" gives "a{b c}", and an unclosed
    // brace takes the rest of the line. Characters beyond the buffer are dropped, with room kept
    // for the NUL.
    int depth = 0;
    std::size_t length = 0;
    for (; *line != '\0'; ++line) {
        if (*line == '{') ++depth;
        if (*line == '}' && depth > 0) --depth;
        if (depth == 0 && isWhiteSpace(*line)) break;
        if (length + 1 < size) word[length++] = *line;
    }
    word[length] = '\0';
    trim(word);
}

// Handles one command with the mutex held throughout, except where startSearch and
// stopAndJoinSearchThreads release it to wait. The line is trimmed in place. Unknown commands are
// ignored; false comes only from "quit".
bool processUciLine(char* line) {
    trim(line);
    lockGuiMutex();
    char word[UCI_LINE_LIMIT + 1];
    getCommandWord(line, word, sizeof word);
    if (std::strcmp(word, "uci") == 0) {
        sendIdentification();
    } else if (std::strcmp(word, "isready") == 0) {
        sendToGui("readyok");
    } else if (std::strcmp(word, "ucinewgame") == 0) {
        announceNewGame();
    } else if (std::strcmp(word, "setoption") == 0) {
        setOption(line);
    } else if (std::strcmp(word, "position") == 0) {
        setPosition(line);
    } else if (std::strcmp(word, "stop") == 0) {
        stopSearch();
    } else if (std::strcmp(word, "ponderhit") == 0) {
        handlePonderHit();
    } else if (std::strcmp(word, "go") == 0) {
        startSearch(line);
    } else if (std::strcmp(word, "quit") == 0) {
        requestSearchStop();
        pondering = false;
        analysing = false;
        // Kept: no search event may write between "quit" and the end of the process.
        return false;
    }
    unlockGuiMutex();
    return true;
}

bool readUciLine(std::FILE* input, std::string* line) {
    line->clear();
    bool overlong = false;
    int c;
    while ((c = std::getc(input)) != EOF && c != '\n') {
        // Beyond the bound the characters are still read up to the line feed, so the tail of a
        // long line is not taken for a command.
        if (line->size() < UCI_LINE_BOUND) {
            line->push_back(static_cast<char>(c));
        } else {
            overlong = true;
        }
    }
    // A last line without a line feed is still delivered, and the call after it reports the end.
    // An overlong line returns true as an empty line, so the loop goes on.
    if (c == EOF && line->empty() && !overlong) return false;
    if (overlong) {
        logDebug("### Input line longer than %zu characters ignored. ###\n", UCI_LINE_BOUND);
        line->clear();
    }
    return true;
}

void runUciLoop() {
    std::string line;
    while (readUciLine(stdin, &line)) {
        if (!processUciLine(line.data())) return;
    }
    // The process ends without waiting for the search threads (a mate search does not stop
    // early). They keep running on static records that nothing tears down; holding the mutex
    // keeps thread 0 from writing while the standard streams close.
    requestSearchStop();
    lockGuiMutex();
}
