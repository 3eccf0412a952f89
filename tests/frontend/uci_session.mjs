// A real UCI client session against the engine binary, judged by chess.js.
// Usage: node uci_session.mjs BINARY [--threads N] [--timing] [--mate] [--part NAME]...
//   --timing  assert the latency bounds (release builds only)
//   --mate    also check "go mate" end to end (once the engine has its mate search)
//   --part    run only the named parts (default: all)
// Every output line of every engine run is checked: only protocol lines on standard output,
// every "info" line in one of its three formats, legal lines and moves, exactly one bestmove
// per "go", and nothing on standard error.
import { copyFileSync, existsSync, mkdtempSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Chess, Engine, isLegalUciMove, now, sleep } from './uci_client.mjs';

const args = process.argv.slice(2);
const binary = resolve(args[0]);
const option = (name) => args.includes(name);
const valueOf = (name, fallback) => {
    const index = args.indexOf(name);
    return index >= 0 ? args[index + 1] : fallback;
};
const threads = Number(valueOf('--threads', '1'));
const timing = option('--timing');
const withMate = option('--mate');
const parts = args.flatMap((arg, i) => (args[i - 1] === '--part' ? [arg] : []));
// Bounds that hold on any machine; without --timing only the generous ones.
const bound = (tight, loose = 10000) => (timing ? tight : loose);

let failures = 0;
let checks = 0;
function check(condition, message) {
    checks++;
    if (!condition) {
        failures++;
        console.log(`FAIL: ${message}`);
    }
    return condition;
}

const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const MOVE = '[a-h][1-8][a-h][1-8][qrbn]?';
const CURRMOVE_LINE = new RegExp(`^info depth (\\d+) seldepth (\\d+) currmove (${MOVE}) currmovenumber (\\d+)$`);
const PV_LINE = new RegExp(
    `^info depth (\\d+) seldepth (\\d+) time (\\d+) nodes (\\d+) pv (${MOVE}(?: ${MOVE}){0,7}) ` +
        `score (cp -?\\d+|mate -?\\d+) tbhits (\\d+)$`);
const STATISTICS_LINE = /^info time (\d+) nodes (\d+) nps (\d+) hashfull (\d+) tbhits (\d+)$/;
const BESTMOVE_LINE = new RegExp(`^bestmove (${MOVE}|0000)(?: ponder (${MOVE}))?$`);

const EXPECTED_UCI = [
    'id name Quillmare 1.4.0 Linux QX',
    'id author Ovaldin',
    'option name Hash type spin default 16 min 8 max 4096',
    'option name NalimovPath type string default <empty>',
    'option name NalimovCache type spin default 4 min 1 max 64',
    'option name Ponder type check default true',
    'option name Number Of Threads type spin default 1 min 1 max 8',
    'option name Value Pawn Opening type spin default 88 min 79 max 96',
    'option name Value Pawn Endgame type spin default 112 min 100 max 123',
    'option name Value Knight Opening type spin default 353 min 317 max 388',
    'option name Value Knight Endgame type spin default 352 min 316 max 387',
    'option name Value Bishop Opening type spin default 329 min 296 max 361',
    'option name Value Bishop Endgame type spin default 352 min 316 max 387',
    'option name Value Rook Opening type spin default 528 min 475 max 580',
    'option name Value Rook Endgame type spin default 560 min 504 max 616',
    'option name Value Queen Opening type spin default 1078 min 970 max 1185',
    'option name Value Queen Endgame type spin default 1120 min 1008 max 1232',
    'option name Value Bishop pair Opening type spin default 52 min 46 max 57',
    'option name Value Bishop pair Endgame type spin default 67 min 60 max 73',
    'option name Threat Limit type spin default 20 min 1 max 600',
    'uciok',
];
// The option table as a GUI reads it: name, type, default, min, max.
const OPTION_TABLE = [
    ['Hash', 'spin', '16', '8', '4096'], ['NalimovPath', 'string', '<empty>'], ['NalimovCache', 'spin', '4', '1', '64'],
    ['Ponder', 'check', 'true'], ['Number Of Threads', 'spin', '1', '1', '8'],
    ['Value Pawn Opening', 'spin', '88', '79', '96'], ['Value Pawn Endgame', 'spin', '112', '100', '123'],
    ['Value Knight Opening', 'spin', '353', '317', '388'], ['Value Knight Endgame', 'spin', '352', '316', '387'],
    ['Value Bishop Opening', 'spin', '329', '296', '361'], ['Value Bishop Endgame', 'spin', '352', '316', '387'],
    ['Value Rook Opening', 'spin', '528', '475', '580'], ['Value Rook Endgame', 'spin', '560', '504', '616'],
    ['Value Queen Opening', 'spin', '1078', '970', '1185'], ['Value Queen Endgame', 'spin', '1120', '1008', '1232'],
    ['Value Bishop pair Opening', 'spin', '52', '46', '57'], ['Value Bishop pair Endgame', 'spin', '67', '60', '73'],
    ['Threat Limit', 'spin', '20', '1', '600'],
];

