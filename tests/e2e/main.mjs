// End-to-end checks of the real window: started by WebKitWebDriver with --automation and a
// temporary home, driven through the page's own bridge (window.__mq). Run via run.sh.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync, readdirSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebDriver, bodyThenCleanUp, findProcesses, freePort, sleep, startProcess, waitFor } from './webdriver.mjs';
import { PAGE_READY_MS } from './limits.mjs';
import { programEndReport } from './programEnd.mjs';
import { mainWindowId, mainWindowShown, rememberMainWindow, windowStateUntil } from './windows.mjs';
import { projectStartChecks, projectTreeChecks } from './projectScreens.mjs';
import { developmentChecks } from './developments.mjs';
import { frameChecks } from './frame.mjs';
import { gitChecks } from './git.mjs';
import { orphanChecks } from './orphans.mjs';
import { governanceChecks } from './governance.mjs';
import { governanceDialogChecks } from './governanceDialog.mjs';
import { projectChecks } from './projects.mjs';
import { sessionChecks } from './sessions.mjs';
import { formalizeChecks } from './formalize.mjs';
import { profileChecks } from './profiles.mjs';
import { publicationBarChecks, publicationChecks } from './publication.mjs';
import { runChecks } from './runs.mjs';
import { runScreenChecks } from './runScreens.mjs';
import { threadChecks } from './threads.mjs';
import { agentSessionChecks } from './agentSessions.mjs';
import { terminalRowChecks } from './terminalRows.mjs';
import { readabilityChecks } from './readability.mjs';
import { realSizeLayoutChecks } from './realSizeLayout.mjs';
import { realSizeRunChecks } from './realSizeRuns.mjs';
import { realSizeTaskChecks } from './realSizeTasks.mjs';
import { realSizeRailChecks } from './realSizeRail.mjs';
import { railRowChecks } from './railRows.mjs';
import { windowRoadChecks } from './windowRoads.mjs';
import { realSizeLaneChecks } from './realSizeLanes.mjs';
import { gitLogFitChecks } from './gitLogFit.mjs';
import { realSizeEditChecks } from './realSizeEdits.mjs';
import { smallScreenChecks } from './smallScreens.mjs';
import { pressReachChecks } from './pressReach.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const artifacts = path.join(here, 'artifacts');
// The program itself once it opens the window (it links WebKitGTK); until then the shell's
// stand-in program, which answers the same commands.
function defaultBinary() {
  const program = path.join(root, 'build/src/app/morvaquentis');
  try {
    if (readFileSync(program).includes('libwebkit2gtk-4.1.so')) return program;
  } catch {
    // not built
  }
  return path.join(root, 'build/src/shell/mq_shell_fixture');
}
const binary = path.resolve(root, process.env.MQ_E2E_BINARY ?? defaultBinary());
const only = process.argv[2];
// Kept in step with run.sh, which starts a window for each of these after the main run.
const OWN_WINDOW_GROUPS = ['panels in view', 'terminal rows'];

const home = mkdtempSync(path.join(tmpdir(), 'mq-e2e-'));
const marker = `QUILLARET_HOME=${path.join(home, 'quillaret')}`;
mkdirSync(path.join(home, 'quillaret'));
// The engine stand-in's scenario folder: checks write an answer there and take it away again.
const scenario = path.join(home, 'quillaret-scenario');
mkdirSync(scenario);
mkdirSync(artifacts, { recursive: true });

const env = {
  ...process.env,
  HOME: home,
  QUILLARET_HOME: path.join(home, 'quillaret'),
  XDG_CONFIG_HOME: path.join(home, '.config'),
  XDG_CACHE_HOME: path.join(home, '.cache'),
  XDG_DATA_HOME: path.join(home, '.local/share'),
  NO_AT_BRIDGE: '1',
  // The governance engine is the stand-in; its calls are logged for the governance checks.
  PATH: `${path.join(root, 'tests', 'standins')}:${process.env.PATH}`,
  MQ_QUILLARET_LOG: path.join(home, 'quillaret-calls.jsonl'),
  MQ_QUILLARET_SCENARIO: scenario,
  // The proposal tool is the stand-in too; the proposal check reads what it was asked.
  MQ_GH_LOG: path.join(home, 'gh-calls.jsonl'),
  // A login shell that never answers: start-up gives up after 5 s, warns and goes on.
  SHELL: path.join(root, 'tests/standins/fake-login-shell'),
  MQ_SHELL_MODE: 'hang',
};

