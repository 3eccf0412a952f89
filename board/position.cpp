/*
 * Builds the lookup tables behind the position record, and derives, mirrors and checks such
 * records. The tables come first: initializePosition sums entries of materialIncrement,
 * phaseWeight and pieceSquareValue and ends with a phaseTable lookup, so it needs them filled. A
 * record is set up by clearing it, writing the board and state fields, and then deriving the rest
 * from scratch. Mirroring touches just the board and state fields, which leaves the derived ones
 * stale until they are rebuilt. The consistency and comparison functions read their positions
 * without changing them.
 */
#include "board/position.h"

#include "board/io.h"
#include "board/settings.h"

// A fixed pseudo-random stream fills the table; the listed entries keep their published values
// because opening books store keys made with them.
constexpr std::array<std::uint64_t, 1024> zobristKeyTable = [] {
    std::array<std::uint64_t, 1024> keys{};
    std::uint64_t state = 0x5157494c4c4d4152ULL;
    for (std::uint64_t& key : keys) {
        state += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        key = z ^ (z >> 31);
    }
    // The generator never reads stored keys back, so overwriting entries after the loop leaves the
    // rest of the stream unchanged.
    keys[0] = 0xa868cb4fc62e5b19ULL;
    keys[1] = 0xa2e46114c7771215ULL;
    keys[15] = 0xa31b3e7814b4555eULL;
    keys[16] = 0xc95fe3d309be01bbULL;
    keys[40] = 0x6b8b53eb1a3ec003ULL;
    keys[260] = 0xaa9a3fdcc238e0baULL;
    keys[380] = 0xb8683d2d1d8d9fa6ULL;
    keys[780] = 0x888ac9b737230236ULL;
    keys[884] = 0x298bc5d7fb28dbbdULL;
    return keys;
}();
// Constant initialisation: the keys are ready before any dynamic initialiser in the program runs.
const std::array<std::uint64_t, 1024> zobristKeys = zobristKeyTable;

std::uint8_t castlingMask[64];
int rookFromForKingTo[64];
int pieceValue[16];
int materialShift[16];
PackedValue pieceSquareValue[16][64];
int materialIncrement[16];
int phaseWeight[16];
int phaseTable[MAX_PHASE_WEIGHT + 1];
int materialIndexTable[10 + 16 * 10 + 256 * 10 + 4096 * 8 + 1];

static int getLargerSetting(const std::atomic<int>& opening, const std::atomic<int>& endgame) {
    return std::max(readSetting(opening), readSetting(endgame));
}

