// Drives the real window with agent sessions of the fake agent and prints, per load, how quickly
// typed keys come back, and then dropped output, screen throughput and memory.
//  - Loads: ten agents nearly silent (they only echo; typing only), ten agents streaming 5 KB/s
//    each, ten streaming 20 KB/s each, and the heavy load: nine background agents at 100 KB/s and
//    the active one, on screen, at 1 MB/s. Each load gets a fresh window.
//  - Input latency: while the agents stream, every 200 ms a page timer types a marker into the
//    active terminal through xterm's input (the agent echoes it while streaming); from when the
//    timer was due until the terminal has parsed the echo. Budgets of the p95: typing only 30 ms,
//    10 × 5 KB/s 50 ms, 10 × 20 KB/s 80 ms, heavy 50 ms. Beside it, the p95 of the gaps between the
//    page's animation frames meanwhile (how busy painting keeps the page).
//  - Dropped output: per load, the bytes the page received in session_output against the bytes
//    the agents printed. Budget: none dropped.
//  - Screen throughput: one session alone on screen streaming 40 MiB as fast as the terminal
//    takes it: MB/s from the first byte until the last one reached the page and the terminal
//    finished parsing and drawing it. Budget ≥ 10 MB/s.
//  - Memory: the ten sessions of the typing-only load, settled 5 s, PSS of the window's process
//    tree (the agents' own processes are printed apart). Budget 350 MB.
// Usage: bench/sessions.sh [--agents N --rate BYTES_PER_S] [--seconds S] [--against PROGRAM]
//                          [--renderers webgl,dom]
//  --agents/--rate: one load of N agents streaming that many bytes a second each (0: typing only)
//  instead of the four; --seconds: how long markers are typed per load (default 20);
//  --against: a second program (for example the main branch's build); every load then runs on
//  both, alternating which goes first, so that both see the same machine; --renderers: the
//  terminal renderers to run every load with, alternating likewise (webgl: as the window chooses;
//  dom: the page is told WebGL does not exist, so the terminals draw with the DOM renderer).
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { WebDriver, freePort, sleep, startProcess, waitFor } from '../tests/e2e/webdriver.mjs';
import { tree } from './proc.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const { values: options } = parseArgs({
  options: {
    agents: { type: 'string' },
    rate: { type: 'string' },
    seconds: { type: 'string', default: '20' },
    against: { type: 'string' },
    renderers: { type: 'string', default: 'webgl' },
  },
});
const binary = path.resolve(root, process.env.MQ_BENCH_BINARY ?? 'build/src/app/morvaquentis');
const other = options.against ? path.resolve(options.against) : null;
for (const program of [binary, other].filter(Boolean)) {
  if (!existsSync(program)) throw new Error(`no program at ${program}: build first`);
}
const agent = path.join(root, 'tests/standins/fake-agent');
const TYPING_SECONDS = Number(options.seconds);
// The streams start as their threads are created, so they run longer than the typing that
// starts once all of them are listed.
const STREAM_SECONDS = TYPING_SECONDS + 15;
const FAST_RATE = 200 * 1024 * 1024;
const FAST_BYTES = 40 * 1024 * 1024;

// A load: the rate of each background agent, that of the active one, and the echo budget.
const KB = 1024;
const STANDARD_LOADS = [
  { name: 'typing only', agents: 10, rate: 0, activeRate: 0, budget: 30 },
  { name: '10 × 5 KB/s', agents: 10, rate: 5 * KB, activeRate: 5 * KB, budget: 50 },
  { name: '10 × 20 KB/s', agents: 10, rate: 20 * KB, activeRate: 20 * KB, budget: 80 },
  { name: 'heavy (9 × 100 KB/s, active 1 MB/s)', agents: 10, rate: 100 * KB, activeRate: 1024 * KB, budget: 50 },
];
// A load of one's own keeps the budget of the standard load it equals.
const ownLoad = (agents, rate) => STANDARD_LOADS.find((l) => l.agents === agents && l.rate === rate && l.activeRate === rate) ??
  { name: `${agents} × ${rate / KB} KB/s`, agents, rate, activeRate: rate, budget: null };
const LOADS = options.agents || options.rate ? [ownLoad(Number(options.agents ?? 10), Number(options.rate ?? 0))] : STANDARD_LOADS;
const streamArgs = (rate) => (rate > 0 ? ['--quiet', '--stream', String(rate), String(STREAM_SECONDS)] : []);