function parseOptionLine(line) {
    const match = /^option name (.+?) type (\S+) default (\S+)(?: min (\S+) max (\S+))?$/.exec(line);
    return match ? match.slice(1).filter((field) => field !== undefined) : null;
}

// The line of moves is legal from the root: the moves made, or null.
function playLine(fen, moves) {
    const chess = new Chess(fen);
    for (const move of moves) {
        const before = chess.fen();
        if (!isLegalUciMove(before, move)) return null;
        chess.move({ from: move.slice(0, 2), to: move.slice(2, 4), promotion: move[4] });
    }
    return chess;
}

// One engine run: the model of the position that stands, and the search in progress.
class Session {
    constructor(name, engineArgs = {}) {
        this.name = name;
        // The engine meets a failed allocation ("Hash" far beyond memory) by keeping its table, so
        // the sanitizers' allocators must return null too. The process ends without joining the
        // threads of a search on purpose, so those are no leaks.
        const env = {
            ...process.env,
            ASAN_OPTIONS: 'allocator_may_return_null=1',
            TSAN_OPTIONS: 'allocator_may_return_null=1:report_thread_leaks=0',
            ...(engineArgs.env ?? {}),
        };
        this.cwd = engineArgs.cwd ?? mkdtempSync(join(tmpdir(), 'quillmare-session-'));
        this.engine = new Engine(binary, engineArgs.args ?? [], { cwd: this.cwd, env });
        this.rootFen = START;
        this.search = null;  // { rootFen, sent, ponder }
        this.bestmoves = [];
        this.goCount = 0;
        this.checked = 0;
        this.expectStderr = engineArgs.expectStderr ?? null;
    }

    send(line) { return this.engine.send(line); }

    // A position command and the root that must stand afterwards (fen and legal moves).
    position(command, fen, moves = []) {
        this.send(command);
        const chess = playLine(fen, moves);
        if (!check(chess, `${this.name}: the test's own line ${moves.join(' ')} is legal from ${fen}`)) return;
        this.rootFen = chess.fen();
    }

    go(command) {
        this.goCount++;
        this.search = { rootFen: this.rootFen, sent: this.send(command), command };
        this.searches = this.searches ?? [];
        this.searches.push(this.search);
        return this.search;
    }

    // The bestmove of the oldest search without one; checks it is legal in that search's root.
    async bestmove(timeoutMs, what) {
        const search = this.searches.find((s) => !s.bestmove);
        const line = await this.engine.waitFor((text) => text.startsWith('bestmove'), timeoutMs);
        if (!check(line, `${this.name}: ${what}: a bestmove within ${timeoutMs} ms`)) return null;
        const match = BESTMOVE_LINE.exec(line.text);
        if (!check(match, `${this.name}: ${what}: bestmove line form: ${line.text}`)) return null;
        search.bestmove = { move: match[1], ponder: match[2], time: line.time };
        const chess = new Chess(search.rootFen);
        const hasMoves = chess.moves().length > 0;
        if (match[1] === '0000') {
            check(!hasMoves, `${this.name}: ${what}: 0000 only without legal moves (${search.rootFen})`);
        } else {
            check(isLegalUciMove(search.rootFen, match[1]),
                `${this.name}: ${what}: bestmove ${match[1]} legal in ${search.rootFen}`);
            if (match[2]) {
                const after = playLine(search.rootFen, [match[1]]);
                check(after && isLegalUciMove(after.fen(), match[2]),
                    `${this.name}: ${what}: ponder ${match[2]} legal after ${match[1]}`);
            }
        }
        return search.bestmove;
    }

    // The score of the last PV line before the bestmove that was awaited last.
    lastScore() {
        const lines = this.engine.linesSince(0).slice(0, this.engine.cursor);
        for (let i = lines.length - 2; i >= 0 && !lines[i].startsWith('bestmove'); i--) {
            const match = PV_LINE.exec(lines[i]);
            if (match) return match[6];
        }
        return null;
    }

    // No bestmove arrives within the time.
    async noBestmove(ms, what) {
        const index = this.engine.cursor;
        await sleep(ms);
        const early = this.engine.linesSince(index).filter((text) => text.startsWith('bestmove'));
        check(early.length === 0, `${this.name}: ${what}: no bestmove yet, got ${early.join(', ')}`);
    }

    async ready(what, limit = 10000) {
        const sent = this.send('isready');
        const line = await this.engine.waitFor((text) => text === 'readyok', limit);
        check(line, `${this.name}: ${what}: readyok`);
        return line ? line.time - sent : Infinity;
    }