int initializeModulePosition() {
    // A zero bit marks a castling right that ends with the square. The corners clear one bit each
    // and the king squares both bits of their side: 13 & 14 = 12 for E1, 7 & 11 = 3 for E8.
    for (std::uint8_t& mask : castlingMask) mask = 15;
    castlingMask[A1] = 13;
    castlingMask[E1] = 12;
    castlingMask[H1] = 14;
    castlingMask[A8] = 7;
    castlingMask[E8] = 3;
    castlingMask[H8] = 11;
    // Indexed by the king's destination: G1 gives H1, the corner its rook leaves.
    for (int& square : rookFromForKingTo) square = NO_SQUARE;
    rookFromForKingTo[C1] = A1;
    rookFromForKingTo[G1] = H1;
    rookFromForKingTo[C8] = A8;
    rookFromForKingTo[G8] = H8;

    const int queen = getLargerSetting(valueQueenOpening, valueQueenEndgame);
    const int rook = getLargerSetting(valueRookOpening, valueRookEndgame);
    const int bishop = getLargerSetting(valueBishopOpening, valueBishopEndgame);
    const int knight = getLargerSetting(valueKnightOpening, valueKnightEndgame);
    for (Piece piece = 0; piece < 16; ++piece) {
        // Shift 32 marks codes without a counter in the material signature (kings, pawns, unused
        // codes). Their increment must be 0, because shifting a 32-bit value by 32 is undefined;
        // for the same reason getPieceCount must not be called with them.
        int value = 0, shift = 32, weight = 0;
        const int kind = piece < WHITE_KING ? NO_PIECE : pieceType(piece);
        const int colorShift = pieceColor(piece) == BLACK ? 16 : 0;
        // Each counted piece code owns four bits, white in the low half and black 16 higher: white
        // rooks sit at bit 4, black rooks at bit 20.
        switch (kind) {
            case KING: value = MATE_VALUE; break;
            case PAWN: value = 112; break;
            case QUEEN: value = queen, shift = 0 + colorShift, weight = 4; break;
            case ROOK: value = rook, shift = 4 + colorShift, weight = 2; break;
            case KNIGHT: value = knight, shift = 8 + colorShift, weight = 1; break;
            case BISHOP: value = bishop, shift = 12 + colorShift, weight = 1; break;
            default: break;
        }
        pieceValue[piece] = value;
        materialShift[piece] = shift;
        materialIncrement[piece] = shift < 32 ? 1 << shift : 0;
        phaseWeight[piece] = weight;
    }
    for (int weight = 0; weight <= MAX_PHASE_WEIGHT; ++weight) {
        // Adding 12, half the divisor, rounds to nearest: weight 2 gives (5632 + 12) / 24 = 235,
        // where plain division gives 234. Weight 0 gives 256, and 24 or more gives 0.
        phaseTable[weight] = (std::max(0, 24 - weight) * 256 + 12) / 24;
    }
    for (int& part : materialIndexTable) part = 0;
    // The index holds the counts in base 16, so pawns must stay at 8 and the others within these
    // loop limits to remain inside the table. One queen, two rooks, two knights and eight pawns
    // read entry 33313, which holds 1 + 4 + 64 + 384 = 453. Bishops are passed as 0 since their
    // square colours are added at lookup.
    for (int queens = 0; queens <= 9; ++queens) {
        for (int rooks = 0; rooks <= 10; ++rooks) {
            for (int knights = 0; knights <= 10; ++knights) {
                for (int pawns = 0; pawns <= 8; ++pawns) {
                    materialIndexTable[queens + rooks * 16 + knights * 256 + pawns * 4096] =
                        packMaterialIndexPart(queens, rooks, 0, 0, knights, pawns);
                }
            }
        }
    }
    return 0;
}

void clearPosition(Position* position) {
    for (int& square : position->board) square = NO_PIECE;
    position->activeColor = WHITE;
    position->castlingRights = 0;
    position->enPassantSquare = NO_SQUARE;
    position->moveNumber = 1;
    position->halfMoveClock = 0;
}

// Returns the rights still backed by a king and rook on their home squares, without storing them,
// so the same test can repair a record or check one.
static int getValidCastlingRights(const Position* position) {
    const int* board = position->board;
    int rights = position->castlingRights;
    if (board[E1] != WHITE_KING || board[H1] != WHITE_ROOK) rights &= ~WHITE_KING_SIDE;
    if (board[E1] != WHITE_KING || board[A1] != WHITE_ROOK) rights &= ~WHITE_QUEEN_SIDE;
    if (board[E8] != BLACK_KING || board[H8] != BLACK_ROOK) rights &= ~BLACK_KING_SIDE;
    if (board[E8] != BLACK_KING || board[A8] != BLACK_ROOK) rights &= ~BLACK_QUEEN_SIDE;
    return rights;
}

// The square behind a pawn that has just made its double step; it must itself be empty,
// or a capture onto it would lose the piece standing there.
static bool isValidEnPassantSquare(const Position* position) {
    // The range test must come before the board access. With white to move, square 44 on rank 5
    // (counted from 0) needs a black pawn on 36; with black to move, square 20 needs a white pawn
    // on 28.
    const int square = position->enPassantSquare;
    if (square < 0 || square > 63 || position->board[square] != NO_PIECE) return false;
    if (position->activeColor == WHITE) return getRank(square) == 5 && position->board[square - 8] == BLACK_PAWN;
    return getRank(square) == 2 && position->board[square + 8] == WHITE_PAWN;
}

