/*
 * Plays moves on a position and takes them back, keeping the board array, bitboards, hash keys,
 * counts and running balance in step. A make writes what it is about to overwrite into the
 * PlyRecord of the current ply and advances the ply; unmakeMove steps back and reads that same
 * record, so makes and unmakes must pair up like a stack. Hashes, colour sets and the balance are
 * restored whole, while piece counts, material signature and phase are reversed by arithmetic. The
 * light makes depend on storePlyState having run at the same ply, because unmakeMove reads those
 * fields too.
 */
#include "board/search_state.h"

#include "board/attacks.h"

void initializeBoardState(BoardState* state) {
    initializePosition(&state->position);
    for (int ply = 0; ply < 64; ++ply) {
        for (int& killer : state->plyRecords[ply].killerMove) killer = NO_MOVE;
    }
}

void setStartPosition(BoardState* state, const Position* position) {
    // Neither hashHistory nor the ply records are touched, so the keys of the game before the root
    // survive this call.
    state->ply = 0;
    state->position = *position;
    state->startPosition = *position;
}

// These values are the same for each move tried from one node, since an unmake brings them back.
// The move, captured piece, hash and balance are absent because both kinds of make write them.
void storePlyState(BoardState* state) {
    const Position& position = state->position;
    PlyRecord& record = state->plyRecords[state->ply];
    record.enPassantSquare = position.enPassantSquare;
    // A move shifts only the mover's own king, so the other king's square needs no saving.
    record.kingSquare = position.kingSquare[position.activeColor];
    record.castlingRights = position.castlingRights;
    record.halfMoveClock = position.halfMoveClock;
    record.allPieces = position.allPieces;
    record.piecesOfColor[WHITE] = position.piecesOfColor[WHITE];
    record.piecesOfColor[BLACK] = position.piecesOfColor[BLACK];
    record.pawnHashValue = position.pawnHashValue;
}

// The same table is also indexed directly by en passant square and by castling rights, so a change
// of layout affects those keys as well.
static inline std::uint64_t pieceKey(Piece piece, Square square) { return zobristKeys[piece * 64 + square]; }

// Adds a white-relative value for the mover: the balance counts black pieces negatively.
template <Color Mover>
static inline void addForMover(Position* position, PackedValue value) {
    if constexpr (Mover == WHITE) {
        position->balance += value;
    } else {
        position->balance -= value;
    }
}

