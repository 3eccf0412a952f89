// Builds the king-and-pawn table: the exact result of every position in which each side has a
// king and at most one pawn, white to move, in the evaluation's 2-bit layout.
//
// The analysis is a retrograde solution of win, draw and loss from the side to move's view. A
// position is stored in the frame of its side to move ("own" men, pawns moving up) so that a
// black-to-move position is its colour-exchanged white-to-move one and one table serves both.
// A promotion leaves the table's domain, so the endings it leads to are solved exactly in the
// same run, in dependency order: a piece against a bare king, king and pawn against king, a
// piece against a piece, a piece against a pawn, and last both pawns. Inside each group of
// endings that reach each other by quiet moves, every position first looks at its moves once:
// moves into an already solved ending (captures, promotions) decide it or cap it at a draw, and
// the quiet moves are counted. Then wins and losses are pushed back through un-moves until
// nothing changes; what is left is a draw. After solving, every position of every ending is
// checked against its moves, and the program fails when one disagrees.
//
// A double step past an enemy pawn that can take it en passant leads to a position with an en
// passant square, which no table holds: that move is valued by the replies of the position,
// the en passant capture among them.
//
// Usage: kpkp_generator OUTPUT [THREADS]. Writes the 153,664 little-endian 64-bit words to a
// temporary file beside OUTPUT and renames it; exits non-zero on any failure, leaving no output.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Men besides the kings; a side has at most one.
enum ManType : int { NONE, PAWN, KNIGHT, BISHOP, ROOK, QUEEN };
constexpr int TYPE_COUNT = 6;
constexpr int CONFIG_COUNT = TYPE_COUNT * TYPE_COUNT;
static const char* const manLetters = "-PNBRQ";

// Working states of one position, one byte each. 1..63: undecided, with the number of quiet moves
// not yet known to lose (plus one when a move out of the group already draws).
constexpr std::uint8_t WIN_PENDING = 64, LOSS_PENDING = 65, WON = 66, LOST = 67, DRAWN = 68, ILLEGAL = 69;
constexpr std::uint8_t MAX_COUNTER = 63;

// Results from the side to move's view, as the table stores them.
constexpr int DRAW = 0, WIN = 1, LOSS = 2;
constexpr int negateResult(int result) { return result == DRAW ? DRAW : 3 - result; }
static_assert(negateResult(WIN) == LOSS && negateResult(LOSS) == WIN && negateResult(DRAW) == DRAW);

// A position in the frame of the side to move: index 0 is the side to move, 1 the other side.
// The side to move's pawn moves towards rank 8, the other side's towards rank 1.
struct Board {
    int king[2];
    int square[2];  // square of the extra man, -1 without one
    int type[2];
};

constexpr int getFile(int square) { return square & 7; }
constexpr int getRank(int square) { return square >> 3; }
static int getDistance(int a, int b) {
    return std::max(std::abs(getFile(a) - getFile(b)), std::abs(getRank(a) - getRank(b)));
}
constexpr std::uint64_t bit(int square) { return std::uint64_t{1} << square; }

constexpr int getConfig(int ownType, int otherType) { return ownType * TYPE_COUNT + otherType; }
static int getConfig(const Board& board) { return getConfig(board.type[0], board.type[1]); }
static int getManCount(int config) { return 2 + (config / TYPE_COUNT != NONE) + (config % TYPE_COUNT != NONE); }
static std::uint32_t getConfigSize(int config) { return std::uint32_t{1} << (6 * getManCount(config)); }

// Men in index order: own king, other king, own man, other man; six bits each.
static std::uint32_t getIndex(const Board& board) {
    std::uint32_t index = static_cast<std::uint32_t>(board.king[0] | (board.king[1] << 6));
    int shift = 12;
    for (int side = 0; side < 2; ++side) {
        if (board.type[side] == NONE) continue;
        index |= static_cast<std::uint32_t>(board.square[side]) << shift;
        shift += 6;
    }
    return index;
}

