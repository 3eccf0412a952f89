#include "search/alphabeta.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/movegen.h"
#include "board/settings.h"
#include "evaluation/evaluation.h"
#include "evaluation/kpkp_bitbase.h"
#include "search/hash.h"
#include "search/history.h"
#include "search/quiescence.h"
#include "search/search.h"
#include "search/tablebase.h"

// The squares on a pawn's file and the two beside it, ahead of the square from the pawn's side:
// a pawn with no opposing pawn there is passed.
static constexpr auto passedPawnFront = [] {
    std::array<std::array<Bitboard, 64>, 2> table{};
    for (int square = 0; square < 64; ++square) {
        const int file = square & 7, rank = square >> 3;
        Bitboard files = 0x0101010101010101ULL << file;
        if (file > 0) files |= 0x0101010101010101ULL << (file - 1);
        if (file < 7) files |= 0x0101010101010101ULL << (file + 1);
        const Bitboard ahead = rank == 7 ? 0 : ~Bitboard{0} << (8 * (rank + 1));
        const Bitboard behind = (Bitboard{1} << (8 * rank)) - 1;
        table[WHITE][square] = files & ahead;
        table[BLACK][square] = files & behind;
    }
    return table;
}();
static_assert(passedPawnFront[WHITE][E4] == 0x3838383800000000ULL && passedPawnFront[BLACK][A2] == 0x3ULL);

static inline bool isPassedPawnSquare(const Position* position, Color color, Square square) {
    return (passedPawnFront[color][square] & position->piecesOfType[PAWN | getOpponent(color)]) == 0;
}

void updatePrincipalVariation(const PrincipalVariation* child, PrincipalVariation* line, Move move) {
    const int length = std::min(child->length, MAX_PLY_RECORDS - 1);
    line->moves[0] = static_cast<std::uint16_t>(move);
    for (int i = 0; i < length; ++i) line->moves[i + 1] = child->moves[i];
    line->length = length + 1;
}

int getMobilityCount(const Position* position, Color color, int limit) {
    const Color opponent = getOpponent(color);
    const Square king = position->kingSquare[color];
    const Bitboard own = position->piecesOfColor[color], theirs = position->piecesOfColor[opponent];
    // A piece is pinned when it alone stands between its king and an opposing slider of the line.
    Bitboard pinners = (emptyBoardMoves[ROOK][king] & getOrthogonalSliders(position, opponent)) |
                       (emptyBoardMoves[BISHOP][king] &
                        (position->piecesOfType[BISHOP | opponent] | position->piecesOfType[QUEEN | opponent]));
    Bitboard pinned = 0;
    for (Square pinner = popHighestSquare(&pinners); pinner != NO_SQUARE; pinner = popHighestSquare(&pinners)) {
        const Bitboard between = squaresBetween[king][pinner];
        if ((between & theirs) != 0) continue;
        const Bitboard blockers = between & own;
        if (blockers != 0 && (blockers & (blockers - 1)) == 0) pinned |= blockers;
    }
    const Bitboard occupancy = position->allPieces, targets = ~own;
    int count = 0;
    for (const Piece type : {KNIGHT, BISHOP, ROOK, QUEEN}) {
        Bitboard pieces = position->piecesOfType[type | color] & ~pinned;
        for (Square square = popHighestSquare(&pieces); square != NO_SQUARE; square = popHighestSquare(&pieces)) {
            count += getNumberOfSetSquares(getPieceAttacks(square, type, occupancy) & targets);
            if (count >= limit) return count;
        }
    }
    return count;
}

// The king-and-pawn table's own verdict on a position it covers: 0 draw, 1 win, 2 loss for the
// side to move, read exactly as the evaluation reads it.
static inline int getKpkpResult(const Position* position) {
    const auto pawnSquare = [position](Piece pawn) {
        const Bitboard pawns = position->piecesOfType[pawn];
        return pawns == 0 ? KPKP_NO_PAWN : static_cast<Square>(std::countr_zero(pawns));
    };
    return getKpkpValue(position->kingSquare[WHITE], pawnSquare(WHITE_PAWN), position->kingSquare[BLACK],
                        pawnSquare(BLACK_PAWN), position->activeColor);
}

