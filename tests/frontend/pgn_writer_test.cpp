/*
 * Checks the writer against the reader: SAN texts of single moves, the tag section, principal
 * variations, and whole games written and read again. Fixed tables give exact texts for the hard
 * cases, while random games supply thousands of legal moves that must read back as themselves.
 * Whole games go through parse, write, parse and write, with the two trees compared node by node
 * and the two texts character by character. Texts allocated by the writer pass through takeText,
 * and parsed records end in freePgnGame.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/io.h"
#include "board/movegen.h"
#include "frontend/pgn_reader.h"
#include "frontend/pgn_writer.h"
#include "search/search_state.h"
#include "tests/board/reference_moves.h"
#include "tests/frontend/pgn_test_support.h"
#include "tests/support.h"

namespace {

// Takes over a text allocated by the writer: it is copied and freed here, so a test can compare a
// result in one expression without leaking it.
std::string takeText(char* text) {
    std::string copy = text;
    std::free(text);
    return copy;
}

std::string sanOf(BoardState* state, Move move) {
    char san[SAN_BUFFER_SIZE];
    writeSanMove(state, move, san);
    return san;
}

// ---------------------------------------------------------------------------------------------
// SAN

struct SanCase {
    const char* fen;
    // The third argument of getPackedMove is the promotion piece, given as a white piece for
    // either side: Black's d1=B is packed with WHITE_BISHOP.
    Move move;
    // A move that is not legal gets a bracketed text with both squares instead of SAN. The table
    // expects this of a pinned knight, of NO_MOVE and of a pawn that reaches e8 without a
    // promotion piece.
    const char* san;
};

// The knights on e4 and f3 both reach g5, so the file letter is needed: Nfg5 and Neg5+. Black's
// knight on a3 covers b1, which does not forbid O-O-O, since the king only crosses d1 and lands on
// c1.
const char* const knightsFen = "r2qkb1r/ppp2ppp/3p4/5b2/3PN3/n4N2/PPP1QPPP/R3K2R w KQkq - 0 1";
// Three queens can take on c3. The one on b4 shares its file with b2 and its rank with d4, so it
// needs the full square; b2 is told apart by its rank and d4 by its file. The knight on e7 is
// pinned by the rook on e2 and does not count as a rival, hence plain Nf5, while Ndc8 still has to
// exclude the knight on a7.
const char* const queensFen = "r3k2r/n3nppp/3n2P1/8/1q1q4/2B5/1q1pRPPP/5RK1 b kq - 0 1";

// The texts follow the rules of SAN: Nf6 and Neg5 also uncover the queen's check along the e-file,
// and Nf6 with the double check leaves no reply.
const SanCase sanCases[] = {
    {knightsFen, getPackedMove(D4, D5, 0), "d5"},
    {knightsFen, getPackedMove(E1, G1, 0), "O-O"},
    {knightsFen, getPackedMove(E1, C1, 0), "O-O-O"},
    {knightsFen, getPackedMove(E4, D6, 0), "Nxd6+"},
    {knightsFen, getPackedMove(E4, F6, 0), "Nf6#"},
    {knightsFen, getPackedMove(F3, G5, 0), "Nfg5"},
    {knightsFen, getPackedMove(E4, G5, 0), "Neg5+"},
    {knightsFen, getPackedMove(B2, A3, 0), "bxa3"},
    {queensFen, getPackedMove(E7, F5, 0), "(illegal move: e7-f5)"},
    {queensFen, getPackedMove(D2, D1, WHITE_BISHOP), "d1=B"},
    {queensFen, getPackedMove(B4, C3, 0), "Qb4xc3"},
    {queensFen, getPackedMove(B2, C3, 0), "Q2xc3"},
    {queensFen, getPackedMove(D4, C3, 0), "Qdxc3"},
    {queensFen, getPackedMove(D6, F5, 0), "Nf5"},
    {queensFen, getPackedMove(D6, C8, 0), "Ndc8"},
    {queensFen, NO_MOVE, "(illegal move: a1-b4)"},
    {"3k4/8/8/8/8/8/8/R3K2R w KQ - 0 1", getPackedMove(E1, C1, 0), "O-O-O+"},
    {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", getPackedMove(E1, C1, 0), "O-O-O"},
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", getPackedMove(A1, A8, 0), "Ra8#"},
    {"7k/8/8/8/8/8/6PP/R5K1 w - - 0 1", getPackedMove(A1, A8, 0), "Ra8+"},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", getPackedMove(E5, D6, 0), "exd6"},
    {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", getPackedMove(E7, D8, WHITE_KNIGHT), "exd8=N"},
    {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", getPackedMove(E7, E8, WHITE_QUEEN), "e8=Q+"},
    {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", getPackedMove(E7, E8, 0), "(illegal move: e7-e8)"},
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", getPackedMove(E1, E2, 0), "Ke2"},
};

class SanWriting : public testing::TestWithParam<SanCase> {};

TEST_P(SanWriting, MoveGivesItsText) {
    const SanCase& c = GetParam();
    BoardState* state = makeTestState(c.fen);
    const std::uint64_t key = state->position.hashValue;
    EXPECT_EQ(sanOf(state, c.move), c.san);
    // Writing a text must leave the position and the ply as they were, since callers go on using
    // the same state.
    EXPECT_EQ(state->position.hashValue, key);
    EXPECT_EQ(state->ply, 0);
}

INSTANTIATE_TEST_SUITE_P(PgnWriter, SanWriting, testing::ValuesIn(sanCases));

std::string uciText(Move move) {
    char from[3], to[3];
    getSquareName(getFromSquare(move), from);
    getSquareName(getToSquare(move), to);
    std::string text = std::string(from) + to;
    // The promotion letter is turned to lower case, so a pawn going from e7 to e8 as a queen gives
    // "e7e8q".
    if (getPromotionPiece(move) != 0) text += static_cast<char>(pieceLetter[getPromotionPiece(move)] - 'A' + 'a');
    return text;
}

// Positions with every kind of SAN: the perft positions, crowded promotions and disambiguations,
// pins, en passant and castling for both colours, and random games from each.
std::vector<std::string> sanPositions() {
    // Each start gives its own FEN and up to 21 more: three games, each sampled at plies 7, 15,
    // 23, 31, 39, 47 and 55. The 18 starts therefore give at most 396 positions, and SanRoundTrip
    // asks for at least 300 of them.
    const char* starts[] = {
        startPositionFen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        knightsFen,
        queensFen,
        "Q1Q5/7k/Q7/8/2N1N3/8/N3N3/4K3 w - - 0 1",
        "4k3/q1q5/8/q7/8/1n3n2/8/1n1K1n2 b - - 0 1",
        "R6R/8/8/2k5/8/8/8/R3K2R w KQ - 0 1",
        "4k3/8/8/2pPp3/8/8/8/4K3 w - c6 0 2",
        "4k3/8/8/8/3PpP2/8/8/4K3 b - d3 0 2",
        "4k3/4r3/8/8/1b6/8/3NN3/4K3 w - - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
        "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    };
    std::vector<std::string> fens;
    // The fixed seed and the plain remainder below draw the same numbers with every standard
    // library, because the sequence of mt19937 is specified while that of a distribution is not.
    std::mt19937 random(1406);
    for (const char* fen : starts) {
        fens.push_back(fen);
        for (int game = 0; game < 3; ++game) {
            BoardState* state = makeTestState(fen);
            for (int ply = 0; ply < 60; ++ply) {
                MoveList legal;
                getLegalMoves(state, &legal);
                // Mate or stalemate ends the game early; without this the remainder by zero below
                // would be undefined.
                if (legal.numberOfMoves == 0) break;
                // The source is the state's own position, so setStartPosition has to work when its
                // argument lies inside the state it fills.
                setStartPosition(state, &state->position);
                makeMove(state, legal.moves[random() % legal.numberOfMoves]);
                setStartPosition(state, &state->position);
                if (ply % 8 == 7) {
                    char text[FEN_BUFFER_SIZE];
                    getFen(&state->position, text);
                    fens.push_back(text);
                }
            }
        }
    }
    return fens;
}

// Every legal move of every position reads back as itself. With QUILLMARE_SAN_TABLE set, the
// positions, moves and texts are written there for the chess.js comparison.
TEST(PgnWriter, SanRoundTrip) {
    const std::vector<std::string> fens = sanPositions();
    ASSERT_GE(fens.size(), 300u);
    std::FILE* table = nullptr;
    // The table stays null when the variable is unset or the file cannot be opened, and the checks
    // then run without writing anything.
    if (const char* path = std::getenv("QUILLMARE_SAN_TABLE")) table = std::fopen(path, "w");
    int moves = 0, checks = 0, mates = 0, disambiguated = 0;
    for (const std::string& fen : fens) {
        BoardState* state = makeTestState(fen.c_str());
        MoveList legal;
        getLegalMoves(state, &legal);
        const std::uint64_t key = state->position.hashValue;
        for (int i = 0; i < legal.numberOfMoves; ++i) {
            const Move move = legal.moves[i];
            const std::string san = sanOf(state, move);
            EXPECT_EQ(state->position.hashValue, key);
            // The reader gets only the text and the position, so a missing or wrong disambiguation
            // shows up here as a different move.
            EXPECT_TRUE(isSameMove(interpretSanMove(san.c_str(), &state->position), move)) << fen << " " << san;
            ++moves;
            checks += san.back() == '+';
            mates += san.back() == '#';
            std::string plain;
            for (char c : san) {
                if (c != 'x' && c != '+' && c != '#') plain += c;
            }
            // With the marks for capture, check and mate removed, a piece move has three
            // characters, as Nxd7+ becomes Nd7. A fourth one means a disambiguation, as in Nbd7.
            // Castling, pawn moves and king moves are kept out by the first letter.
            disambiguated += std::strchr("QRBN", san[0]) != nullptr && plain.size() > 3;
            if (table != nullptr) std::fprintf(table, "%s\t%s\t%s\n", fen.c_str(), uciText(move).c_str(), san.c_str());
        }
    }
    if (table != nullptr) std::fclose(table);
    // Lower bounds keep the test from passing on a set of positions that has lost its checks,
    // mates or ambiguous moves.
    EXPECT_GT(moves, 5000);
    EXPECT_GT(checks, 100);
    EXPECT_GT(mates, 0);
    EXPECT_GT(disambiguated, 50);
}

// ---------------------------------------------------------------------------------------------
// Tags, lines and principal variations

TEST(PgnWriter, TagSectionWritesValuesAsText) {
    PgnGame* game = newPgnGame();
    // The percent signs come through unchanged only if the value is never used as a printf format.
    std::strcpy(game->tags[TAG_EVENT], "100% %s %n");
    std::strcpy(game->tags[TAG_WHITE_ELO], "2700");
    EXPECT_EQ(takeText(writeTagSection(game)), "[Event \"100% %s %n\"]\n[WhiteElo \"2700\"]\n");
    char line[PGN_TAG_LINE_SIZE];
    // An empty value gives an empty line text, which is why the section above holds just the two
    // tags that were filled.
    EXPECT_STREQ(formatPgnTag("Site", "", line), "");
    std::memset(game->tags[TAG_SITE], 'x', PGN_TAG_SIZE - 1);
    game->tags[TAG_SITE][PGN_TAG_SIZE - 1] = '\0';
    // The longest value has 255 characters. Around it stand 14 characters for the bracket, the
    // name Termination, a space and a quote, then 3 for the closing quote, bracket and newline.
    EXPECT_EQ(std::strlen(formatPgnTag("Termination", game->tags[TAG_SITE], line)), 255u + 17);
    freePgnGame(game);
}

// A search record at the position, as the search leaves one for the writer.
SearchState* searchStateAt(const char* fen) {
    // Two static records take turns, so a returned pointer keeps its contents through the next
    // call and is overwritten by the call after that. The test below relies on this at most for
    // two records at once.
    static SearchState states[2];
    static int next = 0;
    SearchState* state = &states[next++ % 2];
    std::memset(static_cast<void*>(state), 0, sizeof *state);
    EXPECT_EQ(setStartPositionFromFen(state, fen), 0) << fen;
    return state;
}

TEST(PgnWriter, PrincipalVariationTextTakesEightMoves) {
    SearchState* state = searchStateAt(startPositionFen);
    const Move line[] = {getPackedMove(E2, E4, 0), getPackedMove(E7, E5, 0), getPackedMove(G1, F3, 0),
                         getPackedMove(B8, C6, 0), getPackedMove(F1, B5, 0), getPackedMove(A7, A6, 0),
                         getPackedMove(B5, A4, 0), getPackedMove(G8, F6, 0), getPackedMove(E1, G1, 0),
                         getPackedMove(F8, E7, 0), getPackedMove(F1, E1, 0), getPackedMove(B7, B5, 0)};
    state->pv.length = 12;
    // The search record holds its moves in 16 bits, so the packed moves are narrowed on the way
    // in.
    for (int i = 0; i < 12; ++i) state->pv.moves[i] = static_cast<std::uint16_t>(line[i]);
    // Twelve plies are stored, but the text ends after the eighth, Nf6.
    EXPECT_EQ(takeText(writePvText(state)), "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6");
    // A knight cannot go from b8 to b6, so the text must end before this move even though nine
    // later entries remain in the line.
    state->pv.moves[3] = static_cast<std::uint16_t>(getPackedMove(B8, B6, 0));
    EXPECT_EQ(takeText(writePvText(state)), "1. e4 e5 2. Nf3");
    PgnGame* game = newPgnGame();
    initializeGameFromSearchState(state, game, 0);
    EXPECT_EQ(game->firstMove, nullptr);
    EXPECT_STREQ(game->tags[TAG_SETUP], "1");
    EXPECT_STREQ(game->tags[TAG_FEN], startPositionFen);
    freePgnGame(game);
    SearchState* black = searchStateAt("4k3/8/8/8/8/8/4P3/4K3 b - - 0 41");
    black->pv.length = 3;
    black->pv.moves[0] = static_cast<std::uint16_t>(getPackedMove(E8, D7, 0));
    black->pv.moves[1] = static_cast<std::uint16_t>(getPackedMove(E2, E4, 0));
    black->pv.moves[2] = static_cast<std::uint16_t>(getPackedMove(D7, D6, 0));
    // A line that starts with Black opens with the number and three dots, and the number goes up
    // at White's next move.
    EXPECT_EQ(takeText(writePvText(black)), "41... Kd7 42. e4 Kd6");
}

// ---------------------------------------------------------------------------------------------
// PGN round trip

// Two trees are the same: moves, positions, comments, glyphs, variations and their previous links.
void expectSameTree(const PgnMove* a, const PgnMove* b, const PgnMove* previousA, const PgnMove* previousB) {
    // The loop walks the main chain and recursion follows the alternatives, so the stack grows
    // with the length of an alternative chain and not with the number of moves.
    for (; a != nullptr || b != nullptr; a = a->next, b = b->next) {
        // Chains of different length stop here, before a null node is read. ASSERT leaves only
        // this call, so a caller further up the recursion goes on with its own chain.
        ASSERT_TRUE(a != nullptr && b != nullptr);
        EXPECT_EQ(getNodeMove(a), getNodeMove(b));
        EXPECT_EQ(a->position.hashValue, b->position.hashValue);
        EXPECT_EQ(a->position.moveNumber, b->position.moveNumber);
        // A missing text is compared as "-", because a std::string must not be built from a null
        // pointer.
        EXPECT_EQ(std::string(a->comment != nullptr ? a->comment : "-"), b->comment != nullptr ? b->comment : "-");
        EXPECT_EQ(std::string(a->glyph != nullptr ? a->glyph : "-"), b->glyph != nullptr ? b->glyph : "-");
        EXPECT_EQ(a->previous == nullptr, b->previous == nullptr);
        if (a->previous != nullptr && b->previous != nullptr) {
            EXPECT_EQ(getNodeMove(a->previous), getNodeMove(b->previous));
            EXPECT_EQ(a->previous->position.hashValue, b->previous->position.hashValue);
        }
        // The link has to point at the very node walked before, not merely at one with an equal
        // move and position.
        EXPECT_EQ(a->previous, previousA);
        EXPECT_EQ(b->previous, previousB);
        ASSERT_EQ(a->alternative == nullptr, b->alternative == nullptr);
        // An alternative replaces the move a itself, so it follows the same previous node as a; at
        // the first move that is null.
        if (a->alternative != nullptr) expectSameTree(a->alternative, b->alternative, a->previous, b->previous);
        previousA = a;
        previousB = b;
    }
}

// The order matters: PgnRoundTrip picks entries 0 and 1 by index for its exact texts. Between them
// the games cover nested variations, glyph rows, a start with Black to move, line ends of two
// characters even inside a comment, and promotions.
const char* const roundTripGames[] = {
    "[Event \"Round trip\"]\n[Site \"100% sure\"]\n[Date \"2026.12.30\"]\n[Round \"1\"]\n[White \"Quill\"]\n"
    "[Black \"Mare\"]\n[Result \"1-0\"]\n\n"
    "1. e4 e5 2. Nf3 {main line} (2. f4 exf4 3. Nf3 (3. Bc4 Qh4+ 4. Kf1) 3... g5) (2. Nc3) 2... Nc6 $1 $14\n"
    "3. Bb5 $2 {Spanish} a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O 9. h3 Nb8 10. d4 Nbd7 1-0",
    "[Event \"Black to move\"]\n[Result \"*\"]\n[SetUp \"1\"]\n"
    "[FEN \"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 3 3\"]\n\n"
    "3... Nf6 4. d3 (4. Nc3 Bb4 (4... Bc5) 5. Nd5) 4... Bc5 {develops} 5. c3 $5 $6 $7 d6 *",
    "[Event \"Line ends\"]\r\n[White \"A\"]\r\n[Result \"0-1\"]\r\n\r\n"
    "1. f3 e5 {a\r\ncomment} 2. g4 (2. Kf2 d5) (2. e4 Nc6) 2... Qh4# 0-1\r\n",
    "[Event \"Promotions\"]\n[Result \"*\"]\n[SetUp \"1\"]\n[FEN \"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1\"]\n\n"
    "1... gxf1=Q+ (1... g1=N+ 2. Ke3) 2. Kxf1 Kc6 3. bxa8=Q+ Kxc7 4. Qxc8+ Kxc8 5. a8=R+ *",
};

// The first game's text as the writer lays it out: move numbers, "..." after variations, the
// "%" of a tag as it stands, and lines of at most 79 characters.
const char* const expectedFirstGame =
    "[Event \"Round trip\"]\n[Site \"100% sure\"]\n[Date \"2026.12.30\"]\n[Round \"1\"]\n[White \"Quill\"]\n"
    "[Black \"Mare\"]\n[Result \"1-0\"]\n\n"
    "1. e4 e5 2. Nf3 {main line} (2. f4 (2. Nc3) 2... exf4 3. Nf3 (3. Bc4 Qh4+ 4.\n"
    "Kf1) 3... g5) 2... Nc6 $1 $14 3. Bb5 $2 {Spanish} a6 4. Ba4 Nf6 5. O-O Be7 6.\n"
    "Re1 b5 7. Bb3 d6 8. c3 O-O 9. h3 Nb8 10. d4 Nbd7 1-0";

TEST(PgnWriter, PgnRoundTrip) {
    std::string written;
    for (const char* text : roundTripGames) {
        PgnGame* first = parseGameText(text);
        ASSERT_NE(first->firstMove, nullptr) << text;
        const std::string once = takeText(writePgnGame(first));
        PgnGame* second = parseGameText(once);
        expectSameTree(first->firstMove, second->firstMove, nullptr, nullptr);
        for (int tag = 0; tag < PGN_TAG_COUNT; ++tag) EXPECT_STREQ(first->tags[tag], second->tags[tag]);
        const std::string twice = takeText(writePgnGame(second));
        // Written text must be a fixed point: reading it and writing it again changes nothing,
        // although the first writing may order a game's variations differently from the source.
        EXPECT_EQ(once, twice);
        std::istringstream lines(once);
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
        written += once + "\n\n";
        freePgnGame(first);
        freePgnGame(second);
    }
    PgnGame* game = parseGameText(roundTripGames[0]);
    // Both replies to 2. Nf3 hang on one alternative chain, and a node's alternative is printed
    // right after the node. So (2. f4 ...) (2. Nc3) comes out as (2. f4 (2. Nc3) 2... exf4 ...). A
    // line may also break between a move number and its move, as at "4." and "Kf1".
    EXPECT_EQ(takeText(writePgnGame(game)), expectedFirstGame);
    freePgnGame(game);
    PgnGame* black = parseGameText(roundTripGames[1]);
    // The first line ends at $6 with 77 characters; a space and $7 would make 80, one more than
    // the limit.
    EXPECT_EQ(takeText(writeMoveText(black->firstMove, "*")),
              "3... Nf6 4. d3 (4. Nc3 Bb4 (4... Bc5) 5. Nd5) 4... Bc5 {develops} 5. c3 $5 $6\n$7 d6 *");
    freePgnGame(black);

    // A peer reads the written games without a complaint.
    const char* peer = "/usr/games/pgn-extract";
    // The skip leaves the test at this point, so the checks above have run even where the program
    // is not installed.
    if (access(peer, X_OK) != 0) GTEST_SKIP() << "pgn-extract is not installed";
    writeTemporaryFile("written.pgn", written);
    // Error output is joined to the pipe, since the complaints are compared with an empty text
    // below. The relative names work because the shell starts in the directory where the file was
    // just written.
    std::FILE* pipe = popen((std::string(peer) + " -s written.pgn -o checked.pgn 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string complaints;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) complaints += buffer;
    EXPECT_EQ(pclose(pipe), 0) << complaints;
    EXPECT_EQ(complaints, "");
    std::FILE* checked = std::fopen("checked.pgn", "r");
    ASSERT_NE(checked, nullptr);
    int games = 0;
    while (std::fgets(buffer, sizeof buffer, checked) != nullptr) games += std::strncmp(buffer, "[Event ", 7) == 0;
    std::fclose(checked);
    EXPECT_EQ(games, 4);
}

TEST(PgnWriter, HugeTreesAreWrittenAndReadBack) {
    std::string nested = "[Event \"Deep\"]\n\n1. e4 ";
    // Each level opens another variation on the first move inside the one before it, with a
    // comment and a glyph to carry along, and the parentheses are closed together afterwards.
    for (int i = 0; i < 100000; ++i) nested += "(1. d4 {c} $1 ";
    for (int i = 0; i < 100000; ++i) nested += ") ";
    nested += "1... e5 *";
    PgnGame* deep = parseGameText(nested);
    const std::string once = takeText(writePgnGame(deep));
    PgnGame* again = parseGameText(once);
    expectSameTree(deep->firstMove, again->firstMove, nullptr, nullptr);
    EXPECT_EQ(takeText(writePgnGame(again)), once);
    freePgnGame(deep);
    freePgnGame(again);

    std::string longGame = "[Event \"Long\"]\n\n";
    // Four knight moves lead back to the start position, so the game can go on for any number of
    // plies and stay legal.
    const char* cycle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    for (int ply = 0; ply < 1'000'000; ++ply) {
        if (ply % 2 == 0) longGame += std::to_string(ply / 2 + 1) + ". ";
        longGame += std::string(cycle[ply % 4]) + " ";
    }
    PgnGame* game = parseGameText(longGame + "*");
    const std::string text = takeText(writeMoveText(game->firstMove, "*"));
    EXPECT_EQ(text.substr(0, 20), "1. Nf3 Nf6 2. Ng1 Ng");
    // Ply 999998 is White's move number 999998 / 2 + 1 = 500000, and its remainder by 4 is 2,
    // which selects Ng1.
    EXPECT_EQ(text.substr(text.size() - 17), "500000. Ng1 Ng8 *");
    // Only lines that end in a newline are measured; the rest after the last one is left out.
    std::size_t longest = 0, start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        longest = std::max(longest, end - start);
    }
    EXPECT_LE(longest, 79u);
    // The longest word is a number such as "500000." with 7 characters. A line is full when a
    // space and such a word no longer fit into 79, so it has at least 72 characters; shorter lines
    // throughout would mean breaks that come too early.
    EXPECT_GT(longest, 70u);
    freePgnGame(game);
}

}  // namespace