const driver = new WebDriver(await freePort());
// run.sh names the check that was running when its time limit ends the suite.
function running(name, since) {
  if (!process.env.MQ_E2E_RUNNING) return;
  const passed = results.filter((r) => r.ok).length;
  const line = `${name} (since ${new Date(since).toISOString()}; ${passed} passed, ${results.length - passed} failed before it)\n`;
  try {
    writeFileSync(process.env.MQ_E2E_RUNNING, line);
  } catch {
    // only a report
  }
}
const processes = [];
const results = [];

// --- page helpers -------------------------------------------------------------------------

async function invoke(name, args = {}) {
  return driver.executeAsync(
    `const [name, args, done] = arguments;
     window.__mq.invoke(name, args).then((value) => done({ ok: true, value }),
                                         (value) => done({ ok: false, value }));`,
    [name, args]);
}

// Starts collecting the named events in the page; events(name) reads them back. An event already
// collected gets no second listener: each would record every message again, and a text that comes
// a character at a time would read doubled ("ssyynncc…") to a check that joins the chunks. Several
// groups ask for the same events, and a reload of the page forgets both the listeners and the list.
async function collect(...names) {
  return driver.executeAsync(
    `const [names, done] = arguments;
     window.__e2eEvents = window.__e2eEvents || [];
     window.__e2eCollected = window.__e2eCollected || new Set();
     const fresh = names.filter((name) => !window.__e2eCollected.has(name));
     Promise.all(fresh.map((name) => window.__mq.listen(name, (message) =>
       window.__e2eEvents.push({ ...message, at: performance.now() }))))
       .then(() => { for (const name of fresh) window.__e2eCollected.add(name); done(true); },
             (error) => done(String(error)));`,
    [names]);
}

async function events(name) {
  return driver.execute(
    'return (window.__e2eEvents || []).filter((e) => e.event === arguments[0]);', [name]);
}

async function saveScreenshot(name) {
  try {
    const png = await driver.screenshot();
    writeFileSync(path.join(artifacts, `${name}.png`), Buffer.from(png, 'base64'));
  } catch (error) {
    console.log(`  (no screenshot: ${error.message})`);
  }
}

function appPids() {
  return findProcesses(binary, marker);
}

function childrenOf(pid) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (parent === pid) found.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// What the program wrote on standard error (it shares WebKitWebDriver's).
function programOutput() {
  return processes.find((p) => p.spawnfile === 'WebKitWebDriver').output;
}

function expect(condition, message) {
  if (!condition) throw new Error(message);
}