static Board decodeIndex(int config, std::uint32_t index) {
    Board board;
    board.type[0] = config / TYPE_COUNT;
    board.type[1] = config % TYPE_COUNT;
    board.king[0] = static_cast<int>(index & 63);
    board.king[1] = static_cast<int>((index >> 6) & 63);
    int shift = 12;
    for (int side = 0; side < 2; ++side) {
        board.square[side] = -1;
        if (board.type[side] == NONE) continue;
        board.square[side] = static_cast<int>((index >> shift) & 63);
        shift += 6;
    }
    return board;
}

// The same position seen by the other side: colours exchanged, board mirrored vertically.
static Board exchangeSides(const Board& board) {
    Board result;
    for (int side = 0; side < 2; ++side) {
        result.king[side] = board.king[1 - side] ^ 56;
        result.type[side] = board.type[1 - side];
        result.square[side] = board.type[1 - side] == NONE ? -1 : board.square[1 - side] ^ 56;
    }
    return result;
}

static std::uint64_t getOccupancy(const Board& board) {
    std::uint64_t occupancy = bit(board.king[0]) | bit(board.king[1]);
    for (int side = 0; side < 2; ++side)
        if (board.type[side] != NONE) occupancy |= bit(board.square[side]);
    return occupancy;
}

struct Step {
    int fileStep, rankStep;
};
constexpr Step kingSteps[8] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr Step knightSteps[8] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};

// The square one step away, or -1 off the board.
static int getStepSquare(int square, Step step) {
    const int file = getFile(square) + step.fileStep, rank = getRank(square) + step.rankStep;
    return file < 0 || file > 7 || rank < 0 || rank > 7 ? -1 : file + 8 * rank;
}

// Squares a piece of the type on the square attacks (sliders stop at the first occupied square).
static std::uint64_t getPieceAttacks(int type, int square, std::uint64_t occupancy) {
    std::uint64_t attacks = 0;
    if (type == KNIGHT) {
        for (Step step : knightSteps)
            if (const int target = getStepSquare(square, step); target >= 0) attacks |= bit(target);
        return attacks;
    }
    const int first = type == BISHOP ? 4 : 0, last = type == ROOK ? 4 : 8;
    for (int direction = first; direction < last; ++direction) {
        for (int target = getStepSquare(square, kingSteps[direction]); target >= 0;
             target = getStepSquare(target, kingSteps[direction])) {
            attacks |= bit(target);
            if (occupancy & bit(target)) break;
        }
    }
    return attacks;
}

// Whether the side's men attack the target square.
static bool attacksSquare(const Board& board, int side, int target, std::uint64_t occupancy) {
    if (getDistance(board.king[side], target) == 1) return true;
    const int type = board.type[side], from = board.square[side];
    if (type == NONE) return false;
    if (type == PAWN) {
        const int forward = side == 0 ? 8 : -8;
        return (getFile(from) > 0 && target == from + forward - 1) ||
               (getFile(from) < 7 && target == from + forward + 1);
    }
    return (getPieceAttacks(type, from, occupancy) & bit(target)) != 0;
}

static bool isInCheck(const Board& board) { return attacksSquare(board, 1, board.king[0], getOccupancy(board)); }

// A position that can stand with the side to move to move: distinct squares, pawns off the
// first and last ranks, kings apart, the other side not in check.
static bool isLegal(const Board& board) {
    std::uint64_t occupancy = 0;
    int men = 0;
    auto place = [&](int square) {
        occupancy |= bit(square);
        ++men;
    };
    place(board.king[0]);
    place(board.king[1]);
    for (int side = 0; side < 2; ++side) {
        if (board.type[side] == NONE) continue;
        if (board.type[side] == PAWN && (board.square[side] < 8 || board.square[side] > 55)) return false;
        place(board.square[side]);
    }
    if (__builtin_popcountll(occupancy) != men) return false;
    if (getDistance(board.king[0], board.king[1]) < 2) return false;
    return !attacksSquare(board, 0, board.king[1], occupancy);
}

// One legal move: the position after it, from the new side to move's view.
struct Successor {
    int config;
    std::uint32_t index;
    int doubleStepFrom;  // the pawn's square before a double step, else -1
};
constexpr int MAX_MOVES = 64;

