/*
 * Feeds PGN text to the reader, from single tokens up to files of several gigabytes, and compares
 * the resulting move trees and file offsets with expected ones. parseGameText reads one game from
 * a string, while openPgnFile indexes a file and loadPgnGame then reads a game by its number,
 * counted from 1. describeLine flattens a tree to text so that a whole game can be compared at
 * once. Cases that halt the program, print messages or limit memory run in a child process, whose
 * status and output are checked. Games end with freePgnGame and files with closePgnFile.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/io.h"
#include "board/movegen.h"
#include "frontend/pgn_reader.h"
#include "tests/board/reference_moves.h"
#include "tests/frontend/pgn_test_support.h"
#include "tests/support.h"

namespace {

std::string squareText(int square) {
    char name[3];
    getSquareName(square, name);
    return name;
}

// A promotionPiece of 0 means no promotion. Otherwise the capital from pieceLetter is shifted to
// lower case, so a knight promotion reads "e7e8n".
std::string moveText(const PgnMove* node) {
    std::string text = squareText(node->from) + squareText(node->to);
    if (node->promotionPiece != 0) text += static_cast<char>(pieceLetter[node->promotionPiece] - 'A' + 'a');
    return text;
}

// A line in coordinates, with {comments}, [glyphs] and (variations), as the tree holds it.
std::string describeLine(const PgnMove* node) {
    std::string text;
    // Walks along next and recurses only into alternative, so stack use follows the nesting of
    // variations and not the length of the line.
    for (; node != nullptr; node = node->next) {
        if (!text.empty()) text += ' ';
        text += moveText(node);
        // The node keeps glyphs and comment in separate fields, so their order in the source is
        // lost; glyphs are printed first.
        if (node->glyph != nullptr) text += std::string("[") + node->glyph + "]";
        if (node->comment != nullptr) text += std::string("{") + node->comment + "}";
        // Later variations of the move hang from the first one's first move, so they nest inside it.
        if (node->alternative != nullptr) text += " (" + describeLine(node->alternative) + ")";
    }
    return text;
}

// The last line end makes the blank line that parts tags from moves; without it no move text is
// found. extraTags must therefore bring its own line end after each tag.
std::string gameHeader(const std::string& extraTags = "") {
    return "[Event \"Test\"]\n[White \"A\"]\n[Black \"B\"]\n[Result \"*\"]\n" + extraTags + "\n";
}

TEST(PgnReader, MoveTextWithCommentVariationAndGlyphs) {
    PgnGame* game = parseGameText(gameHeader() + "1. e4 e5 2. Nf3 {good} (2. f4 exf4) Nc6 $1 $14 1-0");
    EXPECT_EQ(describeLine(game->firstMove), "e2e4 e7e5 g1f3{good} (f2f4 e5f4) b8c6[$1 $14]");
    const PgnMove* e5 = game->firstMove->next;
    const PgnMove* nf3 = e5->next;
    ASSERT_NE(nf3->alternative, nullptr);
    // A variation's first move points back to the move before the one it replaces, here e5 and not
    // Nf3, because both are played from the same position.
    EXPECT_EQ(nf3->alternative->previous, e5);
    EXPECT_EQ(nf3->alternative->next->previous, nf3->alternative);
    EXPECT_STREQ(game->moveText, "1. e4 e5 2. Nf3 {good} (2. f4 exf4) Nc6 $1 $14 1-0");
    EXPECT_STREQ(game->tags[TAG_WHITE], "A");
    // A game just read stands before its first move, although the whole line is present.
    EXPECT_EQ(game->lastMove, nullptr);
    freePgnGame(game);
}

// A variation read inside another, on its first move, replaces the same move as a later sibling.
TEST(PgnReader, VariationsOfAVariationsFirstMoveLinkToTheMoveBefore) {
    // Both texts must give the same links: whether f4 is nested on Nc3 or follows as a sibling, it
    // hangs from Nc3's alternative and points back to e5.
    for (const char* text : {"1. e4 e5 2. Nf3 (2. Nc3 (2. f4) Nc6) *", "1. e4 e5 2. Nf3 (2. Nc3 Nc6) (2. f4) *"}) {
        PgnGame* game = parseGameText(gameHeader() + text);
        const PgnMove* e5 = game->firstMove->next;
        const PgnMove* nc3 = e5->next->alternative;
        ASSERT_NE(nc3, nullptr);
        ASSERT_NE(nc3->alternative, nullptr);
        EXPECT_EQ(nc3->previous, e5) << text;
        EXPECT_EQ(nc3->alternative->previous, e5) << text;
        EXPECT_EQ(moveText(nc3->alternative), "f2f4");
        freePgnGame(game);
    }
}

TEST(PgnReader, MoveNumbersCountAfterBlackMoves) {
    PgnGame* game = parseGameText(gameHeader() + "1. e4 e5 2. Nf3 Nc6 3. Bb5 *");
    std::vector<int> numbers;
    for (const PgnMove* node = game->firstMove; node != nullptr; node = node->next) {
        numbers.push_back(node->position.moveNumber);
    }
    // Each node holds the position before its move. Nf3 is the first move played after a Black
    // move, so it is the first node to show 2.
    EXPECT_EQ(numbers, (std::vector<int>{1, 1, 2, 2, 3}));
    freePgnGame(game);
}

struct SanCase {
    const char* fen;
    const char* token;
    const char* move;  // coordinates, or "none" for NO_MOVE
};

// The Part's reading cases and the mended ones: squares are checked before the board is read and
// an origin must hold the side to move's piece of the token's kind.
const SanCase sanCases[] = {
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "exd6", "e5d6"},
    {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=N", "e7e8n"},
    {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "exd8=R", "e7d8r"},
    {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "exd8=Q+", "e7d8q"},
    {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8Q", "e7e8"},
    {"r3k3/8/8/8/8/8/8/1N2KN2 b q - 0 1", "O-O-O", "e8c8"},
    {"4k2r/8/8/8/8/8/8/4K3 b k - 0 1", "O-O", "e8g8"},
    {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "O-O-O+", "e1c1"},
    {"4k3/8/2n5/8/8/1N6/8/1N2K3 w - - 0 1", "N1d2", "b1d2"},
    {"r3k3/8/8/8/8/8/8/1N1K1N2 w - - 0 1", "Nbd2", "b1d2"},
    {"r3k3/8/8/8/8/8/8/1N1K1N2 w - - 0 1", "Nfd2", "f1d2"},
    {"7k/8/8/R7/8/8/8/R3K3 w - - 0 1", "R1a3", "a1a3"},
    {"7k/8/8/R7/8/8/8/R3K3 w - - 0 1", "R5a3", "a5a3"},
    {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", "Rhf1", "h1f1"},
    {"k7/8/8/8/8/4R3/8/4R1K1 w - - 0 1", "R1e2", "e1e2"},
    // Two knights reach d2; the one on the higher square (f3) is pinned by the bishop on h5.
    {"4k3/8/8/7b/8/5N2/8/1N1K4 w - - 0 1", "Nd2", "b1d2"},
    {"4k3/8/8/7b/8/5N2/8/1N1K4 w - - 0 1", "Nfd2", "f3d2"},
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1", "none"},
    {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", "e8", "none"},
    {"k7/8/8/8/8/4R3/8/4K3 w - - 0 1", "e4", "none"},
    {"4k3/8/8/8/8/8/4p3/4K3 w - - 0 1", "e3", "none"},
    {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", "Na1b3", "none"},
    {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", "Na1b3", "a1b3"},
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "axb9", "none"},
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "hxi3", "none"},
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "a", "none"},
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "Qz9", "none"},
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "Nd", "none"},
    {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "axb1", "none"},
};

class SanReading : public testing::TestWithParam<SanCase> {};

// Checks the reading of a token alone, not whether the move is legal to play. "e8Q" without "="
// still names e7e8 but carries no promotion piece, and castling is read as the king's step,
// "O-O-O" for Black giving e8c8.
TEST_P(SanReading, TokenNamesTheMove) {
    const SanCase& c = GetParam();
    BoardState* state = makeTestState(c.fen);
    const Move move = interpretSanMove(c.token, &state->position);
    if (std::strcmp(c.move, "none") == 0) {
        EXPECT_EQ(move, NO_MOVE) << c.token;
        return;
    }
    // A throwaway node lets moveText do the formatting. Only squares and promotion are compared;
    // other bits of the move are not.
    PgnMove node{};
    node.from = getFromSquare(move);
    node.to = getToSquare(move);
    node.promotionPiece = getPromotionPiece(move);
    EXPECT_EQ(moveText(&node), c.move) << c.token;
}

INSTANTIATE_TEST_SUITE_P(PgnReader, SanReading, testing::ValuesIn(sanCases));

TEST(PgnReader, GameMoveIsReadAtTheEndOfTheRecord) {
    PgnGame* game = newPgnGame();
    ASSERT_EQ(appendGameMove(game, getPackedMove(E2, E4, 0)), 0);
    EXPECT_EQ(interpretGameMove("e5", game), getPackedMove(E7, E5, 0));
    // Reading a token does not play it: after e4 it is still Black's turn here, so Nc6 is the
    // knight from b8 even though e5 was read just before.
    EXPECT_EQ(interpretGameMove("Nc6", game), getPackedMove(B8, C6, 0));
    freePgnGame(game);
}

TEST(PgnReader, TagsAreMatchedByWholeNameAndCut) {
    const std::string longValue(300, 'x');
    // WhiteElo and WhiteTitle come before White, so a match on the beginning of a name would put
    // their values in the wrong tag. The "]" inside the quoted name must not end the tag either.
    PgnGame* game = parseGameText("[WhiteElo \"2700\"]\n[WhiteTitle \"GM\"]\n[White \"[#3] Smith\"]\n[Site \"" +
                                  longValue + "\"]\n[Date\t\"2020.01.01\"]\n[Round \"unterminated]\n\n1. e4 *");
    EXPECT_STREQ(game->tags[TAG_WHITE], "[#3] Smith");
    EXPECT_STREQ(game->tags[TAG_WHITE_ELO], "2700");
    EXPECT_STREQ(game->tags[TAG_WHITE_TITLE], "GM");
    // The 300 characters are cut to 255, and the value still ends in a zero byte.
    EXPECT_EQ(std::strlen(game->tags[TAG_SITE]), 255u);
    EXPECT_EQ(game->tags[TAG_ROUND][0], '\0');
    EXPECT_STREQ(game->tags[TAG_DATE], "2020.01.01");
    EXPECT_EQ(game->tags[TAG_ECO][0], '\0');
    freePgnGame(game);
}

TEST(PgnReader, EdgesOfTheMoveText) {
    // An unclosed comment or variation runs to the end of the text, and a ")" outside any
    // variation stops the reading. A variation before any move leaves its d4 as the main line.
    // Empty parentheses and bytes outside ASCII add nothing. Several glyphs on a move are joined
    // by one space, even across a line end, while a second comment replaces the first.
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"1. e4 e5 2. Nf3", "e2e4 e7e5 g1f3"},
        {"1.e4 e5 2.Nf3", "e2e4 e7e5 g1f3"},
        {"e4", "e2e4"},
        {"1. e4 {unterminated comment e5 2. Nf3", "e2e4{unterminated comment e5 2. Nf3}"},
        {"1. e4 (1. d4 d5 2. c4", "e2e4 (d2d4 d7d5 c2c4)"},
        {"1. e4 ) e5", "e2e4"},
        {"{before} (1. d4) 1. e4 e5", "d2d4"},
        {"1. e4 e5 ( ) 2. Nf3 *", "e2e4 e7e5 g1f3"},
        {"1. e4! e5?? 2. Nf3!? Nc6 1/2-1/2", "e2e4 e7e5 g1f3 b8c6"},
        {"1. e4 $1\r\n$2 e5 $", "e2e4[$1 $2] e7e5[$]"},
        {"1. e4 \xe9\xff\x80 e5 *", "e2e4 e7e5"},
        {"1. e4 (1. d4 (1. c4) (1. Nf3)) (1. b3) e5", "e2e4 (d2d4 (c2c4 (g1f3 (b2b3)))) e7e5"},
        {"1. e4 {a} {b} e5", "e2e4{b} e7e5"},
    };
    for (const auto& c : cases) {
        PgnGame* game = parseGameText(gameHeader() + c.text);
        EXPECT_EQ(describeLine(game->firstMove), c.line) << c.text;
        freePgnGame(game);
    }
}

TEST(PgnReader, LineEndsAndNulBytes) {
    PgnGame* crlf = parseGameText("[Event \"E\"]\r\n[White \"A\"]\r\n\r\n1. e4 {x\r\ny} e5\r\n2. Nf3 *\r\n");
    EXPECT_EQ(describeLine(crlf->firstMove), "e2e4{x\r\ny} e7e5 g1f3");
    EXPECT_STREQ(crlf->tags[TAG_WHITE], "A");
    freePgnGame(crlf);
    // The explicit length is needed because the constructor would otherwise stop at the zero byte:
    // 8 characters before it, the byte itself and 7 after make 16. The reader does stop there, so
    // Nf3 is not read.
    const std::string withNul = gameHeader() + std::string("1. e4 e5\0 2. Nf3", 16);
    PgnGame* cut = parseGameText(withNul);
    EXPECT_EQ(describeLine(cut->firstMove), "e2e4 e7e5");
    freePgnGame(cut);
    // With no blank line after the tags, the third line does not count as move text and moveText
    // stays null.
    PgnGame* noMoves = parseGameText("[Event \"E\"]\n[White \"A\"]\n1. e4 e5");
    EXPECT_EQ(noMoves->firstMove, nullptr);
    EXPECT_EQ(noMoves->moveText, nullptr);
    freePgnGame(noMoves);
}

TEST(PgnReader, SetUpPositionsAndRefusedFens) {
    PgnGame* game = parseGameText(gameHeader("[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 7\"]\n") +
                                  "7... Kd7 8. e4 Kc6 *");
    EXPECT_EQ(describeLine(game->firstMove), "e8d7 e2e4 d7c6");
    // Black begins at number 7, so the position before White's e4 already carries 8.
    EXPECT_EQ(game->firstMove->next->position.moveNumber, 8);
    freePgnGame(game);
    PgnGame* huge = parseGameText(gameHeader("[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 99999999999\"]\n") +
                                  "1... Kd7 2. e4 *");
    // A huge move number is clamped when read, so the moves after it count on exactly.
    EXPECT_EQ(huge->firstMove->next->position.moveNumber, FEN_COUNTER_LIMIT + 1);
    EXPECT_EQ(huge->firstMove->position.moveNumber, FEN_COUNTER_LIMIT);
    freePgnGame(huge);
    // parsePgnGame is called directly to see its return code. The caller keeps ownership of the
    // game after a refusal and still has to free it.
    PgnGame* refused = newPgnGame();
    EXPECT_EQ(
        parsePgnGame((gameHeader("[SetUp \"1\"]\n[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n") + "1. e4").c_str(), refused),
        PGN_FEN_REFUSED);
    EXPECT_EQ(refused->firstMove, nullptr);
    freePgnGame(refused);
}

// ---------------------------------------------------------------------------------------------
// File index

struct IndexCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> firstTags;  // the Event of each game found
};

// Ends with a single line end, so a caller must add another before the next game; "[" opens a game
// only after a blank line or at the start of the file.
std::string game(const char* event) { return std::string("[Event \"") + event + "\"]\n\n1. e4 *\n"; }

TEST(PgnFileIndex, GameStarts) {
    // In "bracket after one line end" the "[%]" follows one line end only and opens nothing. In
    // "leading text" the x means the first "[" is no longer at the start of a line, so only b is
    // found. In "bracket in a comment" the blank line lies inside braces and b is passed over.
    const std::vector<IndexCase> cases = {
        {"blank lines", game("a") + "\n\n\n" + game("b") + "\n" + game("c"), {"a", "b", "c"}},
        {"crlf", "[Event \"a\"]\r\n\r\n1. e4 *\r\n\r\n[Event \"b\"]\r\n\r\n1. d4 *\r\n", {"a", "b"}},
        {"bracket after one line end", game("a") + "[%]\n\n" + game("b"), {"a", "b"}},
        {"bracket in a comment", "[Event \"a\"]\n\n1. e4 {\n\n[Event \"b\"]\n} *\n\n" + game("c"), {"a", "c"}},
        {"nested comment", "[Event \"a\"]\n\n1. e4 { { } \n\n[%] } { { \n\n[%] *\n\n" + game("c"), {"a", "c"}},
        {"leading text", std::string("x").append(game("a")) + "\n" + game("b"), {"b"}},
        {"leading blanks", std::string(" \r\n \n").append(game("a")), {"a"}},
        {"empty", "", {}},
    };
    for (const IndexCase& c : cases) {
        const std::string path = writeTemporaryFile("index.pgn", c.bytes);
        PgnFile file{};
        ASSERT_EQ(openPgnFile(&file, path.c_str()), 0) << c.name;
        ASSERT_EQ(file.numberOfGames, c.firstTags.size()) << c.name;
        // One entry past the last game holds the file size plus one, so the array needs a slot
        // more than there are games. For the empty file, offsets[0] is 1.
        EXPECT_EQ(file.offsets[file.numberOfGames], static_cast<std::int64_t>(c.bytes.size()) + 1) << c.name;
        for (std::uint64_t k = 1; k <= file.numberOfGames; ++k) {
            PgnGame* loaded = loadPgnGame(&file, k);
            ASSERT_NE(loaded, nullptr) << c.name;
            EXPECT_EQ(loaded->tags[TAG_EVENT], c.firstTags[k - 1]) << c.name;
            freePgnGame(loaded);
        }
        EXPECT_EQ(loadPgnGame(&file, 0), nullptr);
        EXPECT_EQ(loadPgnGame(&file, file.numberOfGames + 1), nullptr);
        closePgnFile(&file);
        EXPECT_EQ(file.file, nullptr);
        EXPECT_EQ(file.offsets, nullptr);
    }
}

// The index's states byte by byte, as plainly as they can be written.
std::vector<std::int64_t> referenceGameStarts(const std::string& bytes) {
    std::vector<std::int64_t> starts;
    // 0 is ordinary text, 1 follows one line end and 2 a blank line; 3 is a comment and higher
    // values are braces nested deeper. Starting at 2 lets a "[" at the very beginning open a game.
    std::int64_t state = 2;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        // Blanks and carriage returns leave the state alone, so "\r\n\r\n" counts as two line ends
        // and a line of spaces as a blank one.
        if (byte == ' ' || byte == '\r') continue;
        if (byte == '\n') {
            // Further line ends keep state 2, and line ends inside a comment change nothing.
            if (state == 0 || state == 1) ++state;
        } else if (byte == '{') {
            state = state <= 2 ? 3 : state + 1;
        } else if (byte == '}') {
            // A "}" at 3 or below gives 0, even with no comment open, so in "\n\n}[" the bracket
            // opens no game. From 4 it goes back to 3.
            state = state <= 3 ? 0 : state - 1;
        } else if (byte == '[') {
            if (state == 2) starts.push_back(static_cast<std::int64_t>(i));
            // State 3 holds against a bracket, but any deeper state falls to 0. In the "nested
            // comment" case the first "[%]" is met at 3 and stays inside the comment; the second
            // is met at 4 and ends it, so the blank line after it lets game c be found.
            if (state != 3) state = 0;
        } else if (state != 3) {
            state = 0;
        }
    }
    return starts;
}

TEST(PgnFileIndex, AgreesWithTheByteStatesOnRandomFiles) {
    std::mt19937 random(77);
    // Repeated characters weight the draw towards line ends, braces and brackets, so the states
    // change often. The terminator is left out by the - 1 below.
    const char alphabet[] = "\n\n\n\r  {{}}[[xx";
    std::size_t found = 0;
    for (int round = 0; round < 60; ++round) {
        std::string bytes;
        // Lengths run to almost three chunks, so chunk boundaries fall in the midst of every kind
        // of state.
        const int length = static_cast<int>(random() % (3 * PGN_CHUNK_SIZE));
        for (int i = 0; i < length; ++i) bytes += alphabet[random() % (sizeof alphabet - 1)];
        const std::vector<std::int64_t> expected = referenceGameStarts(bytes);
        found += expected.size();
        const std::string path = writeTemporaryFile("states.pgn", bytes);
        PgnFile file{};
        ASSERT_EQ(openPgnFile(&file, path.c_str()), 0);
        ASSERT_EQ(file.numberOfGames, expected.size()) << round;
        for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(file.offsets[k], expected[k]) << round;
        EXPECT_EQ(file.offsets[file.numberOfGames], static_cast<std::int64_t>(bytes.size()) + 1);
        closePgnFile(&file);
    }
    // Makes sure the files held plenty of game starts; agreement on files with none would prove
    // little.
    EXPECT_GT(found, 1000u);
}

TEST(PgnFileIndex, ChunkBoundariesAndGrowth) {
    // A first game of exactly one chunk, so the second "[" is the first byte of the next chunk.
    std::string first = "[Event \"big\"]\n\n1. e4 {";
    // The 5 is the length of "} *\n\n", which closes the comment and the game, so the total comes
    // to exactly one chunk.
    const std::size_t commentLength = PGN_CHUNK_SIZE - first.size() - 5;
    first += std::string(commentLength, 'c') + "} *\n\n";
    ASSERT_EQ(first.size(), static_cast<std::size_t>(PGN_CHUNK_SIZE));
    std::string bytes = first;
    for (int k = 0; k < 2600; ++k) bytes += game(std::to_string(k).c_str()) + "\n";
    const std::string path = writeTemporaryFile("many.pgn", bytes);
    PgnFile file{};
    ASSERT_EQ(openPgnFile(&file, path.c_str()), 0);
    ASSERT_EQ(file.numberOfGames, 2601u);
    // The 2601 starts and the end entry need 2602 slots, so the array has to have grown to hold
    // them.
    EXPECT_EQ(file.capacity, 3072u);
    // The blank line ends the first chunk and the bracket begins the second, so the index must
    // carry its state from one chunk to the next.
    EXPECT_EQ(file.offsets[1], PGN_CHUNK_SIZE);
    PgnGame* big = loadPgnGame(&file, 1);
    ASSERT_NE(big, nullptr);
    EXPECT_STREQ(big->tags[TAG_EVENT], "big");
    EXPECT_EQ(std::strlen(big->firstMove->comment), commentLength);
    freePgnGame(big);
    PgnGame* last = loadPgnGame(&file, 2601);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->tags[TAG_EVENT], "2599");
    freePgnGame(last);
    closePgnFile(&file);
}

TEST(PgnFileIndex, FilesThatCannotBeRead) {
    PgnFile file{};
    EXPECT_EQ(openPgnFile(&file, "no-such-file.pgn"), -1);
    EXPECT_EQ(file.offsets, nullptr);
    // On Linux a directory can be opened with fopen but not read, so a successful open alone does
    // not make it a usable file.
    EXPECT_EQ(openPgnFile(&file, "."), -1);
    EXPECT_EQ(file.file, nullptr);
    EXPECT_EQ(openPgnFile(&file, nullptr), -1);
    // Opening a FIFO for reading normally waits for a writer. None exists here, so the call has to
    // refuse the file without blocking.
    ASSERT_EQ(mkfifo("fifo.pgn", 0600), 0);
    EXPECT_EQ(openPgnFile(&file, "fifo.pgn"), -1);
    unlink("fifo.pgn");
    // A record that was never opened gives no game and closes safely, twice.
    PgnFile never{};
    EXPECT_EQ(loadPgnGame(&never, 1), nullptr);
    closePgnFile(&never);
    closePgnFile(&never);
}

// Offsets beyond 4 GiB: a sparse file with a game past the 32-bit range.
TEST(PgnFileIndex, OffsetsBeyondFourGigabytes) {
    const std::int64_t gap = (std::int64_t{1} << 32) + 12345;
    std::FILE* file = std::fopen("large.pgn", "wb");
    ASSERT_NE(file, nullptr);
    const std::string first = game("first") + "\n";
    std::fwrite(first.data(), 1, first.size(), file);
    // Seeking past the end and writing there leaves a hole that reads as zero bytes. Those count
    // as ordinary text, so the two line ends written before the last game are what make its "[" a
    // start.
    ASSERT_EQ(fseeko(file, gap, SEEK_SET), 0);
    const std::string last = "\n\n" + game("last");
    std::fwrite(last.data(), 1, last.size(), file);
    std::fclose(file);
    PgnFile pgn{};
    ASSERT_EQ(openPgnFile(&pgn, "large.pgn"), 0);
    ASSERT_EQ(pgn.numberOfGames, 2u);
    // The 2 skips those line ends. Cut to 32 bits, the offset would be 12347.
    EXPECT_EQ(pgn.offsets[1], gap + 2);
    EXPECT_EQ(pgn.offsets[2], gap + static_cast<std::int64_t>(last.size()) + 1);
    PgnGame* loaded = loadPgnGame(&pgn, 2);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->tags[TAG_EVENT], "last");
    EXPECT_EQ(describeLine(loaded->firstMove), "e2e4");
    freePgnGame(loaded);
    closePgnFile(&pgn);
    unlink("large.pgn");
}

TEST(PgnFileIndex, RefusedFenGivesNoGameWithItsNumber) {
    const std::string bytes =
        game("a") + "\n[Event \"b\"]\n[SetUp \"1\"]\n[FEN \"9/8/8/8/8/8/8/8 w - - 0 1\"]\n\n1. e4 *\n\n" + game("c");
    const std::string path = writeTemporaryFile("refused.pgn", bytes);
    // The child's output is captured, so the message for the refused game can be checked along
    // with the results. Status 2 tells a failed open from other endings.
    const ChildRun run = runInChild([&] {
        PgnFile file{};
        if (openPgnFile(&file, path.c_str()) != 0) std::exit(2);
        for (std::uint64_t k = 1; k <= 3; ++k) {
            PgnGame* loaded = loadPgnGame(&file, k);
            std::printf("game %d: %s\n", static_cast<int>(k), loaded != nullptr ? loaded->tags[TAG_EVENT] : "none");
            if (loaded != nullptr) freePgnGame(loaded);
        }
        closePgnFile(&file);
    });
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("game 1: a\n"), std::string::npos) << run.output;
    // The message directly before "game 2: none" shows that loadPgnGame prints it before returning
    // null. Game 3 still loads under its own number.
    EXPECT_NE(
        run.output.find("### Game 2: the FEN \"9/8/8/8/8/8/8/8 w - - 0 1\" cannot be set up. ###\ngame 2: none\n"),
        std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("game 3: c\n"), std::string::npos) << run.output;
}

// ---------------------------------------------------------------------------------------------
// Illegal moves halt the program at once, even with nothing on standard input.

TEST(PgnReaderHalt, IllegalMoveHaltsWithStatus255) {
    const struct {
        const char* tags;
        const char* moves;
        // The message quotes the text from the bad token to the end, including a closing
        // parenthesis or the result sign.
        const char* message;
        // A token that names no move, such as Kz9, is dumped as "a1-b4 (0)". Where squares were
        // found but the move is not legal, they are shown: e7-e8 lacks its promotion piece, and
        // e2-c3 moves a pinned knight.
        const char* dumped;
    } cases[] = {
        {"", "1. e4 e5 2. Ke3 Nc6 *", "### Illegal move: Ke3 Nc6 *\n", "a1-b4 (0)\n"},
        {"", "1. e4 Kz9 *", "### Illegal move: Kz9 *\n", "a1-b4 (0)\n"},
        {"[SetUp \"1\"]\n[FEN \"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1\"]\n", "1. e8Q *", "### Illegal move: e8Q *\n",
         "e7-e8 (0)\n"},
        {"[SetUp \"1\"]\n[FEN \"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1\"]\n", "1. Nc3 Kd8 *",
         "### Illegal move: Nc3 Kd8 *\n", "e2-c3 (0)\n"},
        {"", "1. e4 e5 2. Nf3 (2. Nf3 Nc6 3. Bb5 a6 4. Bxe8) *", "### Illegal move: Bxe8) *\n", "a1-b4 (0)\n"},
    };
    for (const auto& c : cases) {
        const std::string path = writeTemporaryFile("illegal.pgn", gameHeader(c.tags) + c.moves + "\n");
        const ChildRun run = runInChild(
            [&] {
                PgnFile file{};
                if (openPgnFile(&file, path.c_str()) != 0) std::exit(2);
                PgnGame* loaded = loadPgnGame(&file, 1);
                std::printf("loaded %s\n", loaded != nullptr ? "a game" : "none");
            },
            10);
        EXPECT_EQ(run.status, 255) << c.moves << "\n" << run.output;
        // Each search starts where the one before matched, so the order is checked as well. A miss
        // gives npos, and a search from npos misses too, so one missing part fails all later ones.
        const std::size_t message = run.output.find(c.message);
        const std::size_t dumped = run.output.find(c.dumped, message);
        const std::size_t board = run.output.find(" to move\n", dumped);
        const std::size_t halt = run.output.find("\nProgram halted. Hit RETURN to continue.", board);
        EXPECT_NE(message, std::string::npos) << run.output;
        EXPECT_NE(dumped, std::string::npos) << run.output;
        EXPECT_NE(board, std::string::npos) << run.output;
        EXPECT_NE(halt, std::string::npos) << run.output;
        // "loaded" would be printed if loadPgnGame returned, so its absence shows that the program
        // ended inside the call.
        EXPECT_EQ(run.output.find("loaded"), std::string::npos) << run.output;
    }
}

TEST(PgnReaderHalt, BoardBeforeTheMoveIsShown) {
    const std::string path = writeTemporaryFile("board.pgn", gameHeader() + "1. e4 e5 2. Qxf7 *\n");
    const ChildRun run = runInChild([&] {
        PgnFile file{};
        if (openPgnFile(&file, path.c_str()) == 0) loadPgnGame(&file, 1);
    });
    EXPECT_EQ(run.status, 255);
    // The board stands as after 1. e4 e5, with White to move: the bad move has not been played on
    // it.
    EXPECT_NE(run.output.find("### Illegal move: Qxf7 *\n"
                              "a1-b4 (0)\n"
                              "rnbqkbnr\npppp*ppp\n********\n****p***\n****P***\n********\nPPPP*PPP\nRNBQKBNR\n"
                              "White to move\n\nProgram halted. Hit RETURN to continue."),
              std::string::npos)
        << run.output;
}

// ---------------------------------------------------------------------------------------------
// Hostile and huge inputs

TEST(PgnReaderHostile, DeepNestingIsSkippedBeyondTheLimit) {
    constexpr int count = 100000;
    std::string nested = "1. e4 ";
    // Each variation opens inside the one before and replaces its d4, so all of them lie on one
    // chain of alternative links from e4.
    for (int i = 0; i < count; ++i) nested += "( 1. d4 ";
    for (int i = 0; i < count; ++i) nested += ") ";
    nested += "1... e5 *";
    PgnGame* game = parseGameText(gameHeader() + nested);
    int depth = 0;
    for (const PgnMove* node = game->firstMove->alternative; node != nullptr; node = node->alternative) ++depth;
    EXPECT_EQ(depth, PGN_MAX_VARIATION_DEPTH);
    // Parentheses have to be counted while skipping; otherwise the main line could not be picked
    // up again at e5 after the last one closes.
    EXPECT_EQ(moveText(game->firstMove->next), "e7e5");
    freePgnGame(game);

    std::string siblings = "1. e4 ";
    // Siblings hang from each other through alternative, so they use up the same limit as nested
    // ones. The "(" in braces is a comment and must not be counted as an opening, also in skipped
    // variations.
    for (int i = 0; i < count; ++i) siblings += "(1. d4 {(} d5) ";
    siblings += "e5 *";
    PgnGame* wide = parseGameText(gameHeader() + siblings);
    int chain = 0;
    for (const PgnMove* node = wide->firstMove->alternative; node != nullptr; node = node->alternative) {
        ++chain;
        EXPECT_STREQ(node->comment, "(");
        EXPECT_EQ(node->previous, nullptr);
    }
    EXPECT_EQ(chain, PGN_MAX_VARIATION_DEPTH);
    EXPECT_EQ(moveText(wide->firstMove->next), "e7e5");
    freePgnGame(wide);
}

TEST(PgnReaderHostile, DeepVariationsInsideVariationsCountTheirSiblings) {
    // Variation k of a move inside a variation at depth d is nested at depth d + k by the writer.
    std::string text = "1. e4 e5 ";
    // Seventy siblings overfill the chain on e5. The chain on Nf3 below still reaches the full
    // limit, so the count starts anew for each move of the main line.
    for (int i = 0; i < 70; ++i) text += "(1... c5) ";
    text += "2. Nf3 (2. f4 ";
    for (int i = 0; i < 70; ++i) text += "(2. d4) ";
    text += ") *";
    PgnGame* game = parseGameText(gameHeader() + text);
    const PgnMove* e5 = game->firstMove->next;
    int siblings = 0;
    for (const PgnMove* node = e5->alternative; node != nullptr; node = node->alternative) ++siblings;
    EXPECT_EQ(siblings, PGN_MAX_VARIATION_DEPTH);
    const PgnMove* nf3 = e5->next;
    int chain = 0;
    for (const PgnMove* node = nf3->alternative; node != nullptr; node = node->alternative) ++chain;
    // f4 is the first link of this chain, so one place fewer is left for the d4 variations inside
    // it.
    EXPECT_EQ(chain, PGN_MAX_VARIATION_DEPTH);
    freePgnGame(game);
}

TEST(PgnReaderHostile, ManyGlyphsAndCommentsOnOneMoveCostLinearTime) {
    std::string text = "1. e4 ";
    for (int i = 0; i < 300000; ++i) text += "$1 {c} ";
    PgnGame* game = parseGameText(gameHeader() + text + "e5 *");
    ASSERT_NE(game->firstMove->glyph, nullptr);
    // Each "$1" with its space takes 3 bytes and the last has no space, so the length is 899999.
    // Searching for the end of the string at every glyph would make the work grow with the square
    // of their number.
    EXPECT_EQ(std::strlen(game->firstMove->glyph), 300000u * 3 - 1);
    EXPECT_EQ(std::string(game->firstMove->glyph).substr(0, 8), "$1 $1 $1");
    EXPECT_STREQ(game->firstMove->comment, "c");
    EXPECT_EQ(moveText(game->firstMove->next), "e7e5");
    freePgnGame(game);
}

std::string millionPlies() {
    std::string text;
    text.reserve(12'000'000);
    // The four moves bring the knights home, so the cycle can be repeated legally any number of
    // times.
    const char* cycle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    for (int ply = 0; ply < 1'000'000; ++ply) {
        if (ply % 2 == 0) text += std::to_string(ply / 2 + 1) + ". ";
        text += cycle[ply % 4];
        text += ' ';
    }
    return text + "*";
}

TEST(PgnReaderHostile, MillionPlies) {
    PgnGame* game = parseGameText(gameHeader() + millionPlies());
    int plies = 0;
    const PgnMove* last = nullptr;
    for (const PgnMove* node = game->firstMove; node != nullptr; node = node->next) {
        ++plies;
        last = node;
    }
    EXPECT_EQ(plies, 1'000'000);
    ASSERT_NE(last, nullptr);
    // The last ply has index 999999: 999999 / 2 + 1 is 500000, and 999999 % 4 is 3, which is Ng8
    // from f6.
    EXPECT_EQ(last->position.moveNumber, 500'000);
    EXPECT_EQ(moveText(last), "f6g8");
    freePgnGame(game);
}

TEST(PgnReaderHostile, RandomBytesNeverCrash) {
    std::mt19937 random(2024);
    // Bytes that begin no move: the reader walks comments, variations, glyphs and junk to the end.
    const std::string quiet = "{}()$[]\"\\%;*-/!?+#=.0123456789 \r\n\t\x01\x7f\x80\xfe\xffijklmnopqrstuvwxyzPAEGHIJ";
    for (int round = 0; round < 200; ++round) {
        std::string text = gameHeader() + "1. e4 ";
        const int length = static_cast<int>(random() % 2000);
        for (int i = 0; i < length; ++i) text += quiet[random() % quiet.size()];
        PgnGame* game = newPgnGame();
        // The noise holds no letter from a to h and no piece letter, so no token can halt the test
        // process, and e4 stays the first move.
        EXPECT_EQ(parsePgnGame(text.c_str(), game), 0);
        ASSERT_NE(game->firstMove, nullptr);
        EXPECT_EQ(moveText(game->firstMove), "e2e4");
        freePgnGame(game);
    }
    // Wholly random files: every game either loads or halts on its first bad move; nothing else.
    for (int round = 0; round < 20; ++round) {
        std::string bytes;
        for (int i = 0; i < 20000; ++i) bytes += static_cast<char>(random() & 255);
        // Inserted headers give the index some games to find. The open brace hides the random
        // bytes after it until a "}" turns up, so some games get further than their first token.
        for (int i = 0; i < 30; ++i) bytes.insert(random() % bytes.size(), "\n\n[Event \"x\"]\n\n1. e4 {");
        const std::string path = writeTemporaryFile("random.pgn", bytes);
        const ChildRun run = runInChild([&] {
            PgnFile file{};
            if (openPgnFile(&file, path.c_str()) != 0) std::exit(2);
            for (std::uint64_t k = 1; k <= file.numberOfGames; ++k) {
                if (PgnGame* loaded = loadPgnGame(&file, k)) freePgnGame(loaded);
            }
            closePgnFile(&file);
        });
        EXPECT_TRUE(run.status == 0 || run.status == 255) << run.status << "\n" << run.output.substr(0, 2000);
    }
}

#ifndef QUILLMARE_SANITIZED
// Address-space limits do not mix with the sanitizers' shadow memory.
// Limits the address space to what the process uses now plus the given bytes.
void limitAddressSpace(std::size_t extra) {
    // The first number in statm is the size of the address space in pages. The limit holds for the
    // rest of the process, so this belongs in a child. Exit codes 3 and 4 tell its own failures
    // from those of the test.
    std::FILE* status = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (status == nullptr || std::fscanf(status, "%lu", &pages) != 1) std::exit(3);
    std::fclose(status);
    rlimit limit{};
    // Reads the hard limit first, so that only the soft one is changed.
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + extra;
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::exit(4);
}

TEST(PgnReaderHostile, OutOfMemoryReleasesTheGame) {
    const std::string path = writeTemporaryFile("huge.pgn", gameHeader() + millionPlies() + "\n\n" + game("small"));
    const ChildRun run = runInChild([&] {
        PgnFile file{};
        // The index is built before the limit is set, so the memory runs out while a game is
        // loaded and not here.
        if (openPgnFile(&file, path.c_str()) != 0) std::exit(2);
        // Room for the text and some nodes, far from a million of them.
        limitAddressSpace(std::size_t{96} << 20);
        PgnGame* huge = loadPgnGame(&file, 1);
        std::printf("huge: %s\n", huge != nullptr ? "loaded" : "none");
        // Loads under the same limit only if the half-built huge game gave its memory back.
        PgnGame* small = loadPgnGame(&file, 2);
        std::printf("small: %s\n", small != nullptr ? small->tags[TAG_EVENT] : "none");
    });
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("### Out of memory while reading game 1. ###\nhuge: none\nsmall: small\n"),
              std::string::npos)
        << run.output;
}

TEST(PgnReaderHostile, IndexThatCannotGrowOpensNothing) {
    std::string bytes;
    // Every "[" follows a blank line or begins the file, so 9 million bytes hold 3 million games.
    // At eight bytes an offset the index needs 24 million bytes, well over the 12 MiB allowed.
    for (int k = 0; k < 3'000'000; ++k) bytes += "[\n\n";
    const std::string path = writeTemporaryFile("starts.pgn", bytes);
    const ChildRun run = runInChild([&] {
        limitAddressSpace(std::size_t{12} << 20);
        PgnFile file{};
        const int result = openPgnFile(&file, path.c_str());
        std::printf("open %d offsets %s file %s games %d\n", result, file.offsets == nullptr ? "none" : "kept",
                    file.file == nullptr ? "closed" : "open", static_cast<int>(file.numberOfGames));
    });
    EXPECT_EQ(run.status, 0) << run.output;
    // A failed open leaves nothing behind: no offsets, no open file and a count of 0, although
    // many games had been found by then.
    EXPECT_EQ(run.output, "open -1 offsets none file closed games 0\n");
    // Without the limit the same file opens, so the failure above came from memory and not from
    // the contents.
    PgnFile file{};
    ASSERT_EQ(openPgnFile(&file, path.c_str()), 0);
    EXPECT_EQ(file.numberOfGames, 3'000'000u);
    closePgnFile(&file);
}
#endif

}  // namespace
