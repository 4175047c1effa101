// Drives the real window with agent sessions of the fake agent and prints four figures:
// output dropped on the way to the page, input latency, screen throughput and memory.
//  - Dropped output: nine background threads stream 100 KB/s and the active one, on screen,
//    1 MB/s for 30 s; per thread, the bytes the page received in session_output against the
//    bytes the agent printed. Budget: none dropped.
//  - Input latency: meanwhile, every 200 ms a page timer types a marker into the active terminal
//    through xterm's input (the agent echoes it while streaming); from when the timer was due
//    until the terminal has parsed the echo. Budget p95 ≤ 50 ms.
//  - Screen throughput: one session alone on screen streaming 40 MiB as fast as the terminal
//    takes it: MB/s from the first byte until the last one reached the page and the terminal
//    finished parsing and drawing it. Budget ≥ 10 MB/s.
//  - Memory: ten threads with idle sessions, settled 5 s, PSS of the window's process tree (the
//    agents' own processes are printed apart). Budget 350 MB.
// Usage: bench/sessions.sh
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebDriver, freePort, sleep, startProcess, waitFor } from '../tests/e2e/webdriver.mjs';
import { tree } from './proc.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const binary = path.resolve(root, process.env.MQ_BENCH_BINARY ?? 'build/src/app/morvaquentis');
if (!existsSync(binary)) throw new Error(`no program at ${binary}: build first`);
const agent = path.join(root, 'tests/standins/fake-agent');
const home = mkdtempSync(path.join(tmpdir(), 'mq-bench-sessions-'));
mkdirSync(path.join(home, 'quillaret'));
const env = { ...process.env, HOME: home, QUILLARET_HOME: path.join(home, 'quillaret'), NO_AT_BRIDGE: '1' };

const BG_RATE = 100 * 1024;
const FG_RATE = 1024 * 1024;
const SECONDS = 30;
const FAST_RATE = 200 * 1024 * 1024;
const FAST_BYTES = 40 * 1024 * 1024;
const PROFILES = {
  idle: [],
  bg: ['--quiet', '--stream', String(BG_RATE), String(SECONDS)],
  fg: ['--quiet', '--stream', String(FG_RATE), String(SECONDS)],
  // As fast as the terminal takes it, but a fixed amount, so the page keeps answering.
  fast: ['--quiet', '--stream', String(FAST_RATE), String(FAST_BYTES / FAST_RATE)],
};


const pssMiB = (pid) => {
  try {
    return Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]) / 1024;
  } catch {
    return 0;
  }
};

const driver = new WebDriver(await freePort());
const openbox = startProcess('openbox', ['--sm-disable'], { env });
const webdriver = startProcess('WebKitWebDriver', [`--port=${new URL(driver.base).port}`], { env });
const invoke = (name, args = {}) =>
  driver.executeAsync(
    `const [name, args, done] = arguments;
     window.__mq.invoke(name, args).then((value) => done({ ok: true, value }), (value) => done({ ok: false, value }));`,
    [name, args]);

let counter = 0;
async function thread(profile) {
  counter += 1;
  const repo = path.join(home, 'repos', `r${counter}`);
  mkdirSync(repo, { recursive: true });
  const git = (...args) => execFileSync('git', ['-C', repo, ...args], { env });
  git('init', '-q', '-b', 'main');
  writeFileSync(path.join(repo, 'README.md'), 'bench\n');
  git('add', '.');
  git('-c', 'user.name=B', '-c', 'user.email=b@example.com', 'commit', '-q', '-m', 'first');
  const created = await invoke('thread_create', {
    name: `${profile}-${counter}`, description: '', agentProfileId: `bench-${profile}`,
    repos: [{ repo, role: 'governance' }], branch: null, specLevel: null, projectId: null,
  });
  if (!created.ok) throw new Error(`thread_create: ${JSON.stringify(created.value)}`);
  // The page reads the thread list again when the window gets the focus.
  await driver.execute("window.dispatchEvent(new Event('focus')); return true;");
  return created.value.id;
}