const pssMiB = (pid) => {
  try {
    return Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]) / 1024;
  } catch {
    return 0;
  }
};
const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const p95 = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length * 0.95)] ?? NaN;

// One window of `program` with its own home, display helpers and fake-agent threads.
async function openWindow({ program, renderer }) {
  const home = mkdtempSync(path.join(tmpdir(), 'mq-bench-sessions-'));
  mkdirSync(path.join(home, 'quillaret'));
  const env = { ...process.env, HOME: home, QUILLARET_HOME: path.join(home, 'quillaret'), NO_AT_BRIDGE: '1' };
  const driver = new WebDriver(await freePort());
  const webdriver = startProcess('WebKitWebDriver', [`--port=${new URL(driver.base).port}`], { env });
  const invoke = (name, args = {}) =>
    driver.executeAsync(
      `const [name, args, done] = arguments;
       window.__mq.invoke(name, args).then((value) => done({ ok: true, value }), (value) => done({ ok: false, value }));`,
      [name, args]);
  const close = async () => {
    await driver.end().catch(() => null);
    webdriver.kill('SIGTERM');
    await sleep(300);
    rmSync(home, { recursive: true, force: true });
  };
  try {
    await sleep(300);
    await driver.start(program, ['--automation']);
    await waitFor('the page', () => driver.execute("return typeof window.__mq === 'object' && !document.getElementById('splash')"), 30000, 200);
    await driver.executeAsync(
      `const done = arguments[0];
       window.__bench = { bytes: {}, echoes: [] };
       window.__mq.listen('session_output', (m) => {
         const { threadId, data } = m.payload;
         window.__bench.bytes[threadId] = (window.__bench.bytes[threadId] || 0) + data.length;
         const probe = window.__bench.probe;
         if (!probe || probe.threadId !== threadId) return;
         for (const hit of data.matchAll(/M(\\d+)#/g)) {
           window.__bench.arrived[hit[1]] ??= performance.now();
           // Every listener of this event has run by the microtask, so the terminal has queued
           // the data; an empty write's callback then fires once the data is parsed.
           queueMicrotask(() => probe.term.write('', () => window.__bench.echoes.push({ n: Number(hit[1]), at: performance.now() })));
         }
       }).then(() => done(true));`);
    // Before any terminal exists: the terminals then find no WebGL and keep the DOM renderer.
    if (renderer === 'dom') {
      await driver.execute(
        `const original = HTMLCanvasElement.prototype.getContext;
         HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
           return kind === 'webgl2' || kind === 'webgl' ? null : original.call(this, kind, ...rest);
         };
         return true;`);
    }
  } catch (error) {
    await close();
    throw error;
  }

  let counter = 0;
  // One agent profile per distinct argument list of the fake agent.
  const profiles = new Map();
  async function thread(args) {
    const key = JSON.stringify(args);
    if (!profiles.has(key)) {
      const id = `bench-${profiles.size + 1}`;
      const saved = await invoke('profile_save', { profile: { id, name: id, command: agent, args, resume: { kind: 'none' }, briefing: { kind: 'none' } } });
      if (!saved.ok) throw new Error(`profile_save: ${JSON.stringify(saved.value)}`);
      profiles.set(key, id);
    }
    const profile = profiles.get(key);
    counter += 1;
    const repo = path.join(home, 'repos', `r${counter}`);
    mkdirSync(repo, { recursive: true });
    const git = (...args) => execFileSync('git', ['-C', repo, ...args], { env });
    git('init', '-q', '-b', 'main');
    writeFileSync(path.join(repo, 'README.md'), 'bench\n');
    git('add', '.');
    git('-c', 'user.name=B', '-c', 'user.email=b@example.com', 'commit', '-q', '-m', 'first');
    const created = await invoke('thread_create', {
      name: `${profile}-${counter}`, description: '', agentProfileId: profile,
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
  return { driver, webdriver, invoke, thread, received, select, close };
}

// The window's own memory; the agents (python) run below it but are not the window's memory.
function memoryOf(window, program) {
  const appPid = tree(window.webdriver.pid).find((pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === path.basename(program).slice(0, 15));
  const isAgent = (pid) => readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(agent);
  const processes = tree(appPid);
  return {
    window: processes.filter((pid) => !isAgent(pid)).reduce((sum, pid) => sum + pssMiB(pid), 0),
    agents: processes.filter(isAgent).reduce((sum, pid) => sum + pssMiB(pid), 0),
  };
}

// Types a marker every 200 ms into the active thread's terminal for TYPING_SECONDS.
async function typeMarkers(window, active) {
  const { driver } = window;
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
     window.__bench.echoes = [];
     window.__bench.sent = {};
     window.__bench.arrived = {};
     // When each marker left the page: the bridge's channel, watched where the page allows it.
     try {
       const channel = window.webkit.messageHandlers.mq;
       if (!window.__bench.watching) {
         const post = channel.postMessage.bind(channel);
         channel.postMessage = (text) => {
           if (text.includes('session_write')) for (const hit of text.matchAll(/M(\\d+)#/g)) window.__bench.sent[hit[1]] ??= performance.now();
           return post(text);
         };
         window.__bench.watching = true;
       }
     } catch {
       // not watchable: the stages are then not printed
     }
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
       window.__bench.typed.push({ n, due: start + n * 200, at: performance.now() });
       window.__bench.probe.term.input('M' + n + '#', true);
       schedule();
     };
     const schedule = () => {
       if (window.__bench.timer !== null) window.__bench.timer = setTimeout(tick, Math.max(0, start + (n + 1) * 200 - performance.now()));
     };
     window.__bench.timer = 0;
     schedule();
     return true;`);
  await sleep(TYPING_SECONDS * 1000);
  // A marker typed last needs a moment for its echo.
  await driver.execute('clearTimeout(window.__bench.timer); window.__bench.timer = null; return true;');
  await sleep(1000);
  const { latency, typed, frames, stages } = await driver.execute(
    `const seen = new Map(window.__bench.echoes.map((e) => [e.n, e.at]));
     const echoed = window.__bench.typed.filter((t) => seen.has(t.n));
     const { sent, arrived } = window.__bench;
     const staged = echoed.filter((t) => sent[t.n] !== undefined && arrived[t.n] !== undefined);
     return {
       latency: echoed.map((t) => seen.get(t.n) - t.due),
       typed: window.__bench.typed.length,
       frames: window.__bench.frames,
       // Where the time goes, per echoed marker: the page timer's lateness, the input batch, the
       // way through the native side and the agent back to the page, and the terminal's parse.
       stages: staged.length === 0 ? null : {
         late: staged.map((t) => t.at - t.due),
         batch: staged.map((t) => sent[t.n] - t.at),
         roundTrip: staged.map((t) => arrived[t.n] - sent[t.n]),
         parse: staged.map((t) => seen.get(t.n) - arrived[t.n]),
       },
     };`);
  return { latency, typed, frames, stages };
}

// One load on one program: echo and frame gaps while typing, then the bytes dropped.
async function runLoad(setup, load, { memory = false } = {}) {
  const window = await openWindow(setup);
  try {
    const background = [];
    for (let i = 0; i < load.agents - 1; i++) background.push(await window.thread(streamArgs(load.rate)));
    const active = await window.thread(streamArgs(load.activeRate));
    await window.select(active);
    const all = [...background, active];
    await waitFor('every session', async () => (await window.received(all)).every((n) => n > 0), 60000, 250);
    let used = null;
    if (memory) {
      await sleep(5000);
      used = memoryOf(window, setup.program);
    }
    const { latency, typed, frames, stages } = await typeMarkers(window, active);
    const expected = [...background.map(() => load.rate * STREAM_SECONDS), load.activeRate * STREAM_SECONDS];
    // Streams end STREAM_SECONDS after their thread started; the echoes make the received count
    // a little larger, so only a shortfall counts.
    await waitFor('the streams to end', async () => (await window.received(all)).every((n, i) => n >= expected[i]),
      (STREAM_SECONDS + 30) * 1000, 500).catch(() => null);
    const got = await window.received(all);
    const dropped = got.reduce((sum, n, i) => sum + Math.max(0, expected[i] - n), 0);
    return { p95: p95(latency), markers: latency.length, typed, stages, frameP95: p95(frames), dropped, memory: used, load: loadAverage() };
  } finally {
    await window.close();
  }
}

// One session alone on screen streaming FAST_BYTES as fast as the terminal takes them: MB/s
// from the first byte until the terminal has parsed and drawn the last one.
async function fastStream(setup) {
  const window = await openWindow(setup);
  try {
    // As fast as the terminal takes it, but a fixed amount, so the page keeps answering.
    const fast = await window.thread(['--quiet', '--stream', String(FAST_RATE), String(FAST_BYTES / FAST_RATE)]);
    await window.select(fast);
    await waitFor('the first output', async () => (await window.received([fast]))[0] > 0, 30000, 50);
    const t0 = Date.now();
    let last = 0;
    let lastAt = t0;
    while (last < FAST_BYTES && Date.now() - t0 < 120000) {
      await sleep(100);
      const [n] = await window.received([fast]);
      if (n !== last) {
        last = n;
        lastAt = Date.now();
      } else if (Date.now() - lastAt > 5000) break;
    }
    // Parsed and drawn: the terminal parses in slices between frames, so it is done once two
    // frames in a row come close together again.
    await window.driver.executeAsync(
      `const done = arguments[0];
       let before = performance.now();
       const tick = (now) => {
         if (now - before < 40) done(true);
         else { before = now; requestAnimationFrame(tick); }
       };
       requestAnimationFrame(tick);`);
    return { throughput: last / 1e6 / ((Date.now() - t0) / 1000), bytes: last };
  } finally {
    await window.close();
  }
}

const programs = other ? [binary, other] : [binary];
const renderers = options.renderers.split(',');
if (renderers.some((r) => r !== 'webgl' && r !== 'dom')) throw new Error(`--renderers takes webgl and dom, not ${options.renderers}`);
// Every program with every renderer, each load running all of them in turn.
const setups = programs.flatMap((program) => renderers.map((renderer) => ({ program, renderer })));
const label = ({ program, renderer }) => {
  const parts = [other ? path.relative(root, program) : null, renderers.length > 1 ? renderer : null].filter(Boolean);
  return parts.length ? ` [${parts.join(', ')}]` : '';
};
const openboxHome = mkdtempSync(path.join(tmpdir(), 'mq-bench-openbox-'));
const openbox = startProcess('openbox', ['--sm-disable'], { env: { ...process.env, HOME: openboxHome } });
console.log(`${programs.map((p) => path.relative(root, p)).join(' against ')}, renderers ${renderers.join(', ')}; ` +
  `${TYPING_SECONDS} s of typing per load; load average ${loadAverage()}`);
try {
  let turn = 0;
  const memory = new Map();
  for (const load of LOADS) {
    const order = turn++ % 2 === 0 ? setups : [...setups].reverse();
    for (const setup of order) {
      const r = await runLoad(setup, load, { memory: load.rate === 0 && load.agents === 10 });
      if (r.memory) memory.set(setup, r.memory);
      console.log(`${load.name}${label(setup)}: echo p95 ${r.p95.toFixed(1)} ms (budget ${load.budget === null ? 'none' : `${load.budget} ms`}), ` +
        `frame gap p95 ${r.frameP95.toFixed(1)} ms, ${r.markers}/${r.typed} markers echoed, dropped ${r.dropped} bytes (budget none), ` +
        `load average ${r.load}`);
      if (r.stages) {
        console.log(`  p95 by stage: timer late ${p95(r.stages.late).toFixed(1)} ms, input batch ${p95(r.stages.batch).toFixed(1)} ms, ` +
          `to the agent and back ${p95(r.stages.roundTrip).toFixed(1)} ms, terminal parse ${p95(r.stages.parse).toFixed(1)} ms`);
      }
    }
  }
  for (const setup of setups) {
    const used = memory.get(setup);
    if (used) {
      console.log(`memory, ten idle sessions${label(setup)}: ${used.window.toFixed(0)} MB PSS (budget 350 MB); ` +
        `the ten agents' own processes ${used.agents.toFixed(0)} MB more`);
    }
  }
  if (!options.agents && !options.rate) {
    for (const setup of setups) {
      const { throughput, bytes } = await fastStream(setup);
      console.log(`screen throughput${label(setup)}: ${throughput.toFixed(2)} MB/s, ${bytes} of ${FAST_BYTES} bytes (budget 10 MB/s)`);
    }
  }
  console.log(`load average at the end: ${loadAverage()}`);
} finally {
  openbox.kill('SIGTERM');
  await sleep(300);
  rmSync(openboxHome, { recursive: true, force: true });
}
