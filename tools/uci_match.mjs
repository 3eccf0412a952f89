// Timing measurement of the engine against a peer UCI engine under one client.
// Usage: node tools/uci_match.mjs ENGINE PEER [--threads 1,8] [--repeat 10] [--no-games]
//        [--controls 0,1,2,3] (indices into TIME_CONTROLS)
// Needs chess.js: npm ci --prefix tests/frontend.
//
// For each thread count it measures, for both engines side by side:
//   - the stop latency: "go infinite", one second, "stop", then the time until "bestmove";
//   - the movetime overshoot: "go movetime 500", the time past 500 ms until "bestmove";
// and plays one game per time control, the client keeping the clocks from writing "go" to
// reading "bestmove"; a side whose clock runs out loses on time.
import { resolve } from 'node:path';
import { Chess, Engine, now, playUciMove, sleep } from '../tests/frontend/uci_client.mjs';

const args = process.argv.slice(2);
const [engineBinary, peerBinary] = [resolve(args[0]), args[1]];
const valueOf = (name, fallback) => (args.includes(name) ? args[args.indexOf(name) + 1] : fallback);
const threadCounts = valueOf('--threads', '1,8').split(',').map(Number);
const repeat = Number(valueOf('--repeat', '10'));
const playGames = !args.includes('--no-games');
const controlNames = valueOf('--controls', '');

const MIDDLEGAME = 'r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 9';
// Base ms, increment ms, moves per control (0: the whole game), repeating.
const TIME_CONTROLS = [
    { name: '20 s / 60 moves', base: 20000, increment: 0, moves: 60 },
    { name: '10 s + 100 ms', base: 10000, increment: 100, moves: 0 },
    { name: '1 s + 100 ms', base: 1000, increment: 100, moves: 0 },
    { name: '40 moves / 10 s repeating', base: 10000, increment: 0, moves: 40 },
];
const MAX_PLIES = 240;

async function startEngine(binary, threads) {
    const engine = new Engine(binary);
    engine.binary = binary;
    engine.send('uci');
    if (!(await engine.waitFor((text) => text === 'uciok', 10000))) throw new Error(`${binary}: no uciok`);
    engine.name = engine.lines.find((line) => line.text.startsWith('id name '))?.text.slice(8) ?? binary;
    const threadOption = engine.lines.some((line) => line.text.startsWith('option name Number Of Threads '))
        ? 'Number Of Threads' : 'Threads';
    engine.send(`setoption name ${threadOption} value ${threads}`);
    engine.send('setoption name Hash value 16');
    await ready(engine);
    return engine;
}

async function ready(engine) {
    engine.send('isready');
    if (!(await engine.waitFor((text) => text === 'readyok', 10000))) throw new Error(`${engine.name}: no readyok`);
}

async function bestmove(engine, timeoutMs = 600000) {
    const line = await engine.waitFor((text) => text.startsWith('bestmove'), timeoutMs);
    if (!line) throw new Error(`${engine.name}: no bestmove`);
    return { move: line.text.split(' ')[1], time: line.time };
}

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
};
const summary = (values) =>
    `median ${median(values).toFixed(2)} ms, max ${Math.max(...values).toFixed(2)} ms (n=${values.length})`;

async function measureLatencies(engine) {
    const stop = [], overshoot = [];
    for (let i = 0; i < repeat; i++) {
        engine.send('ucinewgame');
        engine.send(`position fen ${MIDDLEGAME}`);
        await ready(engine);
        engine.send('go infinite');
        await sleep(1000);
        const sent = engine.send('stop');
        stop.push((await bestmove(engine)).time - sent);
        await ready(engine);
        const go = engine.send('go movetime 500');
        overshoot.push((await bestmove(engine)).time - go - 500);
    }
    return { stop, overshoot };
}

async function playGame(white, black, control) {
    const chess = new Chess();
    const moves = [];
    const clock = [control.base, control.base];
    const engines = [white, black];
    for (const engine of engines) {
        engine.send('ucinewgame');
        await ready(engine);
    }
    const thinking = [[], []];
    while (!chess.isGameOver() && moves.length < MAX_PLIES) {
        const side = chess.turn() === 'w' ? 0 : 1;
        const engine = engines[side];
        const fullMoves = Math.floor(moves.length / 2);
        let clockText = `wtime ${Math.max(0, Math.round(clock[0]))} btime ${Math.max(0, Math.round(clock[1]))}`;
        if (control.increment) clockText += ` winc ${control.increment} binc ${control.increment}`;
        if (control.moves) clockText += ` movestogo ${control.moves - (fullMoves % control.moves)}`;
        engine.send(`position startpos${moves.length ? ' moves ' + moves.join(' ') : ''}`);
        const sent = engine.send(`go ${clockText}`);
        const answer = await bestmove(engine);
        const used = answer.time - sent;
        thinking[side].push(used);
        clock[side] -= used;
        if (clock[side] < 0) {
            const reason = `${engine.name} lost on time: go ${clockText} took ${Math.round(used)} ms`;
            return { result: side === 0 ? '0-1' : '1-0', reason, moves, loser: engine, thinking };
        }
        if (!playUciMove(chess, answer.move)) {
            return { result: side === 0 ? '0-1' : '1-0', reason: `${engine.name} played illegal ${answer.move}`, moves, loser: engine, thinking };
        }
        moves.push(answer.move);
        clock[side] += control.increment;
        // A new control adds its time after the last move of the previous one.
        if (control.moves && side === 1 && (fullMoves + 1) % control.moves === 0) {
            clock[0] += control.base;
            clock[1] += control.base;
        }
    }
    let reason = 'ply limit';
    let result = '1/2-1/2';
    if (chess.isCheckmate()) {
        result = chess.turn() === 'w' ? '0-1' : '1-0';
        reason = 'checkmate';
    } else if (chess.isDraw()) {
        reason = 'draw';
    }
    return { result, reason, moves, thinking };
}

for (const threads of threadCounts) {
    console.log(`\n== ${threads} thread${threads > 1 ? 's' : ''}`);
    const engine = await startEngine(engineBinary, threads);
    const peer = await startEngine(peerBinary, threads);
    for (const player of [engine, peer]) {
        const { stop, overshoot } = await measureLatencies(player);
        console.log(`${player.name}: stop to bestmove ${summary(stop)}; movetime 500 overshoot ${summary(overshoot)}`);
    }
    if (playGames) {
        let flip = threads % 2 === 0;
        for (const control of TIME_CONTROLS.filter((c, i) => !controlNames || controlNames.split(',').includes(String(i)))) {
            const [white, black] = flip ? [peer, engine] : [engine, peer];
            flip = !flip;
            const start = now();
            const game = await playGame(white, black, control);
            const own = game.thinking[white === engine ? 0 : 1];
            console.log(`${control.name}: ${white.name} - ${black.name} ${game.result} (${game.reason}, ` +
                `${game.moves.length} plies, ${Math.round((now() - start) / 1000)} s); ` +
                `${engine.name} longest move ${Math.round(Math.max(...own))} ms` +
                `${game.loser === engine && game.reason.includes('time') ? ' LOSS ON TIME' : ''}`);
        }
    }
    for (const player of [engine, peer]) {
        player.send('quit');
        await player.waitExit(5000);
        player.kill();
    }
}