// Every legal move of the side to move. With an en passant square, a pawn of the side to move may
// also take the pawn that has just passed it.
static int generateSuccessors(const Board& board, Successor moves[MAX_MOVES], int enPassantSquare = -1) {
    int count = 0;
    const std::uint64_t occupancy = getOccupancy(board);
    auto add = [&](Board next, int doubleStepFrom) {
        if (attacksSquare(next, 1, next.king[0], getOccupancy(next))) return;
        const Board seen = exchangeSides(next);
        moves[count++] = {getConfig(seen), getIndex(seen), doubleStepFrom};
    };
    auto addCapturing = [&](Board next, int target) {
        if (next.type[1] != NONE && next.square[1] == target) {
            next.type[1] = NONE;
            next.square[1] = -1;
        }
        add(next, -1);
    };
    for (Step step : kingSteps) {
        const int target = getStepSquare(board.king[0], step);
        if (target < 0 || target == board.king[1] || (board.type[0] != NONE && target == board.square[0])) continue;
        Board next = board;
        next.king[0] = target;
        addCapturing(next, target);
    }
    const int type = board.type[0], from = board.square[0];
    if (type == NONE) return count;
    if (type != PAWN) {
        std::uint64_t targets = getPieceAttacks(type, from, occupancy) & ~(bit(board.king[0]) | bit(board.king[1]));
        while (targets) {
            const int target = __builtin_ctzll(targets);
            targets &= targets - 1;
            Board next = board;
            next.square[0] = target;
            addCapturing(next, target);
        }
        return count;
    }
    auto addPawnMove = [&](int target, bool capture) {
        Board next = board;
        next.square[0] = target;
        if (capture) {
            next.type[1] = NONE;
            next.square[1] = -1;
        }
        if (target < 56) return add(next, -1);
        for (int promotion : {QUEEN, ROOK, BISHOP, KNIGHT}) {
            next.type[0] = promotion;
            add(next, -1);
        }
    };
    if (!(occupancy & bit(from + 8))) {
        addPawnMove(from + 8, false);
        if (from < 16 && !(occupancy & bit(from + 16))) {
            Board next = board;
            next.square[0] = from + 16;
            add(next, from);
        }
    }
    for (int target : {getFile(from) > 0 ? from + 7 : -1, getFile(from) < 7 ? from + 9 : -1}) {
        if (target < 0) continue;
        if (board.type[1] != NONE && board.square[1] == target) addPawnMove(target, true);
        if (target == enPassantSquare && board.type[1] == PAWN && board.square[1] == target - 8) {
            Board next = board;
            next.square[0] = target;
            next.type[1] = NONE;
            next.square[1] = -1;
            add(next, -1);
        }
    }
    return count;
}

// The tables of all endings, one byte per position, indexed by getIndex.
static std::vector<std::uint8_t> tables[CONFIG_COUNT];
static bool solved[CONFIG_COUNT];

static std::uint8_t loadState(int config, std::uint32_t index) {
    return std::atomic_ref<std::uint8_t>(tables[config][index]).load(std::memory_order_relaxed);
}

static int getResult(std::uint8_t state) { return state == WON ? WIN : state == LOST ? LOSS : DRAW; }

[[noreturn]] static void fail(const char* message) {
    std::fprintf(stderr, "kpkp_generator: %s\n", message);
    std::exit(1);
}

// Result of a solved ending's legal position.
static int getSolvedResult(int config, std::uint32_t index) {
    if (!solved[config]) fail("a move leads into an ending that is not solved yet");
    const std::uint8_t state = tables[config][index];
    if (state == ILLEGAL) fail("a legal move leads to an illegal position");
    return getResult(state);
}

// How a double step counts for the side that plays it, when the enemy pawn may take en passant.
enum DoubleStepKind { ORDINARY_STEP, CAPPED_AT_DRAW, STEP_WINS, STEP_LOSES, STEP_DRAWS };

