// A small UCI client over pipes: starts an engine, writes commands, collects every output line
// with the time it arrived, and waits for lines with timeouts. chess.js, re-exported here, is
// the independent judge of legality for the session test and the match runner.
import { spawn } from 'node:child_process';
import { performance } from 'node:perf_hooks';
import { Chess } from 'chess.js';
export { Chess };

export const now = () => performance.now();
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export class Engine {
    constructor(binary, args = [], options = {}) {
        this.child = spawn(binary, args, { cwd: options.cwd, env: options.env ?? process.env, stdio: 'pipe' });
        this.lines = [];  // { text, time }
        this.cursor = 0;  // lines before it have been consumed by waitFor
        this.stderr = '';
        this.partial = '';
        this.exit = null;
        this.waiters = [];
        this.child.stdout.on('data', (chunk) => this.onData(chunk));
        this.child.stderr.on('data', (chunk) => { this.stderr += chunk.toString('latin1'); });
        this.child.stdin.on('error', () => {});
        this.exited = new Promise((resolve) => {
            this.child.on('exit', (code, signal) => {
                this.exit = { code, signal, time: now() };
                resolve(this.exit);
                this.wake();
            });
        });
    }

    onData(chunk) {
        const time = now();
        const text = this.partial + chunk.toString('latin1');
        const parts = text.split('\n');
        this.partial = parts.pop();
        for (const line of parts) this.lines.push({ text: line, time });
        this.wake();
    }

    wake() {
        const waiters = this.waiters;
        this.waiters = [];
        for (const wake of waiters) wake();
    }

    // Writes the text with a line feed (or raw bytes when given a Buffer).
    send(text) {
        this.lastSent = now();
        this.child.stdin.write(Buffer.isBuffer(text) ? text : text + '\n');
        return this.lastSent;
    }

    closeInput() { this.child.stdin.end(); }

    // The next unconsumed line that satisfies the predicate, consuming it and the lines before
    // it; null when none arrives in time. Skipped lines stay in this.lines for later checks.
    async waitFor(predicate, timeoutMs) {
        const deadline = now() + timeoutMs;
        for (;;) {
            while (this.cursor < this.lines.length) {
                const line = this.lines[this.cursor++];
                if (predicate(line.text)) return line;
            }
            const left = deadline - now();
            if (left <= 0 || this.exit) return null;
            await new Promise((resolve) => {
                const timer = setTimeout(resolve, left);
                this.waiters.push(() => { clearTimeout(timer); resolve(); });
            });
        }
    }

    // The lines from index on that arrived so far.
    linesSince(index) { return this.lines.slice(index).map((line) => line.text); }

    async waitExit(timeoutMs) {
        const timer = sleep(timeoutMs).then(() => null);
        return Promise.race([this.exited, timer]);
    }

    kill() { if (!this.exit) this.child.kill('SIGKILL'); }
}

// A UCI move text on a chess.js board: the move made, or null when it is not legal there.
export function playUciMove(chess, text) {
    const match = /^([a-h][1-8])([a-h][1-8])([qrbn]?)$/.exec(text);
    if (!match) return null;
    try {
        return chess.move({ from: match[1], to: match[2], promotion: match[3] || undefined });
    } catch {
        return null;
    }
}

export function isLegalUciMove(fen, text) {
    const chess = new Chess(fen);
    const move = playUciMove(chess, text);
    if (!move) return false;
    // chess.js takes a promotion letter on a non-promotion as nothing; UCI does not.
    return (move.promotion ?? '') === (text[4] ?? '');
}