    // Each info line against the root of its search: searches run one after another, so the
    // lines up to the k-th bestmove belong to the k-th search.
    checkInfoLines() {
        const lines = this.engine.lines;
        const searches = this.searches ?? [];
        for (; this.checked < lines.length; this.checked++) {
            const { text, time } = lines[this.checked];
            const known = /^(id |option |uciok$|readyok$|info |bestmove )/.test(text);
            check(known, `${this.name}: only protocol lines on standard output, got ${JSON.stringify(text)}`);
            const search = searches[this.bestmovesSeen ?? 0];
            if (text.startsWith('bestmove')) this.bestmovesSeen = (this.bestmovesSeen ?? 0) + 1;
            if (!text.startsWith('info ')) continue;
            check(search && search.sent <= time, `${this.name}: info line only during a search: ${text}`);
            if (!search) continue;
            let match;
            if ((match = PV_LINE.exec(text))) {
                check(Number(match[2]) >= Number(match[1]), `${this.name}: seldepth >= depth: ${text}`);
                check(playLine(search.rootFen, match[5].split(' ')),
                    `${this.name}: pv legal from ${search.rootFen}: ${text}`);
            } else if ((match = CURRMOVE_LINE.exec(text))) {
                check(time - search.sent >= 500, `${this.name}: no currmove line before 500 ms: ${text}`);
                check(isLegalUciMove(search.rootFen, match[3]), `${this.name}: currmove legal: ${text}`);
            } else if ((match = STATISTICS_LINE.exec(text))) {
                check(Number(match[4]) >= 0 && Number(match[4]) <= 1000, `${this.name}: hashfull in 0..1000: ${text}`);
            } else {
                check(false, `${this.name}: info line in one of the three formats: ${text}`);
            }
        }
    }

    // Ends the run with the given way and checks the exit status and the time it took.
    async finish(how = 'quit', limit = bound(1000)) {
        const start = now();
        if (how === 'quit') this.send('quit');
        else this.engine.closeInput();
        const exit = await this.engine.waitExit(Math.max(limit, 10000));
        check(exit && exit.code === 0, `${this.name}: ${how} exits with status 0 (${JSON.stringify(exit)})`);
        if (exit) check(exit.time - start <= limit, `${this.name}: ${how} exits within ${limit} ms`);
        this.engine.kill();
        this.checkInfoLines();
        const bestmoves = this.engine.lines.filter((line) => line.text.startsWith('bestmove')).length;
        const answered = (this.searches ?? []).filter((s) => s.bestmove && !s.bestmove.unanswered).length;
        check(bestmoves === answered, `${this.name}: every bestmove was awaited: ${bestmoves} lines, ${answered} awaited`);
        // The sanitizer notes the deliberately impossible allocations even when they return null.
        // The tablebase layer's own messages ("*** ... ***") belong on standard error in this mode.
        const stderr = this.engine.stderr
            .replace(/^==\d+==WARNING: AddressSanitizer failed to allocate 0x[0-9a-f]+ bytes\n/gm, '')
            .replace(/^\*\*\* .* \*\*\*\n/gm, '');
        if (this.expectStderr) {
            check(this.expectStderr(stderr), `${this.name}: standard error as expected: ${JSON.stringify(stderr)}`);
        } else {
            check(stderr === '', `${this.name}: nothing on standard error: ${stderr}`);
        }
    }
}

// ---- Parts ---------------------------------------------------------------------------------

async function partIdentification() {
    const s = new Session('identification');
    s.send('uci');
    const ok = await s.engine.waitFor((text) => text === 'uciok', 10000);
    check(ok, 'uci: uciok');
    const lines = s.engine.linesSince(0);
    check(lines.join('\n') === EXPECTED_UCI.join('\n'), `uci: the reply is byte-exact:\n${lines.join('\n')}`);
    const options = lines.filter((line) => line.startsWith('option ')).map(parseOptionLine);
    check(JSON.stringify(options) === JSON.stringify(OPTION_TABLE), `uci: option table ${JSON.stringify(options)}`);
    // Before any search: "stop" answers readyok, a stray "ponderhit" nothing.
    s.send('stop');
    check(await s.engine.waitFor((text) => text === 'readyok', 10000), 'stop before any go answers readyok');
    s.send('ponderhit');
    const index = s.engine.cursor;
    await s.ready('after a stray ponderhit');
    check(s.engine.linesSince(index).join() === 'readyok', 'a stray ponderhit before any go sends nothing');
    s.send('ucinewgame');
    s.send('setoption name Ponder value false');
    await s.ready('after ucinewgame and Ponder');
    await s.finish('quit');
}