// The double step of the own pawn from the square, in a position with both pawns. Without the
// capture it is an ordinary quiet move. With it, the reply position's value is the better of the
// capture and the position's other moves: a capture that wins for the opponent makes the step
// lose, one that loses leaves an ordinary move, one that draws caps the step at a draw.
static DoubleStepKind classifyDoubleStep(const Board& board, int from) {
    const int target = from + 16, enemy = board.square[1];
    if (board.type[0] != PAWN || board.type[1] != PAWN) return ORDINARY_STEP;
    if (getRank(enemy) != getRank(target) || std::abs(getFile(enemy) - getFile(target)) != 1) return ORDINARY_STEP;
    // After the capture the mover has a bare king against the pawn on the square passed over.
    Board captured{{board.king[0], board.king[1]}, {-1, from + 8}, {NONE, PAWN}};
    const int afterCapture = getSolvedResult(getConfig(captured), getIndex(captured));
    Board stepped = board;
    stepped.square[0] = target;
    Successor replies[MAX_MOVES];
    if (generateSuccessors(exchangeSides(stepped), replies) == 0)
        return afterCapture == WIN ? STEP_WINS : afterCapture == LOSS ? STEP_LOSES : STEP_DRAWS;
    return afterCapture == LOSS ? STEP_LOSES : afterCapture == WIN ? ORDINARY_STEP : CAPPED_AT_DRAW;
}