function expectEqual(actual, expected, what) {
  const a = JSON.stringify(actual), e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

// --- checks -------------------------------------------------------------------------------

const checks = [];
const check = (name, body) => checks.push({ name, body });

check('the page comes from app:// and the splash goes away', async () => {
  const url = await driver.url();
  expect(url.startsWith('app://localhost/'), `page address ${url}`);
  await waitFor('the splash to go', () =>
    driver.execute("return document.getElementById('splash') === null"), PAGE_READY_MS, 200);
  await saveScreenshot('started');
});

check('a command run in the call and a command run as a task answer', async () => {
  expectEqual(await invoke('prompt_formalize_stop'), { ok: true, value: { stopped: false } },
    'prompt_formalize_stop');
  // A task command answers from the pool: a result, or an error object while its subsystem is
  // not built yet; never the not-found text.
  const task = await invoke('diagnostics_days');
  expect(task.ok ? Array.isArray(task.value) : typeof task.value?.kind === 'string',
    `diagnostics_days: ${JSON.stringify(task)}`);
});

check('unknown commands reject with the not-found text', async () => {
  for (const name of ['gti_status', 'git', 'Git_status', 'window_set_title']) {
    expectEqual(await invoke(name), { ok: false, value: `Command ${name} not found` }, name);
  }
});

check('machine_load arrives about every 2 s', async () => {
  expectEqual(await collect('machine_load'), true, 'listen');
  const samples = await waitFor('three samples', async () => {
    const seen = await events('machine_load');
    return seen.length >= 3 && seen;
  }, 9000, 200);
  for (let i = 1; i < samples.length; i++) {
    const gap = samples[i].at - samples[i - 1].at;
    expect(gap > 1300 && gap < 2800, `gap of ${Math.round(gap)} ms between samples`);
  }
  const payload = samples[0].payload;
  expect(payload.memTotalBytes > 0 && Number.isFinite(payload.cpuPercent), `payload ${JSON.stringify(payload)}`);
  expect(Number.isInteger(samples[0].id), 'event message carries the subscription id');
});

check('minimize hides the window', async () => {
  expect(mainWindowShown(env), 'the window is visible at first');
  expectEqual(await invoke('window_minimize'), { ok: true, value: null }, 'window_minimize');
  await waitFor('the window to be hidden', () => !mainWindowShown(env), 10000);
  // Mapping an iconified window asks the window manager to restore it.
  execFileSync('xdotool', ['windowmap', '--sync', mainWindowId()], { env });
  await waitFor('the window to come back', () => mainWindowShown(env), 10000);
});

check('toggle maximize maximizes, reports the size, and restores', async () => {
  expectEqual(await collect('window_resized'), true, 'listen');
  expectEqual(await invoke('window_is_maximized'), { ok: true, value: false }, 'at first');
  const lastSize = async () => (await events('window_resized')).at(-1)?.payload;
  await windowStateUntil({ invoke, waitFor }, true, async () =>
    (await invoke('window_is_maximized')).value === true && (await lastSize())?.width > 1100, 'maximized with a resized event');
  const big = await lastSize();
  expect(big.height > 720, `maximized size ${JSON.stringify(big)}`);
  await windowStateUntil({ invoke, waitFor }, false, async () => {
    const last = await lastSize();
    return (await invoke('window_is_maximized')).value === false && last.width === 1100 && last.height === 720;
  }, 'restored, with the size back');
});

check('a double click on a drag region toggles maximize', async () => {
  // A region of our own, so the check does not depend on where the page puts its title bar.
  const point = await driver.execute(`
    const region = document.createElement('div');
    region.setAttribute('data-mq-drag-region', '');
    Object.assign(region.style, { position: 'fixed', left: '300px', top: '200px', width: '200px',
                                  height: '40px', zIndex: '100000', background: '#abc' });
    document.body.appendChild(region);
    return { x: 400, y: 220 };`);
  const click = [{ type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }];
  await driver.request('POST', driver.s('/actions'), {
    actions: [{
      type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [{ type: 'pointerMove', origin: 'viewport', x: point.x, y: point.y }, ...click, ...click],
    }],
  });
  await bodyThenCleanUp(
    () => waitFor('maximized', async () => (await invoke('window_is_maximized')).value === true, 10000),
    async () => {
      await windowStateUntil({ invoke, waitFor }, false, async () => (await invoke('window_is_maximized')).value === false, 'restored');
      await driver.execute("document.querySelector('body > [data-mq-drag-region]:last-child').remove();");
    });
});

check('a navigation to another site is refused', async () => {
  try {
    await driver.navigate('https://example.com', 4000);
  } catch {
    // the driver may report the refused load; what counts is where the view is
  }
  const url = await driver.url();
  expect(url.startsWith('app://localhost/'), `the view went to ${url}`);
  const opened = await driver.execute(
    "const w = window.open('https://example.com'); return w === null;");
  expect(opened, 'window.open gave a window');
});

check('pages carry a strict content security policy', async () => {
  const policy = await driver.executeAsync(
    `const done = arguments[0];
     fetch('/index.html').then((r) => done(r.headers.get('content-security-policy')),
                               (e) => done('fetch failed: ' + e));`);
  expect(typeof policy === 'string' && policy.startsWith("default-src 'self'"), `policy ${policy}`);
  expect(!policy.includes('unsafe-inline') && !policy.includes('unsafe-eval'), `policy ${policy}`);
  const ranInline = await driver.executeAsync(
    `const done = arguments[0];
     const script = document.createElement('script');
     script.textContent = 'window.__e2eInline = true';
     document.head.appendChild(script);
     setTimeout(() => done(window.__e2eInline === true), 100);`);
  expectEqual(ranInline, false, 'an injected inline script ran');
});

// The frame checks expect the workspace, which an empty window replaces with the start screen.
projectStartChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home });
frameChecks({ check, driver, invoke, waitFor, sleep, expect, expectEqual, saveScreenshot });
gitChecks({ check, driver, invoke, collect, events, waitFor, expect, expectEqual, home });
governanceChecks({ check, invoke, collect, events, waitFor, expect, expectEqual, home,
                   engineLog: env.MQ_QUILLARET_LOG });