// The position update shared by the full and the light makes. The full make also saves the
// per-node fields that the light makes expect storePlyState to have written.
template <Color Mover, bool Full>
static inline int makeMoveOf(BoardState* state, Move move) {
    constexpr Color opponent = 1 - Mover;
    Position* position = &state->position;
    const int ply = state->ply;
    PlyRecord& record = state->plyRecords[ply];

    // The record reference was taken with the old ply, so a move and its undo data belong to the
    // ply it was played from.
    state->ply = ply + 1;
    record.currentMove = move;
    record.hashValue = position->hashValue;
    state->hashHistory[ply + HASH_HISTORY_ROOT] = position->hashValue;
    record.balance = position->balance;

    const int previousEnPassant = position->enPassantSquare;
    // Complementing the whole key marks the change of side, and a second complement undoes it.
    // Exclusive-or commutes with complement, so the keys below may be applied before or after it.
    position->hashValue = ~position->hashValue;
    if (previousEnPassant != NO_SQUARE) position->hashValue ^= zobristKeys[previousEnPassant];
    // The en passant square has to be saved ahead of the null-move return, because unmakeMove
    // restores it for a null move as well.
    if constexpr (Full) {
        record.enPassantSquare = previousEnPassant;
        record.pawnHashValue = position->pawnHashValue;
    }
    position->activeColor = opponent;
    position->enPassantSquare = NO_SQUARE;

    const int from = getFromSquare(move), to = getToSquare(move);
    // Equal squares mean a null move: on the position only the side to move, the en passant square
    // and the hash have changed, and halfMoveClock stays as it was.
    if (from == to) return 0;

    if constexpr (Full) {
        record.kingSquare = position->kingSquare[Mover];
        record.castlingRights = position->castlingRights;
        record.allPieces = position->allPieces;
        record.halfMoveClock = position->halfMoveClock;
        record.piecesOfColor[WHITE] = position->piecesOfColor[WHITE];
        record.piecesOfColor[BLACK] = position->piecesOfColor[BLACK];
    }

    const Piece piece = position->board[from];
    const Piece captured = position->board[to];
    record.capturedPiece = captured;
    // One exclusive-or clears the origin bit and sets the target bit, provided the mover owns the
    // origin square and not the target.
    position->piecesOfColor[Mover] ^= squareMask[from] | squareMask[to];
    // Only the origin bit goes here. The target bit is set at the end from board[to], by which
    // time a promotion has put the new piece there.
    position->piecesOfType[piece] &= squareClearMask[from];
    position->hashValue ^= pieceKey(piece, from) ^ pieceKey(piece, to);

    const int rights = position->castlingRights & castlingMask[from] & castlingMask[to];
    // The comparison uses the saved rights. A light make finds them only if storePlyState ran at
    // this ply; a stale record would corrupt the hash.
    if (rights != record.castlingRights) {
        position->hashValue ^= zobristKeys[record.castlingRights] ^ zobristKeys[rights];
    }
    position->castlingRights = static_cast<std::uint8_t>(rights);

    position->halfMoveClock++;
    position->board[to] = piece;
    position->board[from] = NO_PIECE;
    addForMover<Mover>(position, pieceSquareValue[piece][to] - pieceSquareValue[piece][from]);

    if (captured != NO_PIECE) {
        position->numberOfPieces[opponent]--;
        position->halfMoveClock = 0;
        position->piecesOfColor[opponent] &= squareClearMask[to];
        position->piecesOfType[captured] &= squareClearMask[to];
        // Pawns stay out of the material signature and have their own count, which is what lets
        // isKpkpPosition read a signature of 0 as no pieces.
        if (pieceType(captured) == PAWN) {
            position->numberOfPawns[opponent]--;
            position->pawnHashValue ^= pieceKey(captured, to);
        } else {
            position->materialSignature -= static_cast<std::uint32_t>(materialIncrement[captured]);
        }
        position->hashValue ^= pieceKey(captured, to);
        // The balance was counting this piece for the opponent, so removing it is a gain for the
        // mover.
        addForMover<Mover>(position, pieceSquareValue[captured][to]);
        position->phaseWeightSum -= phaseWeight[captured];
        position->phase = getPhaseOfWeight(position->phaseWeightSum);
    }

    int result = 0;
    if (pieceType(piece) == PAWN) {
        position->halfMoveClock = 0;
        position->pawnHashValue ^= pieceKey(piece, from) ^ pieceKey(piece, to);
        // The square is recorded whether or not an enemy pawn could capture there. The mean of
        // both squares is the one jumped over: e2 to e4 gives e3.
        if (distance[from][to] == 2) {
            position->enPassantSquare = (from + to) / 2;
            position->hashValue ^= zobristKeys[position->enPassantSquare];
        } else if (to == previousEnPassant) {
            // The captured pawn stands on the target's file and the origin's rank: a pawn going
            // from e5 to d6 takes the one on d5. The target itself was empty, so the capture block
            // above did not run and the counts are adjusted here.
            const Square square = getSquare(getFile(to), getRank(from));
            const Piece pawn = position->board[square];
            record.restorePiece = pawn;
            record.restoreSquare = square;
            position->piecesOfColor[opponent] &= squareClearMask[square];
            position->piecesOfType[pawn] &= squareClearMask[square];
            position->hashValue ^= pieceKey(pawn, square);
            position->pawnHashValue ^= pieceKey(pawn, square);
            addForMover<Mover>(position, pieceSquareValue[pawn][square]);
            position->numberOfPieces[opponent]--;
            position->numberOfPawns[opponent]--;
            position->board[square] = NO_PIECE;
        } else if (getPromotionPiece(move) != 0) {
            // The move carries the piece type without a colour, so the mover's colour is or-ed in.
            const Piece promoted = getPromotionPiece(move) | Mover;
            record.restorePiece = piece;
            record.restoreSquare = from;
            position->board[to] = promoted;
            position->numberOfPawns[Mover]--;
            position->materialSignature += static_cast<std::uint32_t>(materialIncrement[promoted]);
            // The general code has already moved the pawn's key to the target square, so here it
            // is exchanged for the promoted piece's key.
            position->hashValue ^= pieceKey(piece, to) ^ pieceKey(promoted, to);
            addForMover<Mover>(position, pieceSquareValue[promoted][to] - pieceSquareValue[piece][to]);
            // The pawn hash gets no replacement key: with the pawn gone from both squares, it now
            // describes the remaining pawns alone.
            position->pawnHashValue ^= pieceKey(piece, to);
            position->phaseWeightSum += phaseWeight[promoted];
            position->phase = getPhaseOfWeight(position->phaseWeightSum);
        }
    } else if (pieceType(piece) == KING) {
        position->kingSquare[Mover] = to;
        if (distance[from][to] == 2) {
            // The rook lands on the square between the king's two squares: e1 to g1 gives f1.
            const Square rookFrom = rookFromForKingTo[to], rookTo = (from + to) / 2;
            const Piece rook = position->board[rookFrom];
            position->halfMoveClock = 0;
            record.rookTargetSquare = rookTo;
            record.restoreSquare = rookFrom;
            record.restorePiece = rook;
            record.rookTargetPiece = position->board[rookTo];
            position->piecesOfColor[Mover] ^= squareMask[rookFrom] | squareMask[rookTo];
            position->board[rookFrom] = NO_PIECE;
            position->board[rookTo] = rook;
            position->piecesOfType[rook] ^= squareMask[rookFrom] | squareMask[rookTo];
            position->hashValue ^= pieceKey(rook, rookFrom) ^ pieceKey(rook, rookTo);
            addForMover<Mover>(position, pieceSquareValue[rook][rookTo] - pieceSquareValue[rook][rookFrom]);
            // The king's target is left to the caller's check test after the move.
            const Bitboard before = position->allPieces;
            // allPieces is rebuilt only at the end, so both tests see the occupancy from before
            // castling. They cover the king's origin and the square it crosses. The move stays
            // made even when the result is 1, so the caller still has to take it back.
            result = (getAttackers(position, from, opponent, before) != 0 ||
                      getAttackers(position, rookTo, opponent, before) != 0)
                         ? 1
                         : 0;
        }
    }

    position->piecesOfType[position->board[to]] |= squareMask[to];
    position->allPieces = position->piecesOfColor[WHITE] | position->piecesOfColor[BLACK];
    return result;
}