async function partSearches() {
    const s = new Session(`searches/${threads}`);
    s.send(`setoption name Number Of Threads value ${threads}`);
    s.send('setoption name Hash value 32');
    s.position('position startpos moves e2e4 e7e5 g1f3', START, ['e2e4', 'e7e5', 'g1f3']);

    // A fixed time per move.
    let search = s.go('go movetime 300');
    let best = await s.bestmove(10000, 'go movetime 300');
    if (best) check(best.time - search.sent <= bound(300 + 400), `movetime 300 answered after ${best.time - search.sent} ms`);

    // Infinite until stop, currmove lines from 500 ms on.
    search = s.go('go infinite');
    await s.noBestmove(1000, 'go infinite');
    const stopSent = s.send('stop');
    best = await s.bestmove(10000, 'stop of go infinite');
    if (best) check(best.time - stopSent <= bound(100), `stop after 1 s answered after ${best.time - stopSent} ms`);

    // Depth and nodes run until stop.
    for (const command of ['go depth 5', 'go nodes 1000']) {
        s.go(command);
        await s.noBestmove(1500, command);
        s.send('stop');
        await s.bestmove(10000, `${command} then stop`);
    }

    // isready during the search is answered within a second.
    s.go('go infinite');
    await sleep(200);
    for (let i = 0; i < 5; i++) {
        const latency = await s.ready('isready during a search');
        check(latency <= bound(1000), `isready during a ${threads}-thread search answered after ${latency} ms`);
    }
    // A go during a search: the old search's bestmove, legal in its root, then the new one.
    s.position('position fen 8/8/8/4k3/8/8/3QK3/8 w - - 0 1', '8/8/8/4k3/8/8/3QK3/8 w - - 0 1');
    s.go('go movetime 200');
    await s.bestmove(10000, 'old search replaced by a go');
    await s.bestmove(10000, 'the go that replaced it');

    // The clock: every "go" answers, "wtime 0" and "movetime 0" at once.
    s.position('position startpos', START);
    // The commands with their hard limits: white to move at the start.
    for (const [command, limit] of [['go wtime 0 btime 0', 1], ['go movetime 0', 1], ['go wtime abc', 1],
        ['go wtime 2000 winc 3000 btime 10', 1710], ['go btime 1000 wtime 500 movestogo 3', 237], ['go', 95]]) {
        search = s.go(command);
        best = await s.bestmove(10000, command);
        if (best) check(best.time - search.sent <= bound(limit + 250), `${command} answered after ${best.time - search.sent} ms`);
    }
    // A huge clock saturates and runs until stop.
    s.go('go wtime 99999999999 btime 99999999999');
    await s.noBestmove(300, 'go wtime 99999999999');
    s.send('stop');
    await s.bestmove(10000, 'go wtime 99999999999 then stop');

    // Mated and stalemated roots.
    s.position('position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1', '7k/6Q1/6K1/8/8/8/8/8 b - - 0 1');
    s.go('go movetime 100');
    best = await s.bestmove(10000, 'mated root');
    check(best && best.move === '0000' && !best.ponder, 'a mated root answers bestmove 0000');
    s.position('position fen 7k/8/6QK/8/8/8/8/8 b - - 0 1', '7k/8/6QK/8/8/8/8/8 b - - 0 1');
    s.go('go infinite');
    best = await s.bestmove(10000, 'stalemated root');
    check(best && best.move === '0000', 'a stalemated root answers bestmove 0000');
    // The knight promotion forks king and queen.
    s.position('position fen 8/4P1k1/3q4/8/8/8/8/K7 w - - 0 1', '8/4P1k1/3q4/8/8/8/8/K7 w - - 0 1');
    s.go('go movetime 1000');
    best = await s.bestmove(10000, 'knight promotion');
    check(best && best.move === 'e7e8n', `the knight promotion reads e7e8n: ${best && best.move}`);

    // Options during a search, and Hash right after a bestmove.
    s.position('position startpos moves d2d4', START, ['d2d4']);
    s.go('go infinite');
    await sleep(100);
    for (const [name, value] of OPTION_TABLE.slice(6).map((row) => [row[0], row[2]])) {
        s.send(`setoption name ${name} value ${Number(value) + 1}`);
    }
    s.send('ponderhit');
    await s.noBestmove(200, 'a stray ponderhit during a normal search');
    s.send('stop');
    await s.bestmove(10000, 'search with options set during it');
    s.send('setoption name Hash value 16');
    s.go('go movetime 100');
    s.send('setoption name Hash value 8');  // stops and joins the search: its bestmove comes
    await s.bestmove(10000, 'search stopped by Hash');
    s.send('ponderhit');
    const index = s.engine.cursor;
    await s.ready('after a stray ponderhit behind a bestmove');
    check(!s.engine.linesSince(index).some((text) => text.startsWith('bestmove')), 'a ponderhit after the bestmove sends nothing');
    s.send('stop');
    check(await s.engine.waitFor((text) => text === 'readyok', 10000), 'stop after the bestmove answers readyok');
    s.send(`setoption name Number Of Threads value ${threads}`);
    s.go('go movetime 100');
    await s.bestmove(10000, 'search after the thread count was set again');
    await s.finish('quit');
}