// The threat test after a failed null move: true when the opponent's threat (the reply to the
// null move) follows from the move that led here, so that the reduced search that got here
// has to be repeated at full depth.
static inline bool isConnectedThreat(const Position* position, Move parentMove, Move threatMove) {
    const Square p1 = getFromSquare(parentMove), p2 = getToSquare(parentMove);
    const Square t1 = getFromSquare(threatMove), t2 = getToSquare(threatMove);
    if (t1 == p2) {
        // The piece just moved makes the threat: connected unless it could make it from where it
        // came from.
        if (t2 == p1) return false;
        if ((position->board[p2] & 2) != 0) {
            return !containsSquare(squaresBehind[p1][p2] | squaresBehind[p2][p1], t2);
        }
        return distance[p1][t2] > 1;
    }
    if ((position->board[t1] & 2) != 0 && containsSquare(squaresBetween[t1][t2], p1)) return true;
    if (t2 == p1) return true;
    const Bitboard toKing = squaresBetween[p2][position->kingSquare[position->activeColor]];
    return (position->board[p2] & 2) != 0 && containsSquare(toKing, t1) &&
           (toKing & position->allPieces) == squareMask[t1];
}

// Whether a late quiet move answers the null-move threat from t1 to t2 and so is searched.
static inline bool answersThreat(Position* position, Move move, Move threatMove) {
    const Square from = getFromSquare(move), to = getToSquare(move);
    const Square t1 = getFromSquare(threatMove), t2 = getToSquare(threatMove);
    const Piece piece = position->board[from], threatening = position->board[t1], threatened = position->board[t2];
    // a. The threatened piece steps away to a square where it is safe.
    if (from == t2 && getStaticExchangeValue(position, move) >= 0) return true;
    // b. A slider's threat from afar is blocked by a piece it does not outweigh.
    if ((threatening & 2) != 0 && pieceValue[threatening] >= pieceValue[piece] && distance[t1][t2] > 1 &&
        containsSquare(squaresBetween[t1][t2], to) && getStaticExchangeValue(position, move) >= 0) {
        return true;
    }
    // c. The threatened piece gains a defender.
    const Bitboard occupancy = position->allPieces;
    return pieceValue[threatened] > 0 && pieceValue[threatened] <= pieceValue[threatening] &&
           !containsSquare(getPieceAttacks(from, piece, occupancy), t2) &&
           containsSquare(getPieceAttacks(to, piece, occupancy), t2) && getStaticExchangeValue(position, move) >= 0;
}