int makeMove(BoardState* state, Move move) {
    return state->position.activeColor == WHITE ? makeMoveOf<WHITE, true>(state, move)
                                                : makeMoveOf<BLACK, true>(state, move);
}

// The side to move is not checked. Called with black to move, this would update the balance,
// counts and colour sets for the wrong side.
int makeWhiteMoveFast(BoardState* state, Move move) { return makeMoveOf<WHITE, false>(state, move); }

int makeBlackMoveFast(BoardState* state, Move move) { return makeMoveOf<BLACK, false>(state, move); }

void unmakeMove(BoardState* state) {
    Position* position = &state->position;
    const int ply = --state->ply;
    const PlyRecord& record = state->plyRecords[ply];
    const Move move = record.currentMove;
    // The make left the opponent as the side to move, so the mover is the other colour.
    const Color mover = 1 - position->activeColor, opponent = 1 - mover;
    position->activeColor = mover;
    position->hashValue = record.hashValue;
    position->enPassantSquare = record.enPassantSquare;

    const int from = getFromSquare(move), to = getToSquare(move);
    // A null move changed nothing further, and its full make returned before writing the remaining
    // record fields, so reading on would restore stale data.
    if (from == to) return;

    position->pawnHashValue = record.pawnHashValue;
    const Piece piece = position->board[to];
    position->piecesOfType[piece] &= squareClearMask[to];
    position->kingSquare[mover] = record.kingSquare;
    // After a promotion this briefly puts the promoted piece on the origin square. The block below
    // replaces it with the saved pawn, and the type bit is set only after that.
    position->board[from] = piece;
    position->board[to] = record.capturedPiece;

    if (getPromotionPiece(move) != 0) {
        position->numberOfPawns[mover]++;
        position->materialSignature -= static_cast<std::uint32_t>(materialIncrement[piece]);
        position->phaseWeightSum -= phaseWeight[piece];
        position->phase = getPhaseOfWeight(position->phaseWeightSum);
        position->board[record.restoreSquare] = record.restorePiece;
    }

    position->halfMoveClock = record.halfMoveClock;
    position->piecesOfType[position->board[from]] |= squareMask[from];
    position->castlingRights = record.castlingRights;
    // The colour sets come back whole, so the en passant and castling branches below have no
    // colour bits to repair.
    position->piecesOfColor[WHITE] = record.piecesOfColor[WHITE];
    position->piecesOfColor[BLACK] = record.piecesOfColor[BLACK];
    position->allPieces = record.allPieces;
    position->balance = record.balance;

    const Piece captured = record.capturedPiece;
    // A promotion that captures passes through both the block above and this one, each reversing
    // its own share of signature and phase.
    if (captured != NO_PIECE) {
        position->piecesOfType[captured] |= squareMask[to];
        position->numberOfPieces[opponent]++;
        if (pieceType(captured) == PAWN) {
            position->numberOfPawns[opponent]++;
        } else {
            position->materialSignature += static_cast<std::uint32_t>(materialIncrement[captured]);
        }
        position->phaseWeightSum += phaseWeight[captured];
        position->phase = getPhaseOfWeight(position->phaseWeightSum);
    } else if (to == record.enPassantSquare && pieceType(position->board[from]) == PAWN) {
        // En passant left NO_PIECE as the captured piece, so it is recognised by the target
        // square, and the pawn comes from restorePiece and restoreSquare.
        position->numberOfPieces[opponent]++;
        position->numberOfPawns[opponent]++;
        position->board[record.restoreSquare] = record.restorePiece;
        position->piecesOfType[record.restorePiece] |= squareMask[record.restoreSquare];
    } else if (pieceType(position->board[from]) == KING && distance[from][to] == 2) {
        // The king is already back on its square. Here the rook returns to where it came from and
        // its target square regains its former content.
        position->board[record.restoreSquare] = record.restorePiece;
        position->board[record.rookTargetSquare] = record.rookTargetPiece;
        position->piecesOfType[record.restorePiece] |= squareMask[record.restoreSquare];
        position->piecesOfType[record.restorePiece] &= squareClearMask[record.rookTargetSquare];
    }
}

int makeMoveFromSquares(int from, int to, int promotionPiece, BoardState* state) {
    makeMove(state, getPackedMove(from, to, promotionPiece));
    return 0;
}