async function partPonder() {
    const s = new Session(`ponder/${threads}`);
    s.send(`setoption name Number Of Threads value ${threads}`);
    s.position('position startpos moves e2e4', START, ['e2e4']);
    // Ponderhit: the search goes on under the limits of its go (5 s: hard limit 1187 ms).
    let search = s.go('go ponder wtime 5000 btime 5000');
    await s.noBestmove(1000, 'go ponder');
    const hit = s.send('ponderhit');
    let best = await s.bestmove(10000, 'ponderhit');
    if (best) check(best.time - search.sent <= bound(1187 + 1000 + 300), `ponderhit answered ${best.time - hit} ms after it`);
    // Stop ends the ponder search at once.
    s.go('go ponder wtime 60000 btime 60000');
    await s.noBestmove(600, 'go ponder until stop');
    const stopSent = s.send('stop');
    best = await s.bestmove(10000, 'stop of a ponder search');
    if (best) check(best.time - stopSent <= bound(100), `stop of a ponder search answered after ${best.time - stopSent} ms`);
    // A ponder search that ends by itself (mate in one) withholds its bestmove.
    const mateInOne = '6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1';
    for (const release of ['ponderhit', 'stop', 'go movetime 100']) {
        s.position(`position fen ${mateInOne}`, mateInOne);
        s.go('go ponder movetime 300000');
        await s.noBestmove(1000, `self-ending ponder search before ${release}`);
        const sent = release.startsWith('go') ? s.go(release).sent : s.send(release);
        best = await s.bestmove(10000, `self-ending ponder search released by ${release}`);
        check(best && best.move === 'a1a8', `the mate in one is played: ${best && best.move}`);
        if (best) check(best.time - sent <= bound(100), `withheld bestmove after ${release} within ${best.time - sent} ms`);
        if (release.startsWith('go')) await s.bestmove(10000, 'the go after a withheld bestmove');
        s.send('ponderhit');
        const index = s.engine.cursor;
        await s.ready('after a stray ponderhit');
        check(!s.engine.linesSince(index).some((text) => text.startsWith('bestmove')), 'a second ponderhit sends nothing');
    }
    await s.finish('quit');
}

async function partBadInput() {
    const s = new Session(`bad input/${threads}`);
    s.send(`setoption name Number Of Threads value ${threads}`);
    // A position whose legal moves are few and its own: a bestmove shows that it still stands.
    const kings = '8/8/8/8/8/5k2/8/K7 w - - 0 1';
    const standing = async (what) => {
        await s.ready(what);
        s.go('go movetime 50');
        await s.bestmove(10000, what);
    };
    s.position(`position fen ${kings}`, kings);
    const cases = [
        ['isready\r', null],
        ['\tisready\t', null],
        [Buffer.from('isready\xff\n', 'latin1'), null],
        [Buffer.from('\xc3\xa9\xc3\xa9 go\n', 'latin1'), null],
        [Buffer.from('isr\0eady go\n', 'latin1'), null],
        ['x'.repeat(20000), null],
        [`setoption name Hash value ${'9'.repeat(20000)}`, null],
        [`position fen ${'k'.repeat(20000)}`, null],
        ['position fen', null],
        ['position fen    ', null],
        ['position fen 4k3/8/8/8/8/8/8/3KK3 w - - 0 1', null],
        ['position fen 4k3/8/8/8/8/8/4R3/4K3 w - - 0 1', null],
        ['position fen 8/8/8/8/8/8/8/8 w - - 0 1', null],
        ['position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1', null],
        // Ranks of nine and of seven squares.
        ['position fen rnbqkbnr1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', null],
        ['position fen 81/8/8/8/8/5k2/8/K7 w - - 0 1', null],
        ['position fen 8/8/8/8/8/5k2/8/K6 w - - 0 1', null],
        ['position fen 8/8/8/8/8/5k2/7/K7 w - - 0 1', null],
        // Counters far beyond any game.
        ['position fen 8/8/8/8/8/5k2/8/K7 w - - 2147483647 2147483647', null],
        ['position fen 8/8/8/8/8/5k2/8/K7 w - - 99999999999999999999 99999999999999999999', null],
        [`position fen ${kings} ${' '.repeat(300)}0`, null],
        [`position moves e2e4 fen ${START}`, null],
        ['setoption name value 5', null],
        ['setoption name Hash value 1', null],
        ['setoption name Hash value abc', null],
        ['setoption name Hash value 100000000', null],
        ['setoption name NalimovCache value 0', null],
        ['setoption name NalimovCache value -1', null],
        ['setoption name NalimovCache value 100000', null],
        ['setoption name NalimovPath value /nonexistent/directory', null],
        ['setoption name Number Of Threads value 99999999999', null],
        ['setoption name Value Queen Opening value -99999999999', null],
        ['setoption', null],
        ['ucinewgame', null],
        ['Go', null],
        ['{go infinite}', null],
        ['', null],
    ];
    for (const [line] of cases) {
        s.send(line);
        await standing(`after ${JSON.stringify(line.toString().slice(0, 60))}`);
    }
    check(!s.engine.lines.some((line) => line.text.includes('\r')), 'CR-LF input: no carriage return in the output');
    // CR-LF and tabs in a position that is taken.
    s.position('position fen 8/8/8/8/8/5k2/8/K7 b - - 0 1\r', '8/8/8/8/8/5k2/8/K7 b - - 0 1');
    await standing('a CR-LF position');
    s.position('position\tfen 8/8/8/8/8/5k2/8/K7 w - - 0 1\tmoves\ta1b1\tf3e3', kings, ['a1b1', 'f3e3']);
    await standing('tabs between the words');
    // A FEN that only lacks its clocks is taken; illegal and unreadable moves end the list.
    s.position('position fen 8/8/8/8/8/5k2/8/K7 w - - moves a1a2', kings, ['a1a2']);
    await standing('a FEN without clocks');
    for (const tail of ['a1a2 f3f2 i1a3 a2a1', 'a1a2 f3f2 e2 a2a1', 'a1a2 f3f2 a2a3q a2a1', 'a1a2 f3f2 a2b2b2b2b a2a1']) {
        s.position(`position fen ${kings} moves ${tail}`, kings, ['a1a2', 'f3f2']);
        await standing(`moves ${tail}`);
    }
    // The go parameters, in a position that takes long enough to search.
    s.position('position startpos', START);
    s.go('go wtime 99999999999');
    await s.noBestmove(200, 'go wtime 99999999999');
    s.send('stop');
    await s.bestmove(10000, 'go wtime 99999999999 then stop');
    if (withMate) {
        // A mate search runs every depth to the end: a request above the deepest search runs as
        // that one, which ends at once only where there are very few moves.
        const kings = 'k7/8/K7/8/8/8/8/8 w - - 0 1';
        s.position(`position fen ${kings}`, kings);
        s.go('go mate 99');
        await s.bestmove(30000, 'go mate 99');
        s.position('position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1', '6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1');
        for (const command of ['go mate 1', 'go mate 0', 'go mate -3']) {
            s.go(command);
            const best = await s.bestmove(30000, command);
            if (command === 'go mate 1') check(best && best.move === 'a1a8', `go mate 1 finds the mate: ${best && best.move}`);
        }
        // Every rook move down the file to the sixth rank mates in two.
        const rookMate = '2k5/8/1K6/8/8/8/8/3R4 w - - 0 1';
        s.position(`position fen ${rookMate}`, rookMate);
        const index = s.engine.cursor;
        s.go('go mate 2');
        const best = await s.bestmove(30000, 'go mate 2');
        const scores = s.engine.linesSince(index).filter((text) => / score mate 2 /.test(text));
        check(scores.length > 0, 'go mate 2 reports score mate 2');
        check(best && ['d1d2', 'd1d3', 'd1d4', 'd1d5', 'd1d6'].includes(best.move),
            `go mate 2 plays a key move: ${best && best.move}`);
    }
    await s.ready('at the end');
    await s.finish('end of input');
}