int searchNode(SearchState* state, int alpha, int beta, const int ply, const int depth, const bool pvNode,
               const bool reduced, PrincipalVariation* out, const Move excludedMove) {
    Position* position = &state->position;
    PlyRecord* record = &state->plyRecords[ply];
    const PlyRecord* parent = &state->plyRecords[ply - 1];

    // Step 1. What the move into this node did, read from the parent's record; the static value
    // cached at this ply belongs to an earlier node.
    const Move parentMove = parent->currentMove & 0xffff;
    const bool inCheck = parent->moveGivesCheck != 0;
    const Color color = position->activeColor;
    const bool pawnOnSeventh = (position->piecesOfType[PAWN | color] & seventhRank[color]) != 0;
    record->staticValueValid = 0;

    // Step 2.
    if (ply >= state->selDepth) state->selDepth = ply + 1;

    // Step 3. Every child of this node writes its line into the local one.
    out->length = 0;
    PrincipalVariation line;
    line.moves[0] = NO_MOVE;
    line.length = 0;

    // Step 4. No depth left: the quiescence search counts and tests the node itself.
    if (depth <= 1) return searchQuiescence(state, alpha, beta, ply, 0, pvNode, out);

    // Steps 5 to 8. Node count and clock poll, stop test, fifty-move rule and repetition.
    if (countNodeAndTestStop(state)) return 0;
    if (isDrawByRule(state, ply)) return state->drawValue[color];

    const bool normalNode = excludedMove == NO_MOVE;
    const bool internalNode = excludedMove == NULL_MOVE;
    const bool singularNode = !normalNode && !internalNode;

    // Step 9. Tablebases know the exact result; at the first ply the root's own move list is
    // being decided and is left to the search.
    if (ply >= 2 && (pvNode || depth >= 12) && normalNode &&
        position->numberOfPieces[WHITE] + position->numberOfPieces[BLACK] <= 5 &&
        tablebasesAvailable.load(std::memory_order_relaxed) != 0) {
        const int value = probeTablebase(position);
        if (value != TB_NO_RESULT) {
            storeShared(state->tbHits, state->tbHits + 1);
            if (value == 0) return state->drawValue[color];
            return value > 0 ? value - ply : value + ply;
        }
    }

    // Step 10. King-and-pawn draws by the table itself: an ordinary evaluation may also sum to
    // exactly 0 in a position the table scores as a win.
    if (ply >= 2 && depth >= 8 && normalNode && isKpkpPosition(position) && getKpkpResult(position) == 0) return 0;

    // Step 11. Transposition table: every matching slot of the bucket, each decoded from one
    // copy. The deepest entry supplies the move, which must fit the position; only entries deep
    // enough end the node, and never on the principal variation, whose line must be searched.
    Move hashMove = NO_MOVE;
    int hashValue = 0;
    bool singularCandidate = false;
    if (!singularNode) {
        HashTable* table = state->hashTable;
        const std::uint64_t key = position->hashValue;
        HashEntry* bucket = getHashBucket(table, key);
        const int date = getHashTableDate(table);
        int hashMoveDepth = 0;
        for (int slot = 0; slot < HASH_BUCKET_SIZE; ++slot) {
            HashEntry entry = loadHashEntry(bucket + slot);
            if (!isMatchingHashEntry(entry, key)) continue;
            refreshHashEntryDate(bucket + slot, &entry, key, date);
            const int storedDepth = getHashEntryDepth(&entry) - 3;
            if (hashMove == NO_MOVE || storedDepth > hashMoveDepth) {
                hashMove = getHashEntryMove(&entry);
                hashMoveDepth = storedDepth;
            }
            hashValue = convertValueFromHash(getHashEntryValue(&entry), ply);
            if (hashMove != NO_MOVE) {
                if (isPseudoLegalMove(position, hashMove) == 0) {
                    hashMove = NO_MOVE;
                    out->length = 0;
                } else if (state->callback != nullptr) {
                    updatePrincipalVariation(&line, out, hashMove);
                }
            }
            const int flag = getHashEntryFlag(&entry);
            if (!pvNode && normalNode && 2 * storedDepth >= depth) {
                // A mate bound is only a bound: it ends the node with the window's edge.
                if (flag == HASH_EXACT) return hashValue;
                if (flag == HASH_LOWER_BOUND && hashValue >= beta)
                    return hashValue > MATE_SCORE_LIMIT ? beta : hashValue;
                if (flag == HASH_UPPER_BOUND && hashValue <= alpha) {
                    return hashValue < -MATE_SCORE_LIMIT ? alpha : hashValue;
                }
            }
            if (normalNode && depth >= (pvNode ? 12 : 16) && hashMove != NO_MOVE && flag == HASH_LOWER_BOUND &&
                2 * storedDepth >= depth - 6) {
                singularCandidate = true;
            }
        }
    }

    // Step 12. The ply records end here.
    if (ply >= 64) return getCachedEvaluation(state, ply);

    // Step 13. Mate-distance pruning: nothing below can mate sooner than this ply allows. Only the
    // final store compares with the alpha of the call.
    int alphaP = alpha, betaP = beta;
    if (!inCheck && alphaP < ply - MATE_VALUE) {
        if (ply - MATE_VALUE >= beta) return ply - MATE_VALUE;
        alphaP = ply - MATE_VALUE;
    }
    if (MATE_VALUE + 1 - ply < betaP) {
        betaP = MATE_VALUE + 1 - ply;
        if (alphaP >= betaP) return betaP;
    }

    // Step 14. The light makes of the children restore only what this stores.
    storePlyState(state);

    // Step 15a. Razoring: far below alpha with little depth left, trust the quiescence search.
    if (!pvNode && depth / 2 <= 3 && !inCheck && parentMove != NULL_MOVE && normalNode && hashMove == NO_MOVE &&
        alphaP >= -MATE_SCORE_LIMIT && betaP <= MATE_SCORE_LIMIT && !pawnOnSeventh) {
        const int margin = alphaP - razorMargin[depth / 2];
        if (getCachedEvaluation(state, ply) < margin) {
            const int value = searchQuiescence(state, margin - 1, margin, ply, 0, false, out);
            if (value < margin) return value;
        }
    }

    // Step 15b. Static null-move pruning: far above beta with little depth left, and with pieces
    // enough that passing would not be zugzwang.
    if (!pvNode && depth <= 7 && !inCheck && alphaP >= -MATE_SCORE_LIMIT && normalNode && betaP <= MATE_SCORE_LIMIT &&
        getNumberOfNonPawns(position, color) >= 2) {
        const int staticValue = getCachedEvaluation(state, ply);
        if (staticValue > betaP + 10 * depth + 70) return staticValue;
    }

    // Step 15c. Null move: if passing still holds beta, a move will too. Needs pieces with moves,
    // against zugzwang. Its line's first move is the opponent's threat.
    Move threatMove = NO_MOVE;
    if (!inCheck && depth >= 4 && !pvNode && alphaP >= -29999 && normalNode &&
        getNumberOfNonPawns(position, color) >= 2 && getMobilityCount(position, color, 6) >= 6 &&
        getCachedEvaluation(state, ply) >= betaP - readSetting(threatLimit)) {
        const int nullDepth =
            getNullMoveDepth(depth, getCachedEvaluation(state, ply) > betaP + readSetting(valuePawnEndgame));
        makeMoveFast(state, NULL_MOVE);
        record->moveGivesCheck = 0;
        const int value = -searchNode(state, -betaP, -betaP + 1, ply + 1, nullDepth, false, false, &line, NO_MOVE);
        unmakeMove(state);
        if (line.length > 0) threatMove = line.moves[0];
        if (value >= betaP) {
            if (depth <= 11) return std::min(value, MATE_VALUE + 1 - ply);
            // Deep cutoffs are verified by a shallower real search against zugzwang.
            const int verified = searchNode(state, alphaP, betaP, ply, depth - 10, false, false, &line, NULL_MOVE);
            if (verified >= betaP) return value;
        } else if (reduced && depth >= 10 && threatMove != NO_MOVE &&
                   isConnectedThreat(position, parentMove, threatMove)) {
            // Step 15d. The reduced move into this node allowed the threat: fail high at the
            // parent, which searches the move again unreduced.
            return betaP - 1;
        }
    }

    // Step 15e. Internal iterative deepening: without a hash move, a shallower search of this
    // node supplies one.
    if (hashMove == NO_MOVE && depth >= (pvNode ? 6 : 14) &&
        (pvNode || (!inCheck && getCachedEvaluation(state, ply) >= betaP - 100))) {
        searchNode(state, alphaP, betaP, ply, pvNode ? depth - 4 : depth / 2, pvNode, false, &line,
                   normalNode ? NULL_MOVE : excludedMove);
        if (line.length > 0 && isPseudoLegalMove(position, line.moves[0]) != 0) hashMove = line.moves[0];
    }

    // Step 16. The move loop. Set-up: killers two plies up are offered when this ply has none.
    record->killerMove[2] = ply >= 2 ? state->plyRecords[ply - 2].killerMove[0] : NO_MOVE;
    record->killerMove[3] = ply >= 2 ? state->plyRecords[ply - 2].killerMove[1] : NO_MOVE;
    MoveList list;
    initializeStandardMoveList(&list, position, record, state->historyValue, hashMove, inCheck ? 1 : 0);

    std::uint16_t* historyValue = state->historyValue;
    std::uint16_t* historyTried = state->historyTried;
    int best = -MATE_VALUE;
    Move bestMove = NO_MOVE;
    bool bestMoveIsQuiet = false;
    int bestMoveIndex = 0, bestMoveKiller = NO_MOVE;
    int moveCount = 0;
    std::uint16_t quietMoves[MAX_MOVES];
    int quietCount = 0;
    const bool nearRoot = ply <= std::min(state->iteration, 32);
    const bool latePruning = !pvNode && !inCheck && !pawnOnSeventh && !internalNode;

    // A recapture answers a capture on the square just taken. A null move captured nothing,
    // whatever its record still holds from an earlier move at that ply.
    const Square parentTo = getToSquare(parentMove);
    const bool parentCaptured = parentMove != NULL_MOVE &&
                                (parent->capturedPiece != NO_PIECE ||
                                 (pieceType(position->board[parentTo]) == PAWN && parentTo == parent->enPassantSquare));
    const bool parentCapturedPiece =
        parentMove != NULL_MOVE && parent->capturedPiece != NO_PIECE && pieceType(parent->capturedPiece) != PAWN;

    for (Move move = getNextMove(&list); move != NO_MOVE; move = getNextMove(&list)) {
        // Loop step 1. Classes, from the position before the move.
        const int stage = getCurrentStage(&list);
        const Square from = getFromSquare(move), to = getToSquare(move);
        const Piece piece = position->board[from], captured = position->board[to];
        const int historyIndex = getHistoryIndex(move, position);
        const bool isCapture = captured != NO_PIECE;
        const bool isPieceCapture = isCapture && pieceType(captured) != PAWN;
        const bool isEnPassant = pieceType(piece) == PAWN && to == position->enPassantSquare;
        const bool isQuiet = !isCapture && getPromotionPiece(move) == 0 && !isEnPassant;
        const bool isRecapture = isCapture && parentCaptured && to == parentTo;
        const bool isPieceRecapture = isRecapture && isPieceCapture && parentCapturedPiece;

        // Loop step 2.
        if (singularNode && isSameMove(move, excludedMove)) continue;

        // Loop step 3. Late quiet moves with a poor record are not searched, unless they may be
        // passed pawns, castling or checks, or answer the null-move threat.
        if (isQuiet && latePruning && moveCount >= 3 && best >= -MATE_SCORE_LIMIT &&
            !(pieceType(piece) == PAWN && isPassedPawnSquare(position, color, to)) &&
            !(pieceType(piece) == KING && distance[from][to] == 2)) {
            const bool candidate = isLateMovePruningCandidate(depth, moveCount, state->historySuccess[historyIndex],
                                                              historyTried[historyIndex]);
            if (candidate && givesDirectOrDiscoveredCheck(position, move) == 0 &&
                (threatMove == NO_MOVE || !answersThreat(position, move, threatMove))) {
                continue;
            }
        }

        // Loop steps 4 and 5. Legality after the light make; the child reads the check flag.
        if (makeMoveFast(state, move) != 0 || isPassiveKingSafe(position) == 0) {
            unmakeMove(state);
            continue;
        }
        const bool givesCheck = isActiveKingSafe(position) == 0;
        record->moveGivesCheck = givesCheck ? 1 : 0;

        // Loop step 6. Extensions in half-plies.
        int extension = 0;
        if (!inCheck) {
            extension = isPieceRecapture ? 1 : 0;
        } else if (list.numberOfMoves < 2) {
            extension = 2;
        } else if (list.numberOfMoves == 2) {
            extension = (pvNode || isPieceRecapture) ? 1 : 0;
        } else {
            extension = isPieceRecapture ? 1 : 0;
        }
        if (givesCheck) extension = 2;
        if (pvNode) {
            const Color mover = getOpponent(position->activeColor);
            const int rank = getRank(getRelativeSquare(to, mover));
            if (pieceType(position->board[to]) == PAWN &&
                (rank == 5 || rank == 6 || isPassedPawnSquare(position, mover, to))) {
                extension = 2;
            }
            if (isRecapture) extension = 2;
            if (isPieceCapture &&
                (depth >= 12 || (getNumberOfNonPawns(position, WHITE) <= 2 &&
                                 getNumberOfNonPawns(position, WHITE) == getNumberOfNonPawns(position, BLACK)))) {
                extension = 2;
            }
        }
        // The singular test: when every other move fails well below the table's lower bound,
        // the hash move alone holds the node and is searched deeper.
        if (singularCandidate && nearRoot && extension <= 1 && isSameMove(move, hashMove) && hashValue >= -29959 &&
            hashValue <= 30040) {
            unmakeMove(state);
            PrincipalVariation singularLine;
            singularLine.moves[0] = NO_MOVE;
            singularLine.length = 0;
            const int value = searchNode(state, hashValue - 41, hashValue - 40, ply, depth / 2, false, false,
                                         &singularLine, hashMove);
            makeMoveFast(state, move);
            record->moveGivesCheck = givesCheck ? 1 : 0;
            if (value < hashValue - 40) extension = 2;
        }
        if (internalNode && !givesCheck) extension = 0;

        // Loop step 7.
        const int newDepth = depth - 2 + (nearRoot ? extension : 0);

        // Loop step 8. Late-move reductions of quiet moves that are not killers and not passed pawns.
        int reduction = 0;
        if (!inCheck && extension == 0 && isQuiet && depth >= 6 && stage != STAGE_CAPTURES && stage != STAGE_KILLERS &&
            !internalNode && !(pieceType(piece) == PAWN && isPassedPawnSquare(position, color, to))) {
            const int row = std::min(depth / 2, 63), column = std::min(moveCount, 63);
            reduction = pvNode ? pvReductionTable[row][column] : nonPvReductionTable[row][column];
        }

        // Loop step 9. Principal-variation search: the first move with the open window, the
        // others with a zero window first; a reduced move that beats alpha is searched again.
        int value;
        if (!pvNode || moveCount == 0) {
            value = -searchNode(state, -betaP, -alphaP, ply + 1, newDepth - reduction, pvNode, reduction != 0, &line,
                                NO_MOVE);
            if (reduction > 0 && value > alphaP) {
                value = -searchNode(state, -betaP, -alphaP, ply + 1, newDepth, pvNode, false, &line, NO_MOVE);
            }
        } else {
            value = -searchNode(state, -alphaP - 1, -alphaP, ply + 1, newDepth - reduction, false, reduction != 0,
                                &line, NO_MOVE);
            if (reduction > 0 && value > alphaP) {
                value = -searchNode(state, -alphaP - 1, -alphaP, ply + 1, newDepth, false, false, &line, NO_MOVE);
            }
            if (value > alphaP)
                value = -searchNode(state, -betaP, -alphaP, ply + 1, newDepth, true, false, &line, NO_MOVE);
        }

        // Loop steps 10 and 11. A quiet move that did not raise best loses history.
        unmakeMove(state);
        ++moveCount;
        if (isQuiet && !singularNode) {
            if (quietCount < MAX_MOVES) quietMoves[quietCount++] = static_cast<std::uint16_t>(historyIndex);
            if (value <= best) historyValue[historyIndex] -= historyValue[historyIndex] * depth / 256;
        }

        // Loop step 12. A stopped search's values mean nothing.
        if (isSearchAbandoned(state)) return 0;

        // Loop step 13.
        if (value > best) {
            if (state->callback != nullptr) updatePrincipalVariation(&line, out, move);
            best = value;
            if (value > alphaP) {
                bestMove = move & 0xffff;
                bestMoveIsQuiet = isQuiet;
                bestMoveIndex = historyIndex;
                bestMoveKiller = bestMove | (piece << 16);
                if (value >= betaP) break;
                alphaP = value;
            }
        }
    }

    // End of the loop, step 1. No legal move: mate or stalemate; a singular test without another
    // move finds the hash move singular.
    if (moveCount == 0) {
        if (singularNode) return betaP - 1;
        best = inCheck ? ply - MATE_VALUE : state->drawValue[color];
    }

    // Step 3. A quiet move that raised alpha earns history and a killer slot; at a cutoff every
    // quiet move searched is counted as tried and the cutoff move as a success.
    if (bestMove != NO_MOVE && bestMoveIsQuiet && !singularNode) {
        historyValue[bestMoveIndex] += (HISTORY_MAX - historyValue[bestMoveIndex]) * depth / 256;
        registerKillerMove(record->killerMove, bestMoveKiller);
        if (best >= betaP) {
            for (int i = 0; i < quietCount; ++i) {
                if (++historyTried[quietMoves[i]] > HISTORY_MAX - 1) halveHistoryCounters(state);
            }
            state->historySuccess[bestMoveIndex] += 1;
        }
    }

    // Step 4 and the final store. Singular tests and stopped searches leave the table alone.
    if (singularNode || loadShared(state->searchStatus) != STATUS_RUNNING) return best;
    const int flag = best <= alpha ? HASH_UPPER_BOUND : best >= betaP ? HASH_LOWER_BOUND : HASH_EXACT;
    const int depthByte = depth / 2 + 3;
    const int value = convertValueToHash(best, ply);
    HashTable* table = state->hashTable;
    const std::uint64_t key = position->hashValue;
    HashEntry* bucket = getHashBucket(table, key);
    const int date = getHashTableDate(table);
    // Over the first matching slot that is not deeper; else over the oldest, then shallowest.
    int choice = 0, bestScore = 0;
    HashEntry chosen{};
    for (int slot = 0; slot < HASH_BUCKET_SIZE; ++slot) {
        const HashEntry entry = loadHashEntry(bucket + slot);
        const int storedDepth = static_cast<std::uint8_t>(entry.data >> 16);
        const int storedDate = getHashEntryDate(&entry);
        if (isMatchingHashEntry(entry, key) && static_cast<std::int8_t>(depthByte) >= storedDepth) {
            const Move kept = bestMove == NO_MOVE ? getHashEntryMove(&entry) : bestMove;
            storeHashEntry(bucket + slot, key, packHashData(value, depthByte, kept, date, flag));
            if (storedDate != date) countHashEntryUse(table);
            return best;
        }
        const int score = ((date + 16 - storedDate) & 15) * 256 - storedDepth;
        if (slot == 0) chosen = entry;
        if (score > bestScore) bestScore = score, choice = slot, chosen = entry;
    }
    storeHashEntry(bucket + choice, key, packHashData(value, depthByte, bestMove, date, flag));
    if (chosen.key == 0 || getHashEntryDate(&chosen) != date) countHashEntryUse(table);
    return best;
}
