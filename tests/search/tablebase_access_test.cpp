/*
 * Checks the low-level layer of function pointers in tablebaseAccess against the Gaviota tables
 * installed on the machine, then a scripted fake of the same layer. SmallPosition turns a few men
 * into the counts and square lists the layer expects, and probeLikeTheGlue takes them through
 * lookup, availability, index and probe in that order. The layer is global state: the fixture
 * initialises it afresh and hands it the shared cacheBuffer before a test runs, so a test may
 * leave it on another directory or with its files closed. Tests with special files write them to
 * temporary directories.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "board/io.h"
#include "search/tablebase_access.h"
#include "tests/search/tablebase_access_fake.h"

namespace {

// Where Debian's gaviotatb package puts its tables, one folder per compression scheme.
const std::string tableRoot = "/usr/share/gaviotatb/";
const std::string defaultTables = tableRoot + "gtb4";

bool fileExists(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// A file that cannot be opened gives an empty string, so a search for a log message then fails its
// check instead of stopping the run.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// Replaces what the file held. The stream closes on return, so the bytes are on disk before the
// next call into the layer looks at them.
void writeFile(const std::string& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary);
    file << content;
}

// mkdtemp overwrites the six X in place, hence the writable array. The name is relative, so the
// directory appears in the working directory; an empty string reports failure.
std::string makeDirectory() {
    char name[] = "tablebases-XXXXXX";
    const char* directory = mkdtemp(name);
    return directory == nullptr ? std::string() : std::string(directory);
}

struct Man {
    Piece piece;
    Square square;
};

// Kind order of the counts and lists: pawns, knights, bishops, rooks, queens.
int getListKind(Piece piece) {
    // Both colours of a piece give the same kind. The king falls to -1, which the SmallPosition
    // constructor takes as the sign to use the king slot.
    switch (pieceType(piece)) {
        case PAWN: return 0;
        case KNIGHT: return 1;
        case BISHOP: return 2;
        case ROOK: return 3;
        case QUEEN: return 4;
        default: return -1;
    }
}

// A position of at most five men, with the counts and lists the glue builds from it.
struct SmallPosition {
    // White's five kinds come first, then black's: a white rook counts at index 3, a black one at
    // 8. They start at zero because the constructor uses the running count to choose the next free
    // slot.
    int counts[TB_PIECE_COUNTS] = {};
    // One list per colour with three slots a kind: pawns 0 to 2, knights 3 to 5, bishops 6 to 8,
    // rooks 9 to 11, queens 12 to 14, and the king in TB_KING_SLOT.
    int lists[2][TB_LIST_SLOTS];
    Color activeColor = WHITE;

    // The men may be given in any order. Give at most three of a kind and colour: a fourth would
    // land in the first slot of the next kind.
    SmallPosition(std::initializer_list<Man> men, Color toMove) : activeColor(toMove) {
        // Slots that no man fills hold rubbish: the layer must not read them.
        std::fill(&lists[0][0], &lists[0][0] + 2 * TB_LIST_SLOTS, 0x5a5a);
        std::vector<Man> sorted(men);
        // Highest square first, so men of one kind fill their slots in falling order: pawns on A2,
        // B2 and H2 become H2, B2, A2.
        std::sort(sorted.begin(), sorted.end(), [](const Man& a, const Man& b) { return a.square > b.square; });
        for (const Man& man : sorted) {
            const Color color = pieceColor(man.piece);
            const int kind = getListKind(man.piece);
            if (kind < 0) {
                lists[color][TB_KING_SLOT] = man.square;
            } else {
                // For a first white rook, kind 3 and count 0 give slot 9, and the count rises to
                // 1; a second would take slot 10. A black rook uses counts[8] but the same slot 9
                // of the other list.
                lists[color][kind * 3 + counts[color * 5 + kind]++] = man.square;
            }
        }
    }
};

// The glue's road through the seven operations, from the side to move's view.
int probeLikeTheGlue(const SmallPosition& position, int enPassantSquare = TB_NO_EN_PASSANT) {
    // The sign carries the colours: a positive id fits the position as it stands, a negative one
    // names the same table with the colours exchanged, and 0 means there is no table.
    int id = tablebaseAccess.tbFindTable(position.counts);
    if (id == 0) return TB_NO_VALUE;
    Color side = position.activeColor;
    const int* first = position.lists[WHITE];
    const int* second = position.lists[BLACK];
    int inverted = 0;
    // With black king G3, black rook A8, white king H1 and black to move, the id is negative: the
    // side becomes white, black's list goes first and inverted is 1. The squares stay as they are;
    // the flag tells the index function about the exchange.
    if (id < 0) {
        id = -id;
        side = getOpponent(side);
        std::swap(first, second);
        inverted = 1;
    }
    // This test has to come before the index function is fetched and called, since an id without a
    // table yields a null pointer there.
    if (tablebaseAccess.tbTableAvailable(id, side) == 0) return TB_NO_VALUE;
    const TablebaseIndexFunction indexFunction = tablebaseAccess.tbIndexFunction(id, side);
    // No sign change is needed after an exchange: side was turned round together with the lists,
    // so the value still belongs to the real side to move.
    return tablebaseAccess.tbProbe(id, side, indexFunction(first, second, enPassantSquare, inverted));
}

// Four megabytes at namespace scope, so the memory handed over in SetUp outlives the single test.
std::vector<char> cacheBuffer(4 << 20);

class TablebaseAccessTest : public testing::Test {
   protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body does not run, so a machine without the
        // library or the tables reports skips, not failures.
        if (!tablebaseLibraryBuiltIn) GTEST_SKIP() << "built without libgaviotatb";
        if (!fileExists(defaultTables + "/krk.gtb.cp4")) GTEST_SKIP() << "no tables in " << defaultTables;
        // Exactly five tables: pawn, knight, bishop, rook and queen, each with its king against a
        // bare king. Later tests rely on this number.
        ASSERT_EQ(tablebaseAccess.tbInitialize(defaultTables.c_str()), 5);
        ASSERT_NE(tablebaseAccess.tbSetCache(cacheBuffer.data(), cacheBuffer.size()), 0);
    }
};

TEST_F(TablebaseAccessTest, KnownPositions) {
    // Values count moves, not plies, from the side to move's view. In the first row Ra8 mates, so
    // the value is mate in 1; the third row is the position after it, mated in 0. A position whose
    // side not to move is in check has no value at all, which differs from the 0 of a draw.
    const struct {
        const char* name;
        SmallPosition position;
        int value;
    } cases[] = {
        {"rook side mates in 1", {{{WHITE_KING, G6}, {WHITE_ROOK, A1}, {BLACK_KING, H8}}, WHITE}, getTbMatingValue(1)},
        {"lone king mated in 1", {{{WHITE_KING, G6}, {WHITE_ROOK, A7}, {BLACK_KING, H8}}, BLACK}, getTbMatedValue(1)},
        {"lone king mated", {{{WHITE_KING, G6}, {WHITE_ROOK, A8}, {BLACK_KING, H8}}, BLACK}, getTbMatedValue(0)},
        {"side not to move in check", {{{WHITE_KING, G6}, {WHITE_ROOK, A8}, {BLACK_KING, H8}}, WHITE}, TB_NO_VALUE},
        {"black rook mates in 1", {{{BLACK_KING, G3}, {BLACK_ROOK, A8}, {WHITE_KING, H1}}, BLACK}, getTbMatingValue(1)},
        {"white king mated in 1", {{{BLACK_KING, G3}, {BLACK_ROOK, A2}, {WHITE_KING, H1}}, WHITE}, getTbMatedValue(1)},
        {"knight cannot mate", {{{WHITE_KING, A1}, {WHITE_KNIGHT, H1}, {BLACK_KING, H8}}, WHITE}, 0},
        {"black knight cannot mate", {{{WHITE_KING, A1}, {BLACK_KNIGHT, H1}, {BLACK_KING, H8}}, BLACK}, 0},
        {"no table for two pieces",
         {{{WHITE_KING, A1}, {WHITE_BISHOP, A8}, {WHITE_KNIGHT, H1}, {BLACK_KING, H8}}, WHITE},
         TB_NO_VALUE},
        {"no table for queen against rook",
         {{{WHITE_KING, A1}, {WHITE_QUEEN, D4}, {BLACK_ROOK, E5}, {BLACK_KING, H8}}, WHITE},
         TB_NO_VALUE},
    };
    for (const auto& c : cases) EXPECT_EQ(probeLikeTheGlue(c.position), c.value) << c.name;
}

TEST_F(TablebaseAccessTest, TableIds) {
    const int krk[TB_PIECE_COUNTS] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    const int kkr[TB_PIECE_COUNTS] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    const int kbnk[TB_PIECE_COUNTS] = {0, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    const int kk[TB_PIECE_COUNTS] = {};
    const int id = tablebaseAccess.tbFindTable(krk);
    ASSERT_GT(id, 0);
    // The mirrored material shares the table, so it comes back as the same number with the sign
    // turned.
    EXPECT_EQ(tablebaseAccess.tbFindTable(kkr), -id);
    EXPECT_EQ(tablebaseAccess.tbFindTable(kbnk), 0);
    EXPECT_EQ(tablebaseAccess.tbFindTable(kk), 0);
    EXPECT_NE(tablebaseAccess.tbTableAvailable(id, WHITE), 0);
    EXPECT_NE(tablebaseAccess.tbTableAvailable(id, BLACK), 0);
    // Ids 0 and 6 lie just outside the five tables. The three operations must answer them with 0,
    // a null pointer or TB_NO_VALUE rather than read beyond their data.
    EXPECT_EQ(tablebaseAccess.tbTableAvailable(0, WHITE), 0);
    EXPECT_EQ(tablebaseAccess.tbTableAvailable(6, WHITE), 0);
    EXPECT_EQ(tablebaseAccess.tbIndexFunction(6, WHITE), nullptr);
    EXPECT_EQ(tablebaseAccess.tbProbe(6, WHITE, 0), TB_NO_VALUE);
}

// Over every placement of every table: the colour-exchanged position gives the same value
// through the negative id, and the longest mates are the known ones.
TEST_F(TablebaseAccessTest, ColourExchangeAndLongestMates) {
    // A longest mate of 0 means that no placement may give white a winning value, as a lone knight
    // or bishop cannot mate.
    const struct {
        Piece piece;
        int longestMate;  // moves, white to move
    } tables[] = {{WHITE_PAWN, 28}, {WHITE_KNIGHT, 0}, {WHITE_BISHOP, 0}, {WHITE_ROOK, 16}, {WHITE_QUEEN, 10}};
    for (const auto& table : tables) {
        int longest = 0, values = 0;
        for (Square whiteKing = 0; whiteKing < 64; ++whiteKing) {
            for (Square blackKing = 0; blackKing < 64; ++blackKing) {
                if (distance[whiteKing][blackKing] < 2) continue;
                for (Square square = 0; square < 64; ++square) {
                    if (square == whiteKing || square == blackKing) continue;
                    // Pawns cannot stand on the first or last rank, so those squares are no
                    // positions of the table.
                    if (pieceType(table.piece) == PAWN && (getRank(square) == 0 || getRank(square) == 7)) continue;
                    for (Color side : {WHITE, BLACK}) {
                        const SmallPosition position(
                            {{WHITE_KING, whiteKing}, {table.piece, square}, {BLACK_KING, blackKing}}, side);
                        // XOR with 56 flips the rank and keeps the file: A1 becomes A8, E2 becomes
                        // E7. The men change colour too, so the white king's mirrored square goes
                        // to the black king, and the other side is to move.
                        const SmallPosition exchanged({{BLACK_KING, whiteKing ^ 56},
                                                       {table.piece | BLACK, square ^ 56},
                                                       {WHITE_KING, blackKing ^ 56}},
                                                      getOpponent(side));
                        const int value = probeLikeTheGlue(position);
                        ASSERT_EQ(probeLikeTheGlue(exchanged), value)
                            << pieceLetter[table.piece] << " " << whiteKing << " " << square << " " << blackKing;
                        // Positions without a value leave only after the comparison above, so both
                        // colourings have to agree on them as well.
                        if (value == TB_NO_VALUE) continue;
                        ++values;
                        // Each move further from the mate lowers a winning value by one, so the
                        // difference from getTbMatingValue(0) is the number of moves. Draws and
                        // losses stay out.
                        if (side == WHITE && value > 0) longest = std::max(longest, getTbMatingValue(0) - value);
                    }
                }
            }
        }
        EXPECT_EQ(longest, table.longestMate) << pieceLetter[table.piece];
        // Guards against an empty success: if nearly every probe found nothing, the equalities
        // above would still hold.
        EXPECT_GT(values, 150000) << pieceLetter[table.piece];
    }
}

TEST_F(TablebaseAccessTest, IndexReadsOnlyTheMenOfItsTable) {
    const int kpk[TB_PIECE_COUNTS] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const int id = tablebaseAccess.tbFindTable(kpk);
    ASSERT_GT(id, 0);
    const TablebaseIndexFunction indexFunction = tablebaseAccess.tbIndexFunction(id, WHITE);
    int first[TB_LIST_SLOTS] = {}, second[TB_LIST_SLOTS] = {};
    first[0] = E4, first[TB_KING_SLOT] = E1, second[TB_KING_SLOT] = E8;
    const TablebaseIndex index = indexFunction(first, second, TB_NO_EN_PASSANT, 0);
    // These slots belong to no man of the table, yet they now hold real square numbers, 62
    // downwards, so an index function that read them would be likely to give another index.
    // Black's pawn slot gets the same treatment below.
    for (int slot = 1; slot < TB_KING_SLOT; ++slot) first[slot] = second[slot] = 63 - slot;
    second[0] = D4;
    EXPECT_EQ(indexFunction(first, second, TB_NO_EN_PASSANT, 0), index);
    // Pawns move in one direction, so the exchange flag has to change the index of a pawn table.
    EXPECT_NE(indexFunction(first, second, TB_NO_EN_PASSANT, 1), index);
    EXPECT_NE(indexFunction(first, second, E3, 0), index);
    // A negative square counts as no en passant, just like TB_NO_EN_PASSANT.
    EXPECT_EQ(indexFunction(first, second, -1, 0), index);
    // The counter-check: moving the pawn that does belong to the table changes the index, so the
    // equalities above do not come from a constant.
    first[0] = E5;
    EXPECT_NE(indexFunction(first, second, TB_NO_EN_PASSANT, 0), index);
}

TEST_F(TablebaseAccessTest, EveryCompressionScheme) {
    const SmallPosition mateInOne({{WHITE_KING, G6}, {WHITE_ROOK, A1}, {BLACK_KING, H8}}, WHITE);
    for (const char* folder : {"gtb1", "gtb2", "gtb3", "gtb4"}) {
        const std::string directory = tableRoot + folder;
        // Each call moves the layer to a new directory and scheme without a close in between; all
        // four must hold the five tables and agree on the mate.
        EXPECT_EQ(tablebaseAccess.tbInitialize(directory.c_str()), 5) << folder;
        EXPECT_EQ(probeLikeTheGlue(mateInOne), getTbMatingValue(1)) << folder;
    }
}

TEST_F(TablebaseAccessTest, DirectoriesWithoutTables) {
    const SmallPosition mateInOne({{WHITE_KING, G6}, {WHITE_ROOK, A1}, {BLACK_KING, H8}}, WHITE);
    const std::string empty = makeDirectory();
    ASSERT_FALSE(empty.empty());
    const std::string other = makeDirectory();
    // Three near misses: a wrong extension, a set of men that has no table, and a scheme number
    // that is not known. None may count as a table.
    writeFile(other + "/krk.txt", "no table");
    writeFile(other + "/kkk.gtb.cp4", "no table");
    writeFile(other + "/krkr.gtb.cp9", "no table");
    for (const std::string& directory : {empty, other, empty + "/missing"}) {
        EXPECT_LE(tablebaseAccess.tbInitialize(directory.c_str()), 0) << directory;
        // SetUp had the real tables loaded, so this also shows that a failed directory does not
        // leave the former ones answering.
        EXPECT_EQ(probeLikeTheGlue(mateInOne), TB_NO_VALUE) << directory;
    }
    EXPECT_LE(tablebaseAccess.tbInitialize(nullptr), 0);
}

TEST_F(TablebaseAccessTest, MixedSchemesUseTheCommonOne) {
    const std::string directory = makeDirectory();
    for (const char* name : {"krk", "kqk", "kpk"}) {
        writeFile(directory + "/" + name + ".gtb.cp2", readFile(tableRoot + "gtb2/" + name + ".gtb.cp2"));
    }
    writeFile(directory + "/knk.gtb.cp4", readFile(defaultTables + "/knk.gtb.cp4"));
    // The layer works with one scheme at a time. Three files of scheme 2 outvote the single one of
    // scheme 4, so the knight table is dropped and the count is 3, not 4.
    EXPECT_EQ(tablebaseAccess.tbInitialize(directory.c_str()), 3);
    const SmallPosition knk({{WHITE_KING, A1}, {WHITE_KNIGHT, H1}, {BLACK_KING, H8}}, WHITE);
    const SmallPosition kqk({{WHITE_KING, A1}, {WHITE_QUEEN, H1}, {BLACK_KING, H8}}, WHITE);
    // The true value here is a draw, 0, so TB_NO_VALUE proves that the table was left out and not
    // merely probed.
    EXPECT_EQ(probeLikeTheGlue(knk), TB_NO_VALUE);
    EXPECT_GT(probeLikeTheGlue(kqk), 0);
}

// In the UCI mode standard output carries the protocol only: the layer's messages and the
// library add nothing to it.
TEST_F(TablebaseAccessTest, StandardOutputStaysClean) {
    const bool savedMode = getUciMode();
    setUciMode(true);
    const std::string capture = "stdout-capture.txt";
    // Text still buffered belongs to the real standard output; without this flush it would end up
    // in the capture file.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    std::FILE* file = std::fopen(capture.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // Redirecting the descriptor, not a stream object, also catches what the C library code inside
    // the tablebase library prints.
    dup2(fileno(file), STDOUT_FILENO);
    const std::string longName(2000, 'x');
    // Results are stored here and checked after the descriptor is back, because a failing check
    // prints to standard output and would spoil the capture.
    const int foundInLongName = tablebaseAccess.tbInitialize(longName.c_str());
    const int found = tablebaseAccess.tbInitialize(defaultTables.c_str());
    const int taken = tablebaseAccess.tbSetCache(cacheBuffer.data(), cacheBuffer.size());
    const int value = probeLikeTheGlue({{{WHITE_KING, G6}, {WHITE_ROOK, A1}, {BLACK_KING, H8}}, WHITE});
    tablebaseAccess.tbCloseFiles();
    // Must come before the descriptor is restored, or output still buffered would escape the
    // capture and the test would miss it.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::fclose(file);
    setUciMode(savedMode);
    EXPECT_EQ(foundInLongName, 0);
    EXPECT_NE(readFile(logFileName).find("*** Tablebase directory name too long"), std::string::npos);
    EXPECT_EQ(found, 5);
    EXPECT_NE(taken, 0);
    EXPECT_EQ(value, getTbMatingValue(1));
    EXPECT_EQ(readFile(capture), "");
}

TEST_F(TablebaseAccessTest, ClosedFilesOpenAgain) {
    const SmallPosition mateInOne({{WHITE_KING, G6}, {WHITE_ROOK, A1}, {BLACK_KING, H8}}, WHITE);
    // Closing drops the open files but not the knowledge of the tables, so the probe needs no new
    // tbInitialize.
    tablebaseAccess.tbCloseFiles();
    EXPECT_EQ(probeLikeTheGlue(mateInOne), getTbMatingValue(1));
}

// A refused cache leaves the one in use, so probing goes on.
TEST_F(TablebaseAccessTest, CacheRefusals) {
    const SmallPosition mateInOne({{WHITE_KING, G6}, {WHITE_ROOK, A1}, {BLACK_KING, H8}}, WHITE);
    // Both factors are widened before the multiplication; in a 32-bit long the product could
    // overflow.
    const std::uint64_t memory =
        static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    char byte;
    // The sizes run from nothing through twice the machine's memory to the largest 64-bit number.
    // The buffer is a single byte, so the layer has to refuse by the size alone and not touch the
    // memory.
    const struct {
        void* buffer;
        std::uint64_t bytes;
    } refused[] = {
        {nullptr, 0}, {&byte, 0}, {&byte, 2 * memory}, {&byte, std::uint64_t{1} << 40}, {&byte, UINT64_MAX},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(tablebaseAccess.tbSetCache(c.buffer, c.bytes), 0) << c.bytes;
        EXPECT_EQ(probeLikeTheGlue(mateInOne), getTbMatingValue(1)) << c.bytes;
    }
    // A 32-bit process has no room for three gigabytes but the machine may: the library itself
    // fails then, and the layer must put the cache in use back.
    if (sizeof(void*) == 4) {
        const int taken = tablebaseAccess.tbSetCache(&byte, std::uint64_t{3} << 30);
        // Either outcome of the call above is accepted; taken appears just in the failure text.
        EXPECT_EQ(probeLikeTheGlue(mateInOne), getTbMatingValue(1)) << taken;
    }
    // The layer reserves the cache itself and needs no buffer.
    EXPECT_TRUE(tablebaseAccess.keepsOwnCache);
    EXPECT_NE(tablebaseAccess.tbSetCache(nullptr, 1 << 20), 0);
    EXPECT_EQ(probeLikeTheGlue(mateInOne), getTbMatingValue(1));
    EXPECT_NE(tablebaseAccess.tbSetCache(cacheBuffer.data(), cacheBuffer.size()), 0);
}

// Damaged files beside sound ones: each is left out with a message when the directory is read,
// and the sound tables keep their exact values.
TEST_F(TablebaseAccessTest, DamagedTablesAreLeftOut) {
    const std::string kqkFile = readFile(defaultTables + "/kqk.gtb.cp4");
    std::string scrambled = kqkFile;  // its header sound, its blocks garbage
    // A fixed pattern keeps failures repeatable. At offset 60 the sum is 7867, which the cast cuts
    // to the byte 187.
    for (std::size_t i = 60; i < scrambled.size(); ++i) scrambled[i] = static_cast<char>(i * 131 + 7);
    // Each row is a different kind of bad kqk file. /dev/zero never ends, so a reader that runs to
    // the end of the file would hang, and a directory can be opened but not read as a file.
    const struct {
        const char* name;
        std::string content;  // empty with a link target: a symbolic link instead
        const char* linkTarget;
    } damaged[] = {
        {"empty", "", nullptr},
        {"garbage", std::string(5000, '\x5a'), nullptr},
        {"link to /dev/zero", "", "/dev/zero"},
        {"truncated", kqkFile.substr(0, kqkFile.size() / 2), nullptr},
        {"header only", kqkFile.substr(0, 60), nullptr},
        {"blocks scrambled", scrambled, nullptr},
        {"directory", "", "."},
    };
    const SmallPosition krkMateInOne({{WHITE_KING, G6}, {WHITE_ROOK, A1}, {BLACK_KING, H8}}, WHITE);
    const SmallPosition krkMatedInOne({{WHITE_KING, G6}, {WHITE_ROOK, A7}, {BLACK_KING, H8}}, BLACK);
    const SmallPosition kqk({{WHITE_KING, A1}, {WHITE_QUEEN, H1}, {BLACK_KING, H8}}, WHITE);
    const SmallPosition kpk({{WHITE_KING, E1}, {WHITE_PAWN, E2}, {BLACK_KING, E8}}, WHITE);
    for (const auto& c : damaged) {
        // A fresh directory for each row: mkdir and symlink fail when the name already exists.
        const std::string directory = makeDirectory();
        writeFile(directory + "/krk.gtb.cp4", readFile(defaultTables + "/krk.gtb.cp4"));
        writeFile(directory + "/kpk.gtb.cp4", readFile(defaultTables + "/kpk.gtb.cp4"));
        const std::string bad = directory + "/kqk.gtb.cp4";
        if (c.linkTarget == nullptr) {
            writeFile(bad, c.content);
        } else if (std::string(c.linkTarget) == ".") {
            ASSERT_EQ(mkdir(bad.c_str(), 0755), 0) << c.name;
        } else {
            ASSERT_EQ(symlink(c.linkTarget, bad.c_str()), 0) << c.name;
        }
        std::ofstream(logFileName, std::ios::trunc).close();
        // The rook and pawn tables remain, so the count is 2.
        EXPECT_EQ(tablebaseAccess.tbInitialize(directory.c_str()), 2) << c.name;
        EXPECT_NE(readFile(logFileName).find("*** Tablebase file " + bad + " is damaged; it is left out. ***\n"),
                  std::string::npos)
            << c.name << ": " << readFile(logFileName);
        EXPECT_EQ(probeLikeTheGlue(kqk), TB_NO_VALUE) << c.name;
        EXPECT_EQ(probeLikeTheGlue(krkMateInOne), getTbMatingValue(1)) << c.name;
        EXPECT_EQ(probeLikeTheGlue(krkMatedInOne), getTbMatedValue(1)) << c.name;
        EXPECT_GT(probeLikeTheGlue(kpk), 0) << c.name;
    }
}

// Only damaged files: no tables at all.
TEST_F(TablebaseAccessTest, OnlyDamagedTablesFindNothing) {
    const std::string directory = makeDirectory();
    writeFile(directory + "/krk.gtb.cp4", "");
    ASSERT_EQ(symlink("/dev/zero", (directory + "/kqk.gtb.cp4").c_str()), 0);
    EXPECT_LE(tablebaseAccess.tbInitialize(directory.c_str()), 0);
    const SmallPosition krk({{WHITE_KING, G6}, {WHITE_ROOK, A1}, {BLACK_KING, H8}}, WHITE);
    EXPECT_EQ(probeLikeTheGlue(krk), TB_NO_VALUE);
}

// A table that passes the checks and still fails a read later is left out from then on; the
// process goes on.
TEST_F(TablebaseAccessTest, TableUnreadableLaterIsLeftOut) {
    const std::string directory = makeDirectory();
    const std::string krk = readFile(defaultTables + "/krk.gtb.cp4");
    writeFile(directory + "/krk.gtb.cp4", krk);
    writeFile(directory + "/kqk.gtb.cp4", readFile(defaultTables + "/kqk.gtb.cp4"));
    // Both files have to pass the check first; otherwise the failure below would only repeat the
    // damage found at start-up.
    ASSERT_EQ(tablebaseAccess.tbInitialize(directory.c_str()), 2);
    // Cut after the check, with the files closed: the library finds the blocks gone when it
    // opens the file again.
    writeFile(directory + "/krk.gtb.cp4", krk.substr(0, 100));
    tablebaseAccess.tbCloseFiles();
    const SmallPosition kqk({{WHITE_KING, A1}, {WHITE_QUEEN, H1}, {BLACK_KING, H8}}, WHITE);
    const SmallPosition krkPosition({{WHITE_KING, G6}, {WHITE_ROOK, A1}, {BLACK_KING, H8}}, WHITE);
    std::ofstream(logFileName, std::ios::trunc).close();
    EXPECT_EQ(probeLikeTheGlue(krkPosition), TB_NO_VALUE);
    EXPECT_NE(readFile(logFileName).find("*** Could not read tablebase krk; it is left out. ***\n"), std::string::npos)
        << readFile(logFileName);
    const int krkCounts[TB_PIECE_COUNTS] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    // The failed read must mark the table as gone, so the next caller is stopped at the
    // availability test and does not run into the file again.
    EXPECT_EQ(tablebaseAccess.tbTableAvailable(tablebaseAccess.tbFindTable(krkCounts), WHITE), 0);
    EXPECT_GT(probeLikeTheGlue(kqk), 0);
}

#if !QUILLMARE_HAVE_GAVIOTATB
// Uses no fixture, since the fixture would skip it in exactly this build. Even without the library
// a cache of zero bytes is refused and one of a single byte is accepted.
TEST(TablebaseAccess, WithoutTheLibraryNothingIsFound) {
    EXPECT_EQ(tablebaseAccess.tbInitialize(defaultTables.c_str()), 0);
    EXPECT_NE(readFile(logFileName).find("*** This build has no tablebase support"), std::string::npos);
    char byte;
    EXPECT_EQ(tablebaseAccess.tbSetCache(&byte, 0), 0);
    EXPECT_NE(tablebaseAccess.tbSetCache(&byte, 1), 0);
}
#endif

// The fake answers as scripted and puts the library layer back when its scope ends.
TEST(FakeTablebase, AnswersAsScripted) {
    {
        FakeTablebaseScope scope;
        fakeTablebase.materials = {{{0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, 3}, {{0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, -3}};
        // The key is what the probe arrives with after the exchange: id -3 becomes 3, black
        // becomes white, the black king on G3 goes first, the white king on H1 second, and
        // inverted is 1.
        fakeTablebase.values = {{3, WHITE, getFakeIndex(G3, H1, TB_NO_EN_PASSANT, 1), getTbMatingValue(1)}};
        const SmallPosition blackMates({{BLACK_KING, G3}, {BLACK_ROOK, A8}, {WHITE_KING, H1}}, BLACK);
        EXPECT_EQ(probeLikeTheGlue(blackMates), getTbMatingValue(1));
        EXPECT_EQ(fakeTablebase.lastFirstList[9], A8);
        // With the file missing for white, the road ends at the availability test, so that is the
        // last call recorded.
        fakeTablebase.missingFiles = {{3, WHITE}};
        EXPECT_EQ(probeLikeTheGlue(blackMates), TB_NO_VALUE);
        EXPECT_EQ(fakeTablebase.calls.back(), FakeTablebaseCall::tableAvailable);
        char byte;
        EXPECT_EQ(tablebaseAccess.tbSetCache(&byte, 0), 0);
        EXPECT_EQ(fakeTablebase.cacheBuffer, nullptr);
    }
    // The scope has ended, so the pointer has to be the library's again; otherwise later tests
    // would probe the fake.
    EXPECT_EQ(tablebaseAccess.tbProbe, libraryTablebaseAccess.tbProbe);
}

}  // namespace