async function partLogUnwritable() {
    // A directory in place of the log file: every log message fails.
    const cwd = mkdtempSync(join(tmpdir(), 'quillmare-nolog-'));
    mkdirSync(join(cwd, 'quillmare.log'));
    const s = new Session('unwritable log', {
        cwd,
        expectStderr: (text) => text.length > 0 &&
            text.split('\n').filter((line) => line).every((line) => /^Could not (open|close) file 'quillmare\.log'\.$/.test(line)),
    });
    s.send('uci');
    s.position('position fen 4k3/8/8/8/8/8/8/3KK3 w - - 0 1', START);  // refused: a log message
    s.position('position startpos moves e2e4 e2e4', START, ['e2e4']);
    await s.ready('with an unwritable log');
    s.go('go movetime 100');
    await s.bestmove(10000, 'with an unwritable log');
    await s.finish('quit');
}

async function partManyRounds() {
    const s = new Session(`many rounds/${threads}`);
    s.send(`setoption name Number Of Threads value ${threads}`);
    s.position('position startpos moves e2e4', START, ['e2e4']);
    const rounds = timing ? 300 : 100;
    for (let i = 0; i < rounds; i++) {
        const roundStart = s.engine.cursor;
        s.go(i % 3 === 0 ? 'go ponder infinite' : 'go infinite');
        s.send('stop');
        s.send('isready');
        if (i % 10 === 0) s.send('uci');
        await s.bestmove(10000, `round ${i}`);
        // readyok may come before the bestmove, which the stopped search sends when it ends.
        const early = s.engine.linesSince(roundStart).includes('readyok');
        check(early || await s.engine.waitFor((text) => text === 'readyok', 10000), `round ${i}: readyok`);
    }
    const uciReplies = s.engine.lines.filter((line) => line.text === 'uciok').length;
    check(uciReplies === Math.ceil(rounds / 10), `every uci answered: ${uciReplies}`);
    await s.finish('quit');
}

async function partExits() {
    const states = [
        ['idle', []],
        ['searching', ['go infinite']],
        ['pondering', ['go ponder wtime 100000 btime 100000']],
        ['after a bestmove', ['go movetime 50']],
    ];
    for (const how of ['quit', 'end of input']) {
        for (const [state, commands] of states) {
            const s = new Session(`exit ${how} while ${state}/${threads}`);
            s.send(`setoption name Number Of Threads value ${threads}`);
            s.position('position startpos moves e2e4 e7e5', START, ['e2e4', 'e7e5']);
            for (const command of commands) s.go(command);
            if (state === 'after a bestmove') await s.bestmove(10000, 'before the exit');
            else await sleep(300);
            await s.ready(`while ${state}`);
            // A search that will not stop by itself is not waited for and sends nothing more.
            for (const search of s.searches ?? []) search.bestmove = search.bestmove ?? { unanswered: true };
            const before = s.engine.lines.filter((line) => line.text.startsWith('bestmove')).length;
            await s.finish(how);
            const after = s.engine.lines.filter((line) => line.text.startsWith('bestmove')).length;
            check(after === before, `${s.name}: no bestmove after ${how}`);
        }
    }
}