projectChecks({ check, invoke, collect, events, waitFor, expect, expectEqual, home });
sessionChecks({ check, invoke, expect, expectEqual, programOutput });
profileChecks({ check, driver, invoke, waitFor, expect, expectEqual, saveScreenshot });
runChecks({ check, invoke, collect, events, waitFor, expect, expectEqual, home });
publicationChecks({ check, invoke, collect, events, waitFor, expect, expectEqual, home });
threadChecks({ check, driver, invoke, collect, events, waitFor, expect, expectEqual, home });
orphanChecks({ check, invoke, collect, events, waitFor, expect, expectEqual, home });
projectTreeChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home });
governanceDialogChecks({ check, driver, invoke, waitFor, sleep, expect, expectEqual, saveScreenshot, home });
runScreenChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home, standins: path.join(root, 'tests', 'standins') });
publicationBarChecks({ check, driver, invoke, waitFor, expect, expectEqual, home });
developmentChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home, scenario });
realSizeLayoutChecks({ check, driver, invoke, waitFor, sleep, expect, saveScreenshot, home, scenario, standins: path.join(root, 'tests', 'standins') });
realSizeRunChecks({ check, driver, invoke, waitFor, sleep, expect, saveScreenshot, home, programOutput });
realSizeLaneChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home });
gitLogFitChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home });
smallScreenChecks({ check, driver, invoke, waitFor, sleep, expect, saveScreenshot, home, scenario });
realSizeTaskChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home, binary });
realSizeRailChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home });
railRowChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home });
realSizeEditChecks({ check, driver, invoke, waitFor, sleep, expect, saveScreenshot, home });
pressReachChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home });
windowRoadChecks({ check, driver, invoke, collect, events, waitFor, sleep, expect, saveScreenshot, home, scenario, ghLog: path.join(home, 'gh-calls.jsonl') });
// After the checks that list profiles: its one-shot profiles would join the shipped ones.
formalizeChecks({ check, driver, invoke, expect, expectEqual, home });
// After every check that lists profiles: the fake agent's profile stays saved.
agentSessionChecks({ check, driver, invoke, collect, events, waitFor, expect, saveScreenshot, home,
                    standins: path.join(root, 'tests', 'standins') });
readabilityChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home });
// Groups that build a project or an agent of their own and measure what opens from it at the window's
// default size: each runs in a window of its own (run.sh starts one per group). They pass after the
// groups above too; apart, what they measure and show does not change with the projects and threads
// the groups above leave in the rail.
if (only === OWN_WINDOW_GROUPS[0]) {
  (await import('./panelsInView.mjs')).panelsInViewChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home, scenario });
}
if (only === OWN_WINDOW_GROUPS[1]) {
  terminalRowChecks({ check, driver, invoke, collect, events, waitFor, expect, saveScreenshot, home, standins: path.join(root, 'tests', 'standins') });
}

check('closing asks the page, which confirms by destroying the window', async () => {
  expectEqual(await collect('window_close_requested'), true, 'listen');
  expectEqual(await invoke('window_close'), { ok: true, value: null }, 'window_close');
  await waitFor('the close request', async () => (await events('window_close_requested')).length === 1, 15000);
  await sleep(300);
  // The main window by its id: a tooltip of the program carries its name too.
  expect(mainWindowShown(env) && appPids().length === 1, 'the window closed unasked');
  const [app] = appPids();
  try {
    await driver.execute("window.__mq.invoke('window_destroy', {}); return true;");
  } catch {
    // the window may go before the driver hears back
  }
  await waitFor('the program to end', () => !appPids().includes(app), 15000, 100);
});

