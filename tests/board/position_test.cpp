/*
 * Checks the data that initializePosition derives from a bare board: counts, material numbers,
 * game phase, hash keys, and pruned castling and en passant rights. makePosition builds each
 * position without the FEN reader, so impossible set-ups can be tested as well. Other tests flip
 * positions, damage single fields to see whether the comparison and consistency checks notice, and
 * pin entries of the module's tables. Whoever changes the board, the rights or the side to move by
 * hand must run initializePosition again before relying on derived fields.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "board/io.h"
#include "board/position.h"
#include "board/settings.h"
#include "tests/board/placement.h"
#include "tests/support.h"

namespace {

// Places the pieces of a FEN board field, rank 8 first; the test's own minimal reader.
Position makePosition(const char* placement, Color toMove = WHITE, int rights = 0, int enPassant = NO_SQUARE) {
    Position position;
    clearPosition(&position);
    placePieces(&position, placement);
    position.activeColor = toMove;
    position.castlingRights = static_cast<std::uint8_t>(rights);
    position.enPassantSquare = enPassant;
    // This must come last: it prunes the rights and the en passant square set above and builds the
    // hash from what remains. A test may therefore read back fewer rights than it passed in.
    initializePosition(&position);
    return position;
}

constexpr const char* startPlacement = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";

TEST(Position, StartPositionFields) {
    const Position position = makePosition(startPlacement, WHITE, 15);
    EXPECT_EQ(position.castlingRights, 15);
    EXPECT_EQ(position.enPassantSquare, NO_SQUARE);
    EXPECT_EQ(position.numberOfPieces[WHITE], 16);
    EXPECT_EQ(position.numberOfPieces[BLACK], 16);
    EXPECT_EQ(position.numberOfPawns[WHITE], 8);
    EXPECT_EQ(position.numberOfPawns[BLACK], 8);
    // One hex digit for each kind of piece and side: the 1s are the queens, the 2s the pairs of
    // rooks, bishops and knights. Pawns add nothing.
    EXPECT_EQ(position.materialSignature, 0x22212221u);
    for (Piece piece : {WHITE_QUEEN, BLACK_QUEEN}) EXPECT_EQ(getPieceCount(&position, piece), 1);
    for (Piece piece : {WHITE_ROOK, BLACK_ROOK, WHITE_KNIGHT, BLACK_KNIGHT, WHITE_BISHOP, BLACK_BISHOP}) {
        EXPECT_EQ(getPieceCount(&position, piece), 2);
    }
    EXPECT_EQ(position.phaseWeightSum, 24);
    EXPECT_EQ(position.phase, 0);
    EXPECT_EQ(position.balance, 0);
    // White's part is below 512, and Black's is multiplied by 512. The eight pawns enter as 3, the
    // cap that MaterialIndexParts reads back from 477.
    EXPECT_EQ(getMaterialIndex(&position), 477 + 512 * 477);
    EXPECT_EQ(position.kingSquare[WHITE], E1);
    EXPECT_EQ(position.kingSquare[BLACK], E8);
    EXPECT_EQ(position.allPieces, 0xffff00000000ffffULL);
    EXPECT_EQ(isConsistentPosition(&position), 1);
    EXPECT_EQ(getPhaseWeight(&position, WHITE), 12);
    // The king is included: queen, two rooks, two bishops, two knights and king make 8.
    EXPECT_EQ(getNumberOfNonPawns(&position, BLACK), 8);
}

TEST(Position, KingsOnlyAndPhases) {
    const Position kings = makePosition("4k3/8/8/8/8/8/8/4K3");
    EXPECT_EQ(kings.phase, 256);
    EXPECT_EQ(kings.materialSignature, 0u);
    EXPECT_EQ(kings.pawnHashValue, 0u);
    EXPECT_EQ(getMaterialIndex(&kings), 0);
    // A piece key sits at piece * 64 + square. The key for the castling rights is mixed in even
    // when there are none, hence zobristKeys[0].
    EXPECT_EQ(kings.hashValue, zobristKeys[WHITE_KING * 64 + E1] ^ zobristKeys[BLACK_KING * 64 + E8] ^ zobristKeys[0]);
    const Position lessQueen = makePosition("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
    EXPECT_EQ(lessQueen.phaseWeightSum, 20);
    // The phase runs from 0 with all pieces to 256 with none. The missing queen weighs 4, and 4 *
    // 256 / 24 = 42.67 is rounded to 43.
    EXPECT_EQ(lessQueen.phase, 43);
    EXPECT_EQ(getPhase(&lessQueen), 43);
    EXPECT_EQ(getPhaseOfWeight(lessQueen.phaseWeightSum), 43);
}

TEST(Position, PhaseOfOverfullSetUpStaysInsideTheTable) {
    // Twenty-three queens weigh more than any game can reach.
    const Position queens = makePosition("QQQQQQQk/QQQQQ3/8/8/8/8/qqqqq3/Kqqqqqq1");
    EXPECT_EQ(queens.phase, 0);
    // The sum itself is not capped; only the lookup is, so an overfull board reads as phase 0 and
    // stays within the table.
    EXPECT_GT(queens.phaseWeightSum, MAX_PHASE_WEIGHT);
    EXPECT_EQ(getPhaseOfWeight(queens.phaseWeightSum), 0);
    EXPECT_EQ(getPhaseOfWeight(MAX_PHASE_WEIGHT), 0);
    EXPECT_EQ(getPhaseOfWeight(0), 256);
}

TEST(Position, MaterialIndexParts) {
    const Position position = makePosition("2b1k3/8/8/8/8/8/PPPP4/RRRRK1BN");
    // White: four rooks capped at 3, bishop on g1 (dark), one knight, four pawns capped; black: light bishop c8.
    EXPECT_EQ(getMaterialIndex(&position),
              packMaterialIndexPart(0, 4, 0, 1, 1, 4) + 512 * packMaterialIndexPart(0, 0, 1, 0, 0, 0));
    int queen, rooks, light, dark, knights, pawns;
    unpackMaterialIndexPart(477, &queen, &rooks, &light, &dark, &knights, &pawns);
    EXPECT_EQ(queen, 1);
    EXPECT_EQ(rooks, 2);
    // Only the sum of the two bishops is checked here, so this line would not notice light and
    // dark being swapped.
    EXPECT_EQ(light + dark, 2);
    EXPECT_EQ(knights, 2);
    EXPECT_EQ(pawns, 3);
}

TEST(Position, BlackToMoveKeyIsTheComplement) {
    const Position white = makePosition(startPlacement, WHITE, 15);
    const Position black = makePosition(startPlacement, BLACK, 15);
    // Giving Black the move inverts every bit of the main key. The pawn key ignores the side to
    // move, so it is the same for both.
    EXPECT_EQ(black.hashValue, ~white.hashValue);
    EXPECT_EQ(black.pawnHashValue, white.pawnHashValue);
    const Position noRights = makePosition(startPlacement, WHITE, 0);
    // Taking each position's own rights key out leaves equal values, so the rights enter the hash
    // through that one key only.
    EXPECT_EQ(noRights.hashValue ^ zobristKeys[0], white.hashValue ^ zobristKeys[15]);
}

TEST(Position, CastlingRightsArePruned) {
    // The bits are 1 and 2 for White's short and long castling, 4 and 8 for Black's. A right
    // survives only with king and rook on their home squares: without a rook on h1, 15 becomes 14;
    // with the white king on f1 both white bits go and 12 remains.
    const struct {
        const char* placement;
        int rights, expected;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R", 15, 15}, {"r3k2r/8/8/8/8/8/8/R3K3", 15, 14},  {"r3k2r/8/8/8/8/8/8/R4K1R", 15, 12},
        {"4k3/8/8/8/8/8/8/R3K2R", 15, 3},    {"r3k2r/8/8/8/8/8/8/R3K2B", 15, 14}, {"r3k1r1/8/8/8/8/8/8/R3K2R", 15, 11},
    };
    for (const auto& c : cases)
        EXPECT_EQ(makePosition(c.placement, WHITE, c.rights).castlingRights, c.expected) << c.placement;
}

TEST(Position, EnPassantSquaresArePruned) {
    // The square stays if it is empty and the pawn that has just jumped over it belongs to the
    // side not to move. No pawn needs to be able to capture there: the first row keeps e3 although
    // Black has no pawn at all.
    const struct {
        const char* placement;
        Color toMove;
        int square, expected;
    } cases[] = {
        {"4k3/8/8/8/4P3/8/8/4K3", BLACK, E3, E3},
        {"4k3/8/8/8/3pP3/8/8/4K3", BLACK, E3, E3},
        {"4k3/8/8/8/8/8/8/4K3", BLACK, E3, NO_SQUARE},
        {"4k3/8/8/4p3/8/8/8/4K3", BLACK, E6, NO_SQUARE},
        {"4k3/8/8/4p3/8/8/8/4K3", WHITE, E6, E6},
        {"4k3/8/4n3/4p3/8/8/8/4K3", WHITE, E6, NO_SQUARE},  // occupied target square
        {"4k3/8/8/8/4P3/4N3/8/4K3", BLACK, E3, NO_SQUARE},
        {"4k3/8/8/8/4P3/8/8/4K3", WHITE, E3, NO_SQUARE},
    };
    for (const auto& c : cases) {
        const Position position = makePosition(c.placement, c.toMove, 0, c.square);
        EXPECT_EQ(position.enPassantSquare, c.expected) << c.placement;
        if (c.expected != NO_SQUARE) {
            const Position without = makePosition(c.placement, c.toMove, 0, NO_SQUARE);
            // The key of an en passant square is indexed by the square number itself, and a pruned
            // square must leave no trace in the hash.
            EXPECT_EQ(position.hashValue, without.hashValue ^ zobristKeys[c.expected]);
        }
    }
}

TEST(Position, FlipTwiceRestores) {
    const char* placements[] = {startPlacement, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R",
                                "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8"};
    for (const char* placement : placements) {
        const Position original = makePosition(placement, BLACK, 15);
        Position position = original;
        flipPosition(&position);
        // The derived fields are rebuilt after each flip, before anything below reads them.
        initializePosition(&position);
        EXPECT_EQ(position.activeColor, WHITE);
        EXPECT_EQ(position.balance, -original.balance);
        EXPECT_EQ(getFlippedBitboard(position.piecesOfColor[WHITE]), original.piecesOfColor[BLACK]);
        flipPosition(&position);
        initializePosition(&position);
        EXPECT_EQ(isSamePosition(&position, &original), 1);
        EXPECT_EQ(position.hashValue, original.hashValue);
        EXPECT_EQ(position.castlingRights, original.castlingRights);
    }
    Position withEnPassant = makePosition("4k3/8/8/3pP3/8/8/8/4K3", WHITE, 0, D6);
    flipPosition(&withEnPassant);
    initializePosition(&withEnPassant);
    // The flip mirrors ranks and keeps files, so d6 becomes d3 and the side to move changes with
    // it.
    EXPECT_EQ(withEnPassant.enPassantSquare, D3);
}

// Reads the whole log file. The tests expect the text of a single comparison, so they call
// initializeModuleIo before each one to start with an empty log.
std::string readLog() {
    std::ifstream file(logFileName);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

TEST(Position, IsSamePositionLogsTheFirstDifference) {
    const Position a = makePosition(startPlacement, WHITE, 15);
    Position b = makePosition(startPlacement, WHITE, 3);
    initializeModuleIo();
    EXPECT_EQ(isSamePosition(&a, &b), 0);
    // The state fields are logged as a group, so the two equal ones appear beside the castling
    // rights that differ. The clock and move number below form a second group.
    EXPECT_EQ(readLog(),
              "activeColor1=0 activeColor2=0\ncastlingRights1=15 castlingRights2=3\n"
              "enPassantSquare1=-1 enPassantSquare2=-1\n");
    b = a;
    b.halfMoveClock = 7;
    initializeModuleIo();
    EXPECT_EQ(isSamePosition(&a, &b), 0);
    EXPECT_EQ(readLog(), "halfMoveClock1=0 halfMoveClock2=7\nmoveNumber1=1 moveNumber2=1\n");
    b = a;
    // Only the board array is changed, which is enough to be reported by square name.
    b.board[C7] = NO_PIECE;
    initializeModuleIo();
    EXPECT_EQ(isSamePosition(&a, &b), 0);
    EXPECT_EQ(readLog(), "piece diff!\nc7\n");
    b.board[C7] = BLACK_PAWN;
    b.balance = 12345;  // derived fields are not compared
    EXPECT_EQ(isSamePosition(&a, &b), 1);
    initializeModuleIo();
}

TEST(Position, ConsistencyChecks) {
    const Position good = makePosition("r3k2r/8/8/8/8/8/8/R3K2R", WHITE, 15);
    EXPECT_EQ(isConsistentPosition(&good), 1);
    const Position touching = makePosition("8/8/8/8/8/8/8/3kK3");
    EXPECT_EQ(isConsistentPosition(&touching), 0);
    // Two full ranks give White sixteen pawns, far more than a side can own.
    const Position nineteenPawns = makePosition("4k3/8/8/8/8/PPPPPPPP/PPPPPPPP/4K3");
    EXPECT_EQ(isConsistentPosition(&nineteenPawns), 0);
    Position corrupted = good;
    // Takes a1 out of the rook bitboard while the board array still shows the rook, so the two
    // views disagree.
    corrupted.piecesOfType[WHITE_ROOK] ^= squareMask[A1];
    EXPECT_EQ(isConsistentPosition(&corrupted), 0);
    corrupted = good;
    corrupted.castlingRights = 15;
    // initializePosition is deliberately not called again here, since it would prune the right
    // that no longer has a rook.
    corrupted.board[H1] = NO_PIECE;
    EXPECT_EQ(isConsistentPosition(&corrupted), 0);
    corrupted = good;
    // Square 70 lies outside 0 to 63, so the check has to refuse it and not use it as an index.
    corrupted.kingSquare[BLACK] = 70;
    EXPECT_EQ(isConsistentPosition(&corrupted), 0);
}

TEST(Position, DistanceQueriesAndModuleTables) {
    const Position position = makePosition("4k3/8/8/8/3N4/8/8/4K3");
    EXPECT_EQ(getMinimalDistanceToPiece(&position, E5, WHITE_KNIGHT), 1);
    // The piece's own square gives 1, not 0, so the smallest distance reported here is 1.
    EXPECT_EQ(getMinimalDistanceToPiece(&position, D4, WHITE_KNIGHT), 1);
    EXPECT_EQ(getMinimalDistanceToPiece(&position, H8, WHITE_KNIGHT), 4);
    // With no such piece on the board the answer is 8, one more than the longest king distance.
    // The taxi version below answers 15, one more than its maximum of 14.
    EXPECT_EQ(getMinimalDistanceToPiece(&position, E5, BLACK_QUEEN), 8);
    EXPECT_EQ(getMinimalTaxiDistanceToPiece(&position, F6, WHITE_KNIGHT), 4);
    EXPECT_EQ(getMinimalTaxiDistanceToPiece(&position, F6, BLACK_QUEEN), 15);
    // The mask holds the rights that survive a move touching the square: a1 drops only bit 2,
    // leaving 13, e8 drops 4 and 8, leaving 3, and a square without a king or castling rook keeps
    // all 15.
    EXPECT_EQ(castlingMask[A1], 13);
    EXPECT_EQ(castlingMask[E8], 3);
    EXPECT_EQ(castlingMask[D4], 15);
    EXPECT_EQ(rookFromForKingTo[G8], H8);
    const int values[][2] = {{WHITE_QUEEN, 1120}, {BLACK_ROOK, 560},   {WHITE_BISHOP, 352}, {BLACK_KNIGHT, 353},
                             {WHITE_PAWN, 112},   {BLACK_KING, 30000}, {NO_PIECE, 0}};
    for (const auto& value : values) EXPECT_EQ(pieceValue[value[0]], value[1]);
    EXPECT_EQ(materialIncrement[BLACK_BISHOP], 1 << 28);
    EXPECT_EQ(materialIncrement[WHITE_PAWN], 0);
    EXPECT_EQ(phaseTable[24], 0);
    EXPECT_EQ(phaseTable[12], 128);
}

// pieceValue is not recomputed when the queen settings change later, so it must still read 1120
// after both writes.
TEST(Position, PieceValueSettingsAfterStartUpChangeNothing) {
    writeSetting(valueQueenOpening, 1100);
    writeSetting(valueQueenEndgame, 1200);
    EXPECT_EQ(pieceValue[WHITE_QUEEN], 1120);
    // Settings outlast the test, so these writes leave 1078 and 1120 behind for tests that follow
    // in the same process.
    writeSetting(valueQueenOpening, 1078);
    writeSetting(valueQueenEndgame, 1120);
}

TEST(Position, ZobristKeysAreFixedDistinctAndNonZero) {
    const struct {
        int index;
        std::uint64_t value;
    } listed[] = {
        {0, 0xa868cb4fc62e5b19ULL},   {1, 0xa2e46114c7771215ULL},   {15, 0xa31b3e7814b4555eULL},
        {16, 0xc95fe3d309be01bbULL},  {40, 0x6b8b53eb1a3ec003ULL},  {260, 0xaa9a3fdcc238e0baULL},
        {380, 0xb8683d2d1d8d9fa6ULL}, {780, 0x888ac9b737230236ULL}, {884, 0x298bc5d7fb28dbbdULL},
    };
    // Pinned samples make any change to the key generation fail here, even if the new keys were
    // just as distinct.
    for (const auto& key : listed) EXPECT_EQ(zobristKeys[key.index], key.value) << key.index;
    const std::set<std::uint64_t> distinct(zobristKeys.begin(), zobristKeys.end());
    EXPECT_EQ(distinct.size(), 1024u);
    // A zero key would change nothing when mixed in, so two different positions could share a
    // hash.
    EXPECT_EQ(distinct.count(0), 0u);
}

}  // namespace