async function partLongLines() {
    const s = new Session(`long lines/${threads}`);
    s.send(`setoption name Number Of Threads value ${threads}`);
    // 2000 plies that come back to the start position: white to move.
    const plies = Array.from({ length: 500 }, () => ['g1f3', 'g8f6', 'f3g1', 'f6g8']).flat();
    s.position(`position startpos moves ${plies.join(' ')}`, START, plies);
    s.go('go movetime 100');
    const best = await s.bestmove(10000, 'a position of 2000 plies');
    check(best && isLegalUciMove(START, best.move), `the 2000-ply position is the start position: ${best && best.move}`);
    // A padded line is one line: its tail starts nothing.
    s.send(`setoption name Threat Limit value 30${' '.repeat(9000)}go movetime 10`);
    await s.noBestmove(500, 'a padded setoption line');
    await s.ready('after a padded setoption line');
    // Past the bound a line is ignored whole; the next line is read as usual.
    s.send(`go movetime 10${' '.repeat(1 << 20)}`);
    await s.noBestmove(500, 'a line past the bound');
    await s.ready('after a line past the bound');
    s.go('go movetime 50');
    await s.bestmove(10000, 'a search after the long lines');
    await s.finish('quit');
}

async function partFirstIteration() {
    const s = new Session(`first iteration/${threads}`);
    s.send(`setoption name Number Of Threads value ${threads}`);
    // Positions whose first iteration alone takes minutes: stop and the clock end it.
    for (const fen of ['rrrrkrrr/bbbbbbbb/8/8/8/8/BBBBBBBB/RRRRKRRR w - - 0 1',
        'qqqqkqqq/1qqqqq2/8/8/8/8/1QQQQQ2/QQQQKQQQ w - - 0 1']) {
        s.position(`position fen ${fen}`, fen);
        s.go('go movetime 10');
        await sleep(5);
        const stopSent = s.send('stop');
        let best = await s.bestmove(10000, `stop in the first iteration of ${fen}`);
        if (best) check(best.time - stopSent <= bound(200, 5000), `stop answered after ${best.time - stopSent} ms`);
        const search = s.go('go wtime 100 btime 100');
        best = await s.bestmove(10000, `a short clock in the first iteration of ${fen}`);
        if (best) check(best.time - search.sent <= bound(300, 5000), `a short clock answered after ${best.time - search.sent} ms`);
    }
    await s.finish('quit');
}

async function partAnalysis() {
    const s = new Session(`analysis/${threads}`);
    s.send(`setoption name Number Of Threads value ${threads}`);
    // Searches without limit end by themselves here (a mate, bare kings) but answer only on stop.
    const cases = [['6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1', 'a1a8'], ['8/8/8/4k3/8/8/8/4K3 w - - 0 1', null]];
    for (const [fen, move] of cases) {
        for (const command of ['go infinite', 'go depth 3', 'go nodes 1000']) {
            s.position(`position fen ${fen}`, fen);
            s.go(command);
            await s.noBestmove(1000, `${command} in ${fen}`);
            const stopSent = s.send('stop');
            const best = await s.bestmove(10000, `${command} then stop`);
            if (move) check(best && best.move === move, `${command} plays the mate: ${best && best.move}`);
            if (best) check(best.time - stopSent <= bound(100, 5000), `stop answered after ${best.time - stopSent} ms`);
        }
    }
    await s.finish('quit');
}

// A directory with sound tables beside damaged files of every kind.
function makeDamagedTablebases() {
    const clean = '/usr/share/gaviotatb/gtb4';
    if (!existsSync(`${clean}/krk.gtb.cp4`)) return null;
    const directory = mkdtempSync(join(tmpdir(), 'quillmare-damaged-'));
    copyFileSync(`${clean}/krk.gtb.cp4`, join(directory, 'krk.gtb.cp4'));
    copyFileSync(`${clean}/kqk.gtb.cp4`, join(directory, 'kqk.gtb.cp4'));
    writeFileSync(join(directory, 'krkr.gtb.cp4'), '');
    writeFileSync(join(directory, 'kbk.gtb.cp4'), Buffer.alloc(5000, 0x5a));
    symlinkSync('/dev/zero', join(directory, 'knk.gtb.cp4'));
    const kpk = readFileSync(`${clean}/kpk.gtb.cp4`);
    writeFileSync(join(directory, 'kpk.gtb.cp4'), kpk.subarray(0, kpk.length >> 1));
    return directory;
}