// Last: the WebDriver session does not survive its web process, so this one starts its own.
check('a web process that dies is replaced and the page comes back', async () => {
  await driver.end();
  await waitFor('the previous program to end', () => appPids().length === 0, 15000);
  await driver.start(binary, ['--automation']);
  await waitFor('the bridge', () => driver.execute("return typeof window.__mq === 'object'"), PAGE_READY_MS);
  const [app] = appPids();
  // A child may end between the listing and the read (a helper of the program's start-up).
  const isWebProcess = (pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('WebKitWebProcess');
    } catch {
      return false;
    }
  };
  const web = await waitFor('the web process', () => {
    const found = childrenOf(app).filter(isWebProcess);
    return found.length >= 1 && found;
  }, 10000);
  const logged = () => processes.find((p) => p.spawnfile === 'WebKitWebDriver').output;
  const before = logged().split('the page is back').length;
  for (const pid of web) process.kill(pid, 'SIGKILL');
  await waitFor('the page to come back', () => logged().split('the page is back').length > before, PAGE_READY_MS);
  expect(appPids().includes(app), 'the program ended');
});

// --- runner -------------------------------------------------------------------------------

async function main() {
  const openbox = startProcess('openbox', ['--sm-disable'], { env });
  processes.push(openbox);
  await sleep(400);

  const port = Number(new URL(driver.base).port);
  const webdriver = startProcess('WebKitWebDriver', [`--port=${port}`], { env });
  processes.push(webdriver);
  await waitFor('WebKitWebDriver', async () => (await driver.request('GET', '/status', undefined, 1000)).ready, 10000);

  const started = Date.now();
  await driver.start(binary, ['--automation']);
  console.log(`session started in ${Date.now() - started} ms (${path.relative(root, binary)})`);
  // Before any check can show a tooltip or a menu, which are windows of the program too.
  await waitFor('the main window', () => rememberMainWindow(env), 10000);

  for (const { name, body } of checks) {
    if (only && !name.includes(only)) continue;
    const began = Date.now();
    running(name, began);
    const alive = appPids();
    try {
      await body();
      results.push({ name, ok: true });
      console.log(`ok   ${name} (${Date.now() - began} ms)`);
    } catch (error) {
      results.push({ name, ok: false });
      console.log(`FAIL ${name}: ${error.message}`);
      // A program that ended under the check is said so, with how it ended.
      const now = appPids();
      for (const pid of alive.filter((each) => !now.includes(each))) {
        for (const line of programEndReport({ pid, check: name, home, output: programOutput() })) console.log(line);
      }
      await saveScreenshot(`failed-${name.replace(/[^a-z0-9]+/gi, '-')}`);
    }
  }
}

let crashed = null;
try {
  await main();
  running('the shutdown after the checks', Date.now());
} catch (error) {
  crashed = error;
  console.log(`the suite could not run: ${error.stack ?? error}`);
}
await driver.end();
for (const pid of appPids()) process.kill(pid, 'SIGTERM');
await waitFor('the program to end', () => appPids().length === 0, 15000).catch(() => {
  for (const pid of appPids()) process.kill(pid, 'SIGKILL');
});
for (const child of processes.reverse()) child.kill('SIGTERM');
await Promise.all(processes.map((child) => Promise.race([child.exited, sleep(5000)])));
if (crashed || results.some((r) => !r.ok)) {
  for (const child of processes) {
    const tail = child.output.split('\n').slice(-40).join('\n');
    console.log(`--- output of ${child.spawnfile}:\n${tail}`);
  }
}
try {
  rmSync(home, { recursive: true, force: true });
} catch (error) {
  console.log(`(could not remove ${home}: ${error.message})`);
}
const passed = results.filter((r) => r.ok).length;
const failed = results.length - passed + (crashed ? 1 : 0);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