void initializePosition(Position* position) {
    position->allPieces = 0;
    position->piecesOfColor[WHITE] = position->piecesOfColor[BLACK] = 0;
    for (Bitboard& pieces : position->piecesOfType) pieces = 0;
    position->balance = 0;
    position->materialSignature = 0;
    position->phaseWeightSum = 0;
    // Rights and en passant square are cleaned before the hash is built because both are keyed
    // into it; cleaning them later would leave a key for a state the record no longer has.
    position->castlingRights = static_cast<std::uint8_t>(getValidCastlingRights(position));
    if (position->enPassantSquare != NO_SQUARE && !isValidEnPassantSquare(position)) {
        position->enPassantSquare = NO_SQUARE;
    }
    std::uint64_t hashValue = 0, pawnHashValue = 0;
    for (int square = 0; square < 64; ++square) {
        const Piece piece = position->board[square];
        if (piece == NO_PIECE) continue;
        const Color color = pieceColor(piece);
        position->allPieces |= squareMask[square];
        position->piecesOfColor[color] |= squareMask[square];
        position->piecesOfType[piece] |= squareMask[square];
        // A colour without a king keeps its earlier kingSquare entry; isConsistentPosition rejects
        // such a record because the board shows no king there.
        if (pieceType(piece) == KING) position->kingSquare[color] = square;
        addToBalance(pieceSquareValue[piece][square], position, color);
        position->materialSignature += static_cast<std::uint32_t>(materialIncrement[piece]);
        position->phaseWeightSum += phaseWeight[piece];
        // Piece codes start at 4 and end at 15, so piece keys occupy entries 256 to 1023 and stay
        // clear of row 0.
        const std::uint64_t key = zobristKeys[piece * 64 + square];
        hashValue ^= key;
        if (pieceType(piece) == PAWN) pawnHashValue ^= key;
    }
    for (Color color = WHITE; color <= BLACK; ++color) {
        position->numberOfPieces[color] = getNumberOfSetSquares(position->piecesOfColor[color]);
        position->numberOfPawns[color] = getNumberOfSetSquares(position->piecesOfType[PAWN | color]);
    }
    // Complementing equals an XOR with all ones, so its order among the other XORs does not
    // matter.
    if (position->activeColor == BLACK) hashValue = ~hashValue;
    hashValue ^= zobristKeys[position->castlingRights];
    // Valid en passant squares lie on 16..23 or 40..47, so their keys never coincide with the
    // castling keys 0..15.
    if (position->enPassantSquare != NO_SQUARE) hashValue ^= zobristKeys[position->enPassantSquare];
    position->hashValue = hashValue;
    position->pawnHashValue = pawnHashValue;
    // Must come last: getPhase reads the piece counts and the material signature set above.
    position->phase = getPhase(position);
}

int getPhase(const Position* position) {
    int weight = 0;
    for (Color color = WHITE; color <= BLACK; ++color) {
        // The 1 is the king. Each remaining piece counts once here, then rooks once more and
        // queens three times more, giving weights 1, 2 and 4. The starting position has 7 + 2 + 3
        // = 12 per side, 24 in all, so phase 0. A side without a king can push the sum below zero,
        // hence the clamp.
        const int minorsAndMajors = position->numberOfPieces[color] - position->numberOfPawns[color] - 1;
        weight += minorsAndMajors + getPieceCount(position, ROOK | color) + 3 * getPieceCount(position, QUEEN | color);
    }
    return getPhaseOfWeight(std::max(weight, 0));
}

static int getMaterialIndexPart(const Position* position, Color color) {
    // The caps match the limits the table was built with; a larger count would spill into the next
    // base-16 digit or past the end.
    const auto capped = [](int count, int limit) { return count < limit ? count : limit; };
    const int queens = capped(getPieceCount(position, QUEEN | color), 9);
    const int rooks = capped(getPieceCount(position, ROOK | color), 10);
    const int knights = capped(getPieceCount(position, KNIGHT | color), 10);
    const int pawns = capped(position->numberOfPawns[color], 8);
    const Bitboard bishops = position->piecesOfType[BISHOP | color];
    return materialIndexTable[queens + rooks * 16 + knights * 256 + pawns * 4096] +
           ((bishops & lightSquares) != 0 ? 8 : 0) + ((bishops & darkSquares) != 0 ? 16 : 0);
}

int getMaterialIndex(const Position* position) {
    // Each part needs nine bits, so black's is shifted by 512. The starting position gives 477 +
    // 512 * 477 = 244701.
    return getMaterialIndexPart(position, WHITE) + 512 * getMaterialIndexPart(position, BLACK);
}

