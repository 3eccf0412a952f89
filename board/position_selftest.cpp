/*
 * Plays fixed move sequences through the make and unmake functions, covering captures, en passant,
 * promotions, castling and taking moves back. Each test starts by resetting the one shared record
 * to the starting position, so the tests do not depend on their order but cannot run at the same
 * time. A result of -1 means that the starting position could not be set up.
 */
#include <vector>

#include "board/fen.h"
#include "board/search_state.h"

namespace {
// A promotionPiece of 0 means no promotion.
struct SquareMove {
    int from, to, promotionPiece;
};
}  // namespace

// One record for all the sequences: it is large.
BoardState positionSelfTestState;

static int playFromStart(std::initializer_list<SquareMove> moves) {
    if (setStartPositionFromFen(&positionSelfTestState, startPositionFen) != 0) return -1;
    for (const SquareMove& move : moves)
        makeMoveFromSquares(move.from, move.to, move.promotionPiece, &positionSelfTestState);
    return 0;
}

// D5-C6 and E4-F3 are en passant captures, each right after the double step that allows it.
// Black's promotion on H1 also names the white queen code. In the last move a queen moves, not a
// pawn, although a promotion piece is given.
int testPositionCapturesAndPromotions() {
    return playFromStart({{E2, E4, 0},
                          {D7, D5, 0},
                          {E4, D5, 0},
                          {D8, D5, 0},
                          {D2, D4, 0},
                          {D5, D8, 0},
                          {D4, D5, 0},
                          {C7, C5, 0},
                          {D5, C6, 0},
                          {E7, E5, 0},
                          {C6, B7, 0},
                          {E5, E4, 0},
                          {F2, F4, 0},
                          {E4, F3, 0},
                          {B7, C8, WHITE_ROOK},
                          {F3, G2, 0},
                          {C8, B8, 0},
                          {G2, H1, WHITE_QUEEN},
                          {D1, D8, WHITE_QUEEN}});
}

// Castling is entered as the king's own two-square move, after the knight and bishop have left its
// path.
int testPositionKingsideCastling() {
    return playFromStart(
        {{E2, E4, 0}, {E7, E5, 0}, {G1, F3, 0}, {G8, F6, 0}, {F1, C4, 0}, {F8, C5, 0}, {E1, G1, 0}, {E8, G8, 0}});
}

int testPositionQueensideCastling() {
    return playFromStart({{D2, D4, 0},
                          {D7, D5, 0},
                          {B1, C3, 0},
                          {B8, C6, 0},
                          {C1, F4, 0},
                          {C8, F5, 0},
                          {D1, D2, 0},
                          {D8, D7, 0},
                          {E1, C1, 0},
                          {E8, C8, 0}});
}

// Knights take on e5 and e4, then bishops and queens move; the moves are taken back one, two
// and three at a time and made again, twice over.
int testPositionUnmakeMove() {
    // The closing king step from E8 ends black's castling rights, so taking it back involves more
    // than the board.
    const std::vector<SquareMove> moves = {{E2, E4, 0}, {E7, E5, 0}, {G1, F3, 0}, {G8, F6, 0},
                                           {F3, E5, 0}, {F6, E4, 0}, {F1, C4, 0}, {D8, E7, 0},
                                           {D1, E2, 0}, {E7, E5, 0}, {C4, F7, 0}, {E8, D8, 0}};
    if (playFromStart({}) != 0) return -1;
    // Both the number of moves in effect and the index of the next one to make. It runs 4, 3, 8,
    // 6, 12, 9 in the first round; the second takes back to 8 and 6, replays to 12 and ends at 9,
    // which the last loop unwinds.
    std::size_t made = 0;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t takeBack = 1; takeBack <= 3; ++takeBack) {
            while (made < moves.size() && made < 4 * takeBack) {
                const SquareMove& move = moves[made++];
                makeMoveFromSquares(move.from, move.to, move.promotionPiece, &positionSelfTestState);
            }
            for (std::size_t i = 0; i < takeBack && made > 0; ++i, --made) unmakeMove(&positionSelfTestState);
        }
    }
    while (made > 0) {
        unmakeMove(&positionSelfTestState);
        --made;
    }
    return 0;
}

int testModulePosition() {
    if (const int result = testPositionCapturesAndPromotions(); result != 0) return result;
    if (const int result = testPositionKingsideCastling(); result != 0) return result;
    if (const int result = testPositionQueensideCastling(); result != 0) return result;
    return testPositionUnmakeMove();
}
