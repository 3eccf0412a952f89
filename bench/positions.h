#pragma once
// The fixed position set of the benchmarks and the bench signature: openings, middlegames,
// endgames and king-and-pawn endings.

constexpr const char* benchmarkPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 3 8",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1P2PN2/PB1NBPPP/2RQ1RK1 w - - 4 11",
    "r2q1rk1/1b2bppp/p2ppn2/1p6/3BPP2/2N2B2/PPP3PP/R2Q1RK1 w - - 0 13",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "6k1/5pp1/4p2p/3pP3/1r1P4/1P3PP1/R5KP/8 w - - 0 30",
    "8/5pk1/6p1/1p5p/1P1r3P/6P1/3R1PK1/8 w - - 0 40",
    "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
    "8/8/4k3/8/3PK3/8/8/8 w - - 0 1",
    "8/3k4/8/2p5/2P5/3K4/8/8 b - - 0 1",
    "6k1/8/6PK/8/8/8/8/8 w - - 0 1",
    "8/8/1p6/1P6/8/5k2/8/5K2 w - - 0 1",
};
