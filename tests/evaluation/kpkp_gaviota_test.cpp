// Compares every legal single-pawn entry of the king-and-pawn table, both sides to move, with
// the Gaviota KPK tables through libgaviotatb. Skips when the library or the tables are absent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "evaluation/kpkp_bitbase.h"

#if defined(QUILLMARE_HAVE_GAVIOTATB)
#include <gtb-probe.h>
#include <unistd.h>
#endif

namespace {

#if defined(QUILLMARE_HAVE_GAVIOTATB)

int getKingDistance(Square a, Square b) {
    return std::max(std::abs(getFile(a) - getFile(b)), std::abs(getRank(a) - getRank(b)));
}

// Whether a pawn of the colour on the square attacks the target.
bool pawnAttacks(Color color, Square pawn, Square target) {
    const int forward = color == WHITE ? 8 : -8;
    return (getFile(pawn) > 0 && target == pawn + forward - 1) || (getFile(pawn) < 7 && target == pawn + forward + 1);
}

// The folder and compression scheme of the installed KPK table, or an empty folder.
struct TableFolder {
    std::string path;
    int scheme;
};
TableFolder findTableFolder() {
    const TableFolder candidates[] = {{"/usr/share/gaviotatb/gtb4", tb_CP4},
                                      {"/usr/share/gaviotatb/gtb3", tb_CP3},
                                      {"/usr/share/gaviotatb/gtb2", tb_CP2},
                                      {"/usr/share/gaviotatb/gtb1", tb_CP1}};
    for (const TableFolder& folder : candidates) {
        const std::string file = folder.path + "/kpk.gtb.cp" + std::to_string(folder.scheme);
        if (access(file.c_str(), R_OK) == 0) return folder;
    }
    return {"", 0};
}

TEST(KpkpGaviota, SinglePawnEntriesMatchTheKpkTables) {
    const TableFolder folder = findTableFolder();
    if (folder.path.empty()) GTEST_SKIP() << "no Gaviota KPK table installed";
    const char** paths = tbpaths_add(tbpaths_init(), folder.path.c_str());
    tb_init(0, folder.scheme, paths);
    tbcache_init(4 * 1024 * 1024, 96);
    const bool available = (tb_availability() & 1) != 0;

    long compared = 0, disagreements = 0;
    for (Color pawnColor : {WHITE, BLACK}) {
        for (Square pawn = 8; pawn < 56; ++pawn) {
            for (Square whiteKing = 0; whiteKing < 64 && available; ++whiteKing) {
                for (Square blackKing = 0; blackKing < 64; ++blackKing) {
                    if (whiteKing == pawn || blackKing == pawn || getKingDistance(whiteKing, blackKing) < 2) continue;
                    const Square pawnKing = pawnColor == WHITE ? whiteKing : blackKing;
                    const Square bareKing = pawnColor == WHITE ? blackKing : whiteKing;
                    for (Color side : {WHITE, BLACK}) {
                        // The side not to move may not be in check; only the pawn can give check.
                        if (side == pawnColor && pawnAttacks(pawnColor, pawn, bareKing)) continue;
                        const unsigned kingOnly[] = {static_cast<unsigned>(bareKing), tb_NOSQUARE};
                        const unsigned withPawn[] = {static_cast<unsigned>(pawnKing), static_cast<unsigned>(pawn),
                                                     tb_NOSQUARE};
                        const unsigned char kingPieces[] = {tb_KING, tb_NOPIECE};
                        const unsigned char pawnPieces[] = {tb_KING, tb_PAWN, tb_NOPIECE};
                        const bool whiteHasPawn = pawnColor == WHITE;
                        unsigned info = tb_UNKNOWN;
                        const int found = tb_probe_WDL_hard(
                            side == WHITE ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE, tb_NOSQUARE, tb_NOCASTLE,
                            whiteHasPawn ? withPawn : kingOnly, whiteHasPawn ? kingOnly : withPawn,
                            whiteHasPawn ? pawnPieces : kingPieces, whiteHasPawn ? kingPieces : pawnPieces, &info);
                        ASSERT_TRUE(found)
                            << "probe failed: kings " << whiteKing << ", " << blackKing << ", pawn " << pawn;
                        int expected = 0;
                        if (info == tb_WMATE) expected = side == WHITE ? 1 : 2;
                        if (info == tb_BMATE) expected = side == BLACK ? 1 : 2;
                        const Square whitePawn = whiteHasPawn ? pawn : KPKP_NO_PAWN;
                        const Square blackPawn = whiteHasPawn ? KPKP_NO_PAWN : pawn;
                        const int value = getKpkpValue(whiteKing, whitePawn, blackKing, blackPawn, side);
                        ++compared;
                        if (value != expected && ++disagreements <= 10)
                            ADD_FAILURE()
                                << "kings " << whiteKing << ", " << blackKing << ", pawn " << pawn << " of colour "
                                << pawnColor << ", side " << side << ": table " << value << ", Gaviota " << expected;
                    }
                }
            }
        }
    }
    tbcache_done();
    tb_done();
    tbpaths_done(paths);
    if (!available) GTEST_SKIP() << "the Gaviota tables in " << folder.path << " do not load";
    EXPECT_EQ(disagreements, 0);
    // Every legal placement took part: 163,328 with the pawn's side to move and 168,024 with the
    // bare king to move, for each colour of the pawn.
    EXPECT_EQ(compared, 2 * (163328 + 168024));
}

#else

TEST(KpkpGaviota, SinglePawnEntriesMatchTheKpkTables) { GTEST_SKIP() << "built without libgaviotatb"; }

#endif

}  // namespace