const received = (ids) => driver.execute('return arguments[0].map((id) => window.__bench.bytes[id] || 0);', [ids]);
// Selects the thread once its row is listed, and waits until its terminal is the one shown.
const select = async (id) => {
  await waitFor('the thread row', () => driver.execute(
    "const row = document.querySelector(`[data-thread-id=\"${arguments[0]}\"]`); row?.click(); return Boolean(row);", [id]), 20000, 100);
  await waitFor('its terminal on screen', () => driver.execute(
    "return document.querySelector('.terminals > .terminal-host[data-hidden=\"false\"]') !== null;"), 20000, 100);
};

try {
  await sleep(300);
  await driver.start(binary, ['--automation']);
  await waitFor('the page', () => driver.execute("return typeof window.__mq === 'object' && !document.getElementById('splash')"), 30000, 200);
  for (const [id, args] of Object.entries(PROFILES)) {
    const saved = await invoke('profile_save', { profile: { id: `bench-${id}`, name: id, command: agent, args, resume: { kind: 'none' }, briefing: { kind: 'none' } } });
    if (!saved.ok) throw new Error(`profile_save: ${JSON.stringify(saved.value)}`);
  }
  await driver.executeAsync(
    `const done = arguments[0];
     window.__bench = { bytes: {}, echoes: [] };
     window.__mq.listen('session_output', (m) => {
       const { threadId, data } = m.payload;
       window.__bench.bytes[threadId] = (window.__bench.bytes[threadId] || 0) + data.length;
       const probe = window.__bench.probe;
       if (!probe || probe.threadId !== threadId) return;
       for (const hit of data.matchAll(/M(\\d+)#/g)) {
         // Every listener of this event has run by the microtask, so the terminal has queued
         // the data; an empty write's callback then fires once the data is parsed.
         queueMicrotask(() => probe.term.write('', () => window.__bench.echoes.push({ n: Number(hit[1]), at: performance.now() })));
       }
     }).then(() => done(true));`);

  // Memory: ten idle sessions.
  const idle = [];
  for (let i = 0; i < 10; i++) idle.push(await thread('idle'));
  await waitFor('ten sessions', async () => (await received(idle)).every((n) => n > 0), 60000, 250);
  await sleep(5000);
  const appPid = tree(webdriver.pid).find((pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === path.basename(binary).slice(0, 15));
  // The window's own processes; the agents (python) run below it but are not the window's memory.
  const isAgent = (pid) => readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(agent);
  const processes = tree(appPid);
  const memory = processes.filter((pid) => !isAgent(pid)).reduce((sum, pid) => sum + pssMiB(pid), 0);
  const agentsMemory = processes.filter(isAgent).reduce((sum, pid) => sum + pssMiB(pid), 0);
  for (const id of idle) await invoke('session_kill', { threadId: id });

  // Dropped output and input latency under load.
  const background = [];
  for (let i = 0; i < 9; i++) background.push(await thread('bg'));
  const active = await thread('fg');
  await select(active);
  // The active thread's xterm.js terminal, found through React's own record of the shown host.
  await waitFor('the active terminal', () => driver.execute(
    `const host = document.querySelector('.terminals > .terminal-host[data-hidden="false"]');
     const key = host && Object.keys(host).find((k) => k.startsWith('__reactFiber$'));
     for (let fiber = key ? host[key] : null; fiber; fiber = fiber.return) {
       if (fiber.memoizedProps?.threadId !== arguments[0]) continue;
       for (let hook = fiber.memoizedState; hook; hook = hook.next) {
         const term = hook.memoizedState?.current?.term;
         if (term) {
           window.__bench.probe = { threadId: arguments[0], term };
           return true;
         }
       }
     }
     return false;`, [active]), 20000, 100);
  await driver.execute(
    `window.__bench.typed = [];
     window.__bench.frames = [];
     let previous = performance.now();
     const frame = (now) => {
       window.__bench.frames.push(now - previous);
       previous = now;
       if (window.__bench.timer !== null) requestAnimationFrame(frame);
     };
     requestAnimationFrame(frame);
     // Due every 200 ms from the start, so a late tick does not push the later ones back.
     let n = 0;
     const start = performance.now();
     const tick = () => {
       n += 1;
       window.__bench.typed.push({ n, due: start + n * 200 });
       window.__bench.probe.term.input('M' + n + '#', true);
       schedule();
     };
     const schedule = () => {
       if (window.__bench.timer !== null) window.__bench.timer = setTimeout(tick, Math.max(0, start + (n + 1) * 200 - performance.now()));
     };
     window.__bench.timer = 0;
     schedule();
     return true;`);
  const all = [...background, active];
  const expected = [...background.map(() => BG_RATE * SECONDS), FG_RATE * SECONDS];
  await waitFor('the streams to end', async () => {
    const got = await received(all);
    return got.every((n, i) => n >= expected[i]);
  }, (SECONDS + 30) * 1000, 500).catch(() => null);
  await sleep(1000);
  const got = await received(all);
  const latency = await driver.execute(
    `clearTimeout(window.__bench.timer);
     window.__bench.timer = null;
     const seen = new Map(window.__bench.echoes.map((e) => [e.n, e.at]));
     return window.__bench.typed.filter((t) => seen.has(t.n)).map((t) => seen.get(t.n) - t.due);`);
  latency.sort((a, b) => a - b);
  // How busy the page was meanwhile: the gaps between its animation frames.
  const frames = await driver.execute('return window.__bench.frames;');
  frames.sort((a, b) => a - b);
  const frameP95 = frames[Math.floor(frames.length * 0.95)] ?? NaN;
  const p95 = latency[Math.floor(latency.length * 0.95)] ?? NaN;

  // Throughput: one session alone on screen.
  for (const id of all) await invoke('session_kill', { threadId: id }).catch(() => null);
  const fast = await thread('fast');
  await select(fast);
  await waitFor('the first output', async () => (await received([fast]))[0] > 0, 30000, 50);
  const t0 = Date.now();
  let last = 0;
  let lastAt = t0;
  while (last < FAST_BYTES && Date.now() - t0 < 120000) {
    await sleep(100);
    const [n] = await received([fast]);
    if (n !== last) {
      last = n;
      lastAt = Date.now();
    } else if (Date.now() - lastAt > 5000) break;
  }
  // Parsed and drawn: the terminal parses in slices between frames, so it is done once two
  // frames in a row come close together again.
  await driver.executeAsync(
    `const done = arguments[0];
     let before = performance.now();
     const tick = (now) => {
       if (now - before < 40) done(true);
       else { before = now; requestAnimationFrame(tick); }
     };
     requestAnimationFrame(tick);`);
  const drawnAt = Date.now();
  const throughput = last / 1e6 / ((drawnAt - t0) / 1000);
  const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

  console.log(`dropped output: ${all.map((id, i) => Math.max(0, expected[i] - got[i])).reduce((a, b) => a + b, 0)} bytes ` +
    `(per thread received/printed: ${got.map((n, i) => `${n}/${expected[i]}`).join(', ')}) (budget none)`);
  console.log(`input latency: p95 ${p95.toFixed(1)} ms over ${latency.length} markers (budget 50 ms)`);
  console.log(`  frames meanwhile: ${frames.length}, gap p95 ${frameP95.toFixed(1)} ms`);
  console.log(`screen throughput: ${throughput.toFixed(2)} MB/s, ${last} of ${FAST_BYTES} bytes (budget 10 MB/s)`);
  console.log(`memory, ten idle sessions: ${memory.toFixed(0)} MB PSS (budget 350 MB); the ten agents' own processes ${agentsMemory.toFixed(0)} MB more`);
  console.log(`load average at the end: ${load}`);
} finally {
  await driver.end().catch(() => null);
  webdriver.kill('SIGTERM');
  openbox.kill('SIGTERM');
  await sleep(300);
  rmSync(home, { recursive: true, force: true });
}