// Runs the body over [0, count) in chunks on the worker threads.
template <typename Body>
static void parallelFor(std::uint32_t count, int threadCount, const Body& body) {
    constexpr std::uint32_t CHUNK = 1 << 14;
    std::atomic<std::uint32_t> next{0};
    auto work = [&] {
        for (;;) {
            const std::uint32_t begin = next.fetch_add(CHUNK, std::memory_order_relaxed);
            if (begin >= count) return;
            const std::uint32_t end = std::min(count, begin + CHUNK);
            for (std::uint32_t index = begin; index < end; ++index) body(index);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 1; i < threadCount; ++i) threads.emplace_back(work);
    work();
    for (std::thread& thread : threads) thread.join();
}

static bool isInGroup(const std::vector<int>& group, int config) {
    return std::find(group.begin(), group.end(), config) != group.end();
}

// The first look at every position: legality, mate and stalemate, moves out of the group, and
// the count of quiet moves.
static void initializePositions(const std::vector<int>& group, int config, int threadCount) {
    tables[config].assign(getConfigSize(config), ILLEGAL);
    parallelFor(getConfigSize(config), threadCount, [&](std::uint32_t index) {
        const Board board = decodeIndex(config, index);
        if (!isLegal(board)) return;
        Successor moves[MAX_MOVES];
        const int moveCount = generateSuccessors(board, moves);
        bool wins = false, draws = false;
        int quietMoves = 0;
        for (int i = 0; i < moveCount; ++i) {
            const Successor& move = moves[i];
            if (!isInGroup(group, move.config)) {
                const int result = negateResult(getSolvedResult(move.config, move.index));
                wins |= result == WIN;
                draws |= result == DRAW;
                continue;
            }
            switch (move.doubleStepFrom < 0 ? ORDINARY_STEP : classifyDoubleStep(board, move.doubleStepFrom)) {
                case ORDINARY_STEP:
                case CAPPED_AT_DRAW: ++quietMoves; break;
                case STEP_WINS: wins = true; break;
                case STEP_DRAWS: draws = true; break;
                case STEP_LOSES: break;
            }
        }
        if (quietMoves + draws > MAX_COUNTER) fail("too many quiet moves");
        std::uint8_t state;
        if (moveCount == 0)
            state = isInCheck(board) ? LOSS_PENDING : DRAWN;
        else if (wins)
            state = WIN_PENDING;
        else if (quietMoves == 0)
            state = draws ? DRAWN : LOSS_PENDING;
        else
            state = static_cast<std::uint8_t>(quietMoves + draws);
        tables[config][index] = state;
    });
}

// A position reached by an un-move: its index and board, and the pawn's square before a double step (else -1).
struct Predecessor {
    std::uint32_t index;
    int doubleStepFrom;
    Board board;
};

// Every position of the preceding ending from which the other side (the side that just moved)
// reached this one by a quiet move: the moving man goes back to an empty square.
static int generatePredecessors(const Board& board, Predecessor out[MAX_MOVES]) {
    int count = 0;
    const std::uint64_t occupancy = getOccupancy(board);
    auto add = [&](Board before, int doubleStepFrom) {
        const Board seen = exchangeSides(before);
        out[count++] = {getIndex(seen), doubleStepFrom < 0 ? -1 : doubleStepFrom ^ 56, seen};
    };
    for (Step step : kingSteps) {
        const int origin = getStepSquare(board.king[1], step);
        if (origin < 0 || (occupancy & bit(origin))) continue;
        Board before = board;
        before.king[1] = origin;
        add(before, -1);
    }
    const int type = board.type[1], square = board.square[1];
    if (type == NONE) return count;
    if (type == PAWN) {
        // The other side's pawn moves towards rank 1 in this frame, so it came from above.
        if (square + 8 <= 55 && !(occupancy & bit(square + 8))) {
            Board before = board;
            before.square[1] = square + 8;
            add(before, -1);
            if (getRank(square) == 4 && !(occupancy & bit(square + 16))) {
                before.square[1] = square + 16;
                add(before, square + 16);
            }
        }
        return count;
    }
    std::uint64_t origins = getPieceAttacks(type, square, occupancy) & ~occupancy;
    while (origins) {
        Board before = board;
        before.square[1] = __builtin_ctzll(origins);
        origins &= origins - 1;
        add(before, -1);
    }
    return count;
}

// Pushes wins and losses back through quiet un-moves until nothing changes.
static int propagateResults(const std::vector<int>& group, int threadCount) {
    int rounds = 0;
    for (bool progress = true; progress; ++rounds) {
        std::atomic<bool> anyPending{false};
        for (int config : group) {
            const int predecessorConfig = getConfig(config % TYPE_COUNT, config / TYPE_COUNT);
            std::uint8_t* const predecessors = tables[predecessorConfig].data();
            parallelFor(getConfigSize(config), threadCount, [&](std::uint32_t index) {
                std::atomic_ref<std::uint8_t> self(tables[config][index]);
                const std::uint8_t state = self.load(std::memory_order_relaxed);
                if (state != WIN_PENDING && state != LOSS_PENDING) return;
                const bool lost = state == LOSS_PENDING;
                self.store(lost ? LOST : WON, std::memory_order_relaxed);
                anyPending.store(true, std::memory_order_relaxed);
                Predecessor before[MAX_MOVES];
                const int count = generatePredecessors(decodeIndex(config, index), before);
                for (int i = 0; i < count; ++i) {
                    std::atomic_ref<std::uint8_t> other(predecessors[before[i].index]);
                    std::uint8_t seen = other.load(std::memory_order_relaxed);
                    if (seen == 0 || seen > MAX_COUNTER) continue;  // decided or illegal
                    if (before[i].doubleStepFrom >= 0) {
                        const DoubleStepKind kind = classifyDoubleStep(before[i].board, before[i].doubleStepFrom);
                        if (kind != ORDINARY_STEP && !(kind == CAPPED_AT_DRAW && !lost)) continue;
                    }
                    if (lost) {
                        while (seen >= 1 && seen <= MAX_COUNTER &&
                               !other.compare_exchange_weak(seen, WIN_PENDING, std::memory_order_relaxed)) {
                        }
                        continue;
                    }
                    while (seen >= 1 && seen <= MAX_COUNTER) {
                        const std::uint8_t next = seen == 1 ? LOSS_PENDING : static_cast<std::uint8_t>(seen - 1);
                        if (other.compare_exchange_weak(seen, next, std::memory_order_relaxed)) break;
                    }
                }
            });
        }
        progress = anyPending.load();
    }
    for (int config : group)
        for (std::uint8_t& state : tables[config])
            if (state >= 1 && state <= MAX_COUNTER) state = DRAWN;
    return rounds;
}

static std::string getConfigName(int config) {
    std::string name = "K";
    if (config / TYPE_COUNT != NONE) name += manLetters[config / TYPE_COUNT];
    name += "K";
    if (config % TYPE_COUNT != NONE) name += manLetters[config % TYPE_COUNT];
    return name;
}

static double getSeconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static void solveGroup(const std::vector<int>& group, int threadCount) {
    const auto start = std::chrono::steady_clock::now();
    for (int config : group) initializePositions(group, config, threadCount);
    const int rounds = propagateResults(group, threadCount);
    for (int config : group) solved[config] = true;
    for (int config : group) {
        std::uint64_t counts[3] = {0, 0, 0};
        for (std::uint8_t state : tables[config])
            if (state != ILLEGAL) ++counts[getResult(state)];
        std::printf("%-6s (side to move has the first men): %10" PRIu64 " wins %10" PRIu64 " draws %10" PRIu64
                    " losses\n",
                    getConfigName(config).c_str(), counts[WIN], counts[DRAW], counts[LOSS]);
    }
    std::printf("  solved in %d rounds, %.1f s\n", rounds, getSeconds(start));
    std::fflush(stdout);
}

// The result of a double step's reply position with the en passant square, from the mover's view,
// worked out from all of the reply position's moves.
static int getDoubleStepResult(const Board& board, int from) {
    Board stepped = board;
    stepped.square[0] = from + 16;
    Successor replies[MAX_MOVES];
    const int count = generateSuccessors(exchangeSides(stepped), replies, (from + 8) ^ 56);
    int best = LOSS;
    for (int i = 0; i < count; ++i) {
        const int result = negateResult(getSolvedResult(replies[i].config, replies[i].index));
        if (result == WIN) best = WIN;
        if (result == DRAW && best == LOSS) best = DRAW;
    }
    if (count == 0 && !isInCheck(exchangeSides(stepped))) best = DRAW;
    return negateResult(best);
}

// Checks every legal position of a solved ending against the results of its moves; returns the
// number of disagreements.
static std::uint64_t verifyConfig(int config, int threadCount) {
    std::atomic<std::uint64_t> errors{0};
    parallelFor(getConfigSize(config), threadCount, [&](std::uint32_t index) {
        const std::uint8_t state = loadState(config, index);
        const Board board = decodeIndex(config, index);
        if ((state == ILLEGAL) != !isLegal(board)) {
            errors.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        if (state == ILLEGAL) return;
        Successor moves[MAX_MOVES];
        const int count = generateSuccessors(board, moves);
        int expected = count == 0 ? (isInCheck(board) ? LOSS : DRAW) : LOSS;
        const bool withEnPassant = board.type[0] == PAWN && board.type[1] == PAWN;
        for (int i = 0; i < count; ++i) {
            const int result = moves[i].doubleStepFrom >= 0 && withEnPassant
                                   ? getDoubleStepResult(board, moves[i].doubleStepFrom)
                                   : negateResult(getSolvedResult(moves[i].config, moves[i].index));
            if (result == WIN) expected = WIN;
            if (result == DRAW && expected == LOSS) expected = DRAW;
        }
        if (expected != getResult(state)) {
            if (errors.fetch_add(1, std::memory_order_relaxed) < 10)
                std::fprintf(stderr, "%s index %u: stored %d, moves give %d\n", getConfigName(config).c_str(), index,
                             getResult(state), expected);
        }
    });
    return errors.load();
}

constexpr std::uint32_t TABLE_ENTRIES = 49u * 49u * 64u * 32u;
constexpr std::uint32_t TABLE_WORDS = TABLE_ENTRIES / 32;
static_assert(TABLE_WORDS == 153664);

// The evaluation's layout: white to move, white king on files a..d, a pawn index of 48 for none.
static std::vector<std::uint64_t> buildTable(std::uint64_t counts[3]) {
    std::vector<std::uint64_t> words(TABLE_WORDS, 0);
    for (std::uint32_t entry = 0; entry < TABLE_ENTRIES; ++entry) {
        const int whiteKing = static_cast<int>((entry & 3) + 8 * ((entry >> 2) & 7));
        const int blackKing = static_cast<int>((entry >> 5) & 63);
        const int whitePawn = static_cast<int>((entry >> 11) % 49);
        const int blackPawn = static_cast<int>((entry >> 11) / 49);
        Board board{{whiteKing, blackKing}, {-1, -1}, {NONE, NONE}};
        if (whitePawn < 48) board.type[0] = PAWN, board.square[0] = whitePawn + 8;
        if (blackPawn < 48) board.type[1] = PAWN, board.square[1] = blackPawn + 8;
        if (!isLegal(board)) continue;
        const int config = getConfig(board);
        // Bare kings are a draw, but the table lets them through to the ordinary evaluation.
        const int value = config == getConfig(NONE, NONE) ? WIN : getSolvedResult(config, getIndex(board));
        if (config != getConfig(NONE, NONE)) ++counts[value];
        words[entry / 32] |= static_cast<std::uint64_t>(value) << (2 * (entry % 32));
    }
    return words;
}

// Whether a file can be created beside the output, so that a bad path fails before the analysis.
static bool canWriteBeside(const char* fileName) {
    std::string probe = std::string(fileName) + ".XXXXXX";
    const int descriptor = mkstemp(probe.data());
    if (descriptor < 0) return false;
    close(descriptor);
    unlink(probe.c_str());
    return true;
}

static bool writeTable(const std::vector<std::uint64_t>& words, const char* fileName) {
    std::string temporary = std::string(fileName) + ".XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) return false;
    std::FILE* file = fchmod(descriptor, 0644) == 0 ? fdopen(descriptor, "wb") : nullptr;
    if (file == nullptr) {
        close(descriptor);
        unlink(temporary.c_str());
        return false;
    }
    std::vector<unsigned char> bytes;
    bytes.reserve(words.size() * 8);
    for (std::uint64_t word : words)
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<unsigned char>(word >> (8 * i)));
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fflush(file) == 0 && ok;
    ok = fsync(fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), fileName) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

int main(int argumentCount, char* arguments[]) {
    if (argumentCount < 2 || argumentCount > 3) {
        std::fprintf(stderr, "usage: kpkp_generator OUTPUT [THREADS]\n");
        return 2;
    }
    int threadCount = static_cast<int>(std::thread::hardware_concurrency());
    if (argumentCount == 3) threadCount = std::atoi(arguments[2]);
    threadCount = std::clamp(threadCount, 1, 256);
    if (!canWriteBeside(arguments[1])) fail("cannot write beside the output file");
    const auto start = std::chrono::steady_clock::now();

    std::vector<std::vector<int>> groups;
    groups.push_back({getConfig(NONE, NONE)});
    for (int piece = KNIGHT; piece <= QUEEN; ++piece)
        groups.push_back({getConfig(piece, NONE), getConfig(NONE, piece)});
    groups.push_back({getConfig(PAWN, NONE), getConfig(NONE, PAWN)});
    for (int first = KNIGHT; first <= QUEEN; ++first)
        for (int second = first; second <= QUEEN; ++second) {
            if (first == second)
                groups.push_back({getConfig(first, first)});
            else
                groups.push_back({getConfig(first, second), getConfig(second, first)});
        }
    for (int piece = KNIGHT; piece <= QUEEN; ++piece)
        groups.push_back({getConfig(piece, PAWN), getConfig(PAWN, piece)});
    groups.push_back({getConfig(PAWN, PAWN)});
    for (const std::vector<int>& group : groups) solveGroup(group, threadCount);
    std::printf("analysis: %.1f s on %d threads\n", getSeconds(start), threadCount);

    const auto checkStart = std::chrono::steady_clock::now();
    std::uint64_t errors = 0;
    for (int config = 0; config < CONFIG_COUNT; ++config) errors += verifyConfig(config, threadCount);
    std::printf("self-check: %" PRIu64 " positions disagree with their moves (%.1f s)\n", errors,
                getSeconds(checkStart));
    if (errors != 0) fail("the self-check failed; nothing written");

    std::uint64_t counts[3] = {0, 0, 0};
    const std::vector<std::uint64_t> words = buildTable(counts);
    std::printf("table (legal entries with a pawn): %" PRIu64 " wins %" PRIu64 " draws %" PRIu64 " losses\n",
                counts[WIN], counts[DRAW], counts[LOSS]);
    if (!writeTable(words, arguments[1])) fail("cannot write the table");
    std::printf("wrote %s (%zu bytes) in %.1f s\n", arguments[1], words.size() * 8, getSeconds(start));
    return 0;
}