void flipPosition(Position* position) {
    position->activeColor = 1 - position->activeColor;
    const int rights = position->castlingRights;
    // White's two bits and black's two bits change places: rights 13 become 7.
    position->castlingRights = static_cast<std::uint8_t>(((rights & 3) << 2) | ((rights >> 2) & 3));
    if (position->enPassantSquare != NO_SQUARE) position->enPassantSquare ^= 56;
    // Each pass swaps a square with its mirror, so half the board suffices. The lowest bit of a
    // piece code is its colour; empty squares bypass the XOR, which would turn them into another
    // code.
    for (int square = 0; square < 32; ++square) {
        const Piece low = position->board[square], high = position->board[square ^ 56];
        position->board[square] = high == NO_PIECE ? NO_PIECE : high ^ 1;
        position->board[square ^ 56] = low == NO_PIECE ? NO_PIECE : low ^ 1;
    }
}

int isConsistentPosition(const Position* position) {
    if (position->activeColor != WHITE && position->activeColor != BLACK) return 0;
    if (getValidCastlingRights(position) != position->castlingRights) return 0;
    if (position->enPassantSquare != NO_SQUARE && !isValidEnPassantSquare(position)) return 0;
    // XOR drops a square claimed by both colours, so an overlap shows up as a difference from
    // allPieces. If allPieces lacks that square too, the loop over the board finds it.
    if ((position->piecesOfColor[WHITE] ^ position->piecesOfColor[BLACK]) != position->allPieces) return 0;
    Bitboard union_ = 0;
    for (Piece piece = 1; piece < 16; ++piece) union_ ^= position->piecesOfType[piece];
    if (union_ != position->allPieces) return 0;
    for (Color color = WHITE; color <= BLACK; ++color) {
        const int king = position->kingSquare[color];
        // The range test protects the board access here and the distance lookup below. Comparing
        // the king bitboard with a single-square mask also rules out a second king.
        if (king < 0 || king > 63 || position->board[king] != (KING | color)) return 0;
        if (position->piecesOfType[KING | color] != squareMask[king]) return 0;
    }
    if (distance[position->kingSquare[WHITE]][position->kingSquare[BLACK]] < 2) return 0;
    for (int square = 0; square < 64; ++square) {
        const Piece piece = position->board[square];
        // The code must be known to lie in 0..15 before it indexes piecesOfType.
        if (piece < 0 || piece > 15) return 0;
        const bool inAll = containsSquare(position->allPieces, square);
        if (piece == NO_PIECE) {
            if (inAll || containsSquare(position->piecesOfColor[WHITE] | position->piecesOfColor[BLACK], square)) {
                return 0;
            }
        } else if (!inAll || !containsSquare(position->piecesOfColor[pieceColor(piece)], square) ||
                   !containsSquare(position->piecesOfType[piece], square)) {
            return 0;
        }
    }
    for (Color color = WHITE; color <= BLACK; ++color) {
        const int pieces = getNumberOfSetSquares(position->piecesOfColor[color]);
        const int pawns = getNumberOfSetSquares(position->piecesOfType[PAWN | color]);
        if (pieces < 1 || pieces > 16 || pawns > 8) return 0;
    }
    return 1;
}

int isSamePosition(const Position* a, const Position* b) {
    if (a->activeColor != b->activeColor || a->castlingRights != b->castlingRights ||
        a->enPassantSquare != b->enPassantSquare) {
        logDebug("activeColor1=%d activeColor2=%d\n", a->activeColor, b->activeColor);
        logDebug("castlingRights1=%d castlingRights2=%d\n", a->castlingRights, b->castlingRights);
        logDebug("enPassantSquare1=%d enPassantSquare2=%d\n", a->enPassantSquare, b->enPassantSquare);
        return 0;
    }
    // Clocks count as part of the position, so the same placement reached at another move number
    // compares as different.
    if (a->halfMoveClock != b->halfMoveClock || a->moveNumber != b->moveNumber) {
        logDebug("halfMoveClock1=%d halfMoveClock2=%d\n", a->halfMoveClock, b->halfMoveClock);
        logDebug("moveNumber1=%d moveNumber2=%d\n", a->moveNumber, b->moveNumber);
        return 0;
    }
    for (int square = 0; square < 64; ++square) {
        if (a->board[square] != b->board[square]) {
            logDebug("piece diff!\n");
            dumpSquare(square);
            return 0;
        }
    }
    return 1;
}