async function partDamagedTablebases() {
    const directory = makeDamagedTablebases();
    if (!directory) {
        console.log('damaged-tablebases: no tables in /usr/share/gaviotatb/gtb4, skipped');
        return;
    }
    const damaged = ['kbk', 'knk', 'kpk', 'krkr'];
    const strictAllocators = { ASAN_OPTIONS: 'detect_leaks=1', TSAN_OPTIONS: 'report_thread_leaks=0' };
    const messages = (text) => damaged.every((name) =>
        text.includes(`*** Tablebase file ${directory}/${name}.gtb.cp4 is damaged; it is left out. ***`));
    for (const how of ['-e', 'NalimovPath']) {
        // The sanitizers' allocators fail loudly here: no absurd request may reach them.
        const s = new Session(`damaged tablebases by ${how}/${threads}`,
            { args: how === '-e' ? ['-e', directory] : [], env: strictAllocators });
        s.send(`setoption name Number Of Threads value ${threads}`);
        if (how === 'NalimovPath') s.send(`setoption name NalimovPath value ${directory}`);
        // The sound tables give their exact distances to mate.
        for (const [fen, score] of [['8/8/8/2k5/8/8/8/K6Q w - - 0 1', 'mate 8'], ['8/8/8/4k3/8/8/8/K6R w - - 0 1', 'mate 15'],
            ['1k6/8/8/8/8/8/8/6RK b - - 0 1', 'mate -14']]) {
            s.position(`position fen ${fen}`, fen);
            s.go('go movetime 2000');
            await s.bestmove(10000, `${how}: ${fen}`);
            check(s.lastScore() === score, `${how}: ${fen} scores ${score}: ${s.lastScore()}`);
        }
        // The materials of the damaged files are searched without them.
        for (const fen of ['8/8/8/2k5/8/8/8/K6B w - - 0 1', '8/8/8/2k5/8/8/8/K6N w - - 0 1', '8/8/8/2k5/8/8/4P3/K7 w - - 0 1',
            '8/8/8/2k5/8/8/r7/K6R w - - 0 1']) {
            s.position(`position fen ${fen}`, fen);
            s.go('go movetime 200');
            await s.bestmove(10000, `${how}: ${fen}`);
        }
        const logFile = join(s.cwd, 'quillmare.log');
        await s.ready(`${how}: after the damaged tables`);
        check(messages(readFileSync(logFile, 'latin1')), `${how}: every damaged file named in the log`);
        check(messages(s.engine.stderr), `${how}: every damaged file named on standard error`);
        await s.finish('quit');
    }
    // The self-test probes the tables of "-e" too.
    const cwd = mkdtempSync(join(tmpdir(), 'quillmare-selftest-'));
    // The self-test ends with the suite it reads from the working directory.
    copyFileSync(new URL('../../moduletest.pgn', import.meta.url), join(cwd, 'moduletest.pgn'));
    let status = 0;
    try {
        execFileSync(binary, ['-m', '-e', directory], { cwd, stdio: 'pipe', env: { ...process.env, ...strictAllocators } });
    } catch (error) {
        status = error.status ?? -1;
    }
    check(status === 0, `-m -e with damaged tables ends with status 0: ${status}`);
}

async function partLogFile() {
    // A symbolic link: its target keeps its content. A FIFO: no hang. Neither gets a log, and
    // standard error says so once.
    const once = (text) => text === "Could not open file 'quillmare.log'.\n";
    const linked = mkdtempSync(join(tmpdir(), 'quillmare-loglink-'));
    writeFileSync(join(linked, 'target.txt'), 'precious');
    symlinkSync('target.txt', join(linked, 'quillmare.log'));
    const fifo = mkdtempSync(join(tmpdir(), 'quillmare-logfifo-'));
    execFileSync('mkfifo', [join(fifo, 'quillmare.log')]);
    for (const [name, cwd] of [['link', linked], ['fifo', fifo]]) {
        const s = new Session(`log ${name}`, { cwd, expectStderr: once });
        s.send('uci');
        check(await s.engine.waitFor((text) => text === 'uciok', 10000), `log ${name}: the engine starts`);
        s.position('position fen 4k3/8/8/8/8/8/8/3KK3 w - - 0 1', START);  // refused: a log message
        s.position('position startpos moves e2e4', START, ['e2e4']);
        s.go('go movetime 50');
        await s.bestmove(10000, `log ${name}`);
        await s.finish('quit');
    }
    check(readFileSync(join(linked, 'target.txt'), 'latin1') === 'precious', 'the target of a linked log keeps its content');
}

const allParts = {
    identification: partIdentification,
    searches: partSearches,
    ponder: partPonder,
    'bad-input': partBadInput,
    'log-unwritable': partLogUnwritable,
    'long-lines': partLongLines,
    'first-iteration': partFirstIteration,
    analysis: partAnalysis,
    'damaged-tablebases': partDamagedTablebases,
    'log-file': partLogFile,
    'many-rounds': partManyRounds,
    exits: partExits,
};

for (const [name, run] of Object.entries(allParts)) {
    if (parts.length > 0 && !parts.includes(name)) continue;
    const start = now();
    await run();
    console.log(`${name}: done in ${Math.round(now() - start)} ms`);
}
console.log(`${checks} checks, ${failures} failed (threads ${threads}${timing ? ', timing asserted' : ''})`);
process.exit(failures === 0 && checks > 0 ? 0 : 1);
