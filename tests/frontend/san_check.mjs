// The engine's SAN against chess.js: the SAN round-trip test writes every position, legal move
// and SAN text it checks; here chess.js must list the same legal moves with the same texts,
// disambiguation and check and mate signs included.
// Usage: node san_check.mjs TEST_BINARY
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Chess } from 'chess.js';

const binary = resolve(process.argv[2]);
const directory = mkdtempSync(join(tmpdir(), 'quillmare-san-'));
const table = join(directory, 'san.tsv');
const run = spawnSync(binary, ['--gtest_filter=PgnWriter.SanRoundTrip'], {
    cwd: directory,
    env: { ...process.env, QUILLMARE_SAN_TABLE: table },
    encoding: 'utf8',
});
if (run.status !== 0) {
    console.log(run.stdout, run.stderr);
    console.log('FAIL: the SAN round-trip test failed');
    process.exit(1);
}

const byPosition = new Map();
for (const line of readFileSync(table, 'utf8').split('\n')) {
    if (line === '') continue;
    const [fen, move, san] = line.split('\t');
    if (!byPosition.has(fen)) byPosition.set(fen, []);
    byPosition.get(fen).push({ move, san });
}
rmSync(directory, { recursive: true, force: true });

let failures = 0;
let moves = 0;
const fail = (message) => {
    failures++;
    if (failures <= 50) console.log(`FAIL: ${message}`);
};
for (const [fen, engineMoves] of byPosition) {
    let chess;
    try {
        chess = new Chess(fen);
    } catch (error) {
        fail(`chess.js refuses ${fen}: ${error.message}`);
        continue;
    }
    const expected = new Map(chess.moves({ verbose: true }).map((m) => [m.lan, m.san]));
    if (expected.size !== engineMoves.length) {
        fail(`${fen}: chess.js has ${expected.size} legal moves, the engine ${engineMoves.length}`);
    }
    for (const { move, san } of engineMoves) {
        moves++;
        if (!expected.has(move)) {
            fail(`${fen}: ${move} (${san}) is not legal for chess.js`);
        } else if (expected.get(move) !== san) {
            fail(`${fen}: ${move} is ${san}, chess.js writes ${expected.get(move)}`);
        }
    }
}
console.log(`${byPosition.size} positions, ${moves} moves, ${failures} disagreements`);
if (byPosition.size < 300 || moves < 5000) {
    console.log('FAIL: too few positions or moves were compared');
    process.exit(1);
}
process.exit(failures === 0 ? 0 : 1);
