// Measures the window's start-up as a user gets it (no automation): the time from starting the
// program to the page's first answered command (the shell reports that moment when
// MQ_STARTUP_TRACE is set), and the idle PSS of the program with its web and network processes
// once the page has settled. Budgets: first answer ≤ 1.0 s, idle ≤ 350 MB PSS.
// Usage: bench/startup.sh [runs] [other program]. With another program (for example the build of
// the main branch) the runs alternate between the two, so both see the same machine, and the
// medians are printed side by side with their ratio.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { sleep, startProcess, waitFor } from '../tests/e2e/webdriver.mjs';
import { tree } from './proc.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const real = path.join(root, 'build/src/app/morvaquentis');
const binary = path.resolve(root, process.env.MQ_BENCH_BINARY ??
  (existsSync(real) ? real : 'build/src/shell/mq_shell_fixture'));
const runs = Number(process.argv[2] ?? 5);
const other = process.argv[3] ? path.resolve(process.argv[3]) : null;
if (other && !existsSync(other)) throw new Error(`no program at ${other}`);
const settleMs = 5000;


function pss(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    return { name, mib: Number(/^Pss:\s+(\d+) kB/m.exec(rollup)[1]) / 1024 };
  } catch {
    return { name: '?', mib: 0 };
  }
}

// CPU seconds used so far (user + system) by the process `pid`.
function cpuSeconds(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / 100;
  } catch {
    return 0;
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const home = mkdtempSync(path.join(tmpdir(), 'mq-bench-'));
mkdirSync(path.join(home, 'quillaret'));
const env = {
  ...process.env, HOME: home, QUILLARET_HOME: path.join(home, 'quillaret'),
  NO_AT_BRIDGE: '1', MQ_STARTUP_TRACE: '1',
};
const openbox = startProcess('openbox', ['--sm-disable'], { env });
await sleep(500);

const programs = other ? [binary, other] : [binary];
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
console.log(`${programs.map((p) => path.relative(root, p)).join(' against ')}, ${runs} runs each, load average ${load()}`);
const results = new Map(programs.map((p) => [p, { firstAnswers: [], readies: [], pageParts: [], idle: [] }]));

// One start of `program`: its figures, printed as a line.
async function measure(program, label) {
  const started = Date.now();
  const app = startProcess(program, [], { env });
  const traced = (what) => {
    const match = new RegExp(`\\[startup\\] ${what} at (\\d+) ms`).exec(app.output);
    return match && (Number(match[1]) - started) / 1000;
  };
  try {
    await waitFor('the page', () => traced('page ready'), 30000, 10);
    // The page asks its first commands as it mounts; a page that asks none has no figure.
    await waitFor('the first answer', () => traced('first answer'), settleMs, 10).catch(() => null);
    await sleep(settleMs);
    const pageReady = traced('page ready');
    const firstAnswer = traced('first answer');
    const pids = tree(app.pid);
    const cpu = pids.reduce((sum, pid) => sum + cpuSeconds(pid), 0);
    if (process.env.MQ_BENCH_VERBOSE) console.log(pids.map((p) => `${pss(p).name}: ${cpuSeconds(p)} s`).join(', '));
    const parts = pids.map(pss).filter((p) => p.mib > 0);
    const total = parts.reduce((sum, p) => sum + p.mib, 0);
    const result = results.get(program);
    if (firstAnswer !== null) {
      result.firstAnswers.push(firstAnswer);
      result.pageParts.push(firstAnswer - pageReady);
    }
    result.readies.push(pageReady);
    result.idle.push(total);
    console.log(`${label}: bridge up ${pageReady.toFixed(2)} s, first answer ` +
      `${firstAnswer === null ? 'none' : `${firstAnswer.toFixed(2)} s`}, ${cpu.toFixed(2)} s of CPU, ` +
      `idle ${total.toFixed(0)} MB PSS (` +
      parts.map((p) => `${p.name} ${p.mib.toFixed(0)}`).join(', ') + `), load ${load()}`);
  } finally {
    app.kill('SIGTERM');
    await Promise.race([app.exited, sleep(15000)]);
  }
}

try {
  for (let run = 0; run < runs; run++) {
    // Alternate which program goes first, so neither always follows the other's exit.
    const order = run % 2 === 0 ? programs : [...programs].reverse();
    for (const program of order) {
      await measure(program, `run ${run + 1}${other ? ` ${path.relative(root, program)}` : ''}`);
    }
  }
} finally {
  openbox.kill('SIGTERM');
  await sleep(300);
  rmSync(home, { recursive: true, force: true });
}

for (const program of programs) {
  const { firstAnswers, readies, pageParts, idle } = results.get(program);
  if (other) console.log(`${path.relative(root, program)}:`);
  console.log(`start to the page's bridge: ${median(readies).toFixed(2)} s`);
  console.log(firstAnswers.length
    ? `start to first answered command: ${median(firstAnswers).toFixed(2)} s (budget 1.00 s)`
    : 'start to first answered command: the page asked no command');
  // What the page's own script costs: loading, running and mounting up to the first answer.
  if (pageParts.length) console.log(`from the bridge to the first answer: ${median(pageParts).toFixed(2)} s`);
  console.log(`idle memory of the process tree: ${median(idle).toFixed(0)} MB PSS (budget 350 MB)`);
}
if (other) {
  const first = (program) => median(results.get(program).firstAnswers);
  console.log(`first answered command, ${path.relative(root, binary)} / ${path.relative(root, other)}: ` +
    `${(first(binary) / first(other)).toFixed(2)}×`);
  console.log(`load average at the end: ${load()}`);
}
