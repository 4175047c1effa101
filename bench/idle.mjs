// What the window costs while nobody touches it: for each state a user can leave it in for
// minutes, the CPU of the program's whole process tree (the program, its web and network
// processes and the agents below it), in % of one core, over a measured stretch that starts after
// a quiet one. Budget: 5 % of one core per state.
// States, in the order they are reached in one window with a fresh home:
//  - start: the start screen;
//  - thread: a plain thread selected, its agent waiting for the user, its prompt not sent, its
//    terminal focused;
//  - field: the same thread with the file filter focused and typed in (a text field's caret);
//  - working: a thread whose agent works, selected, with the working mark shown;
//  - role: a governed role thread showing its specification, with the bottom panel open;
//  - model: the governance model view;
//  - pending: the pending tasks window with a task being implemented by a chain-runner run;
//  - dark: the plain thread again in the dark theme.
// Usage: bench/idle.sh [--quiet S] [--measure S] [--states start,thread,...] [--screenshots DIR]
// --screenshots: a picture of each measured state, taken once its quiet is over, saved in DIR.
// MQ_BENCH_BINARY picks another program (for example a build of the main branch).
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { WebDriver, freePort, sleep, startProcess, waitFor } from '../tests/e2e/webdriver.mjs';
import { gitEnv, makeRepositoryWithFiles, pageHelpers, prepareProject } from '../tests/e2e/projectScreens.mjs';
import { tree } from './proc.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const STATES = ['start', 'thread', 'field', 'working', 'role', 'model', 'pending', 'dark'];
const BUDGET = 5;
const { values: options } = parseArgs({
  options: {
    quiet: { type: 'string', default: '20' },
    measure: { type: 'string', default: '30' },
    states: { type: 'string', default: STATES.join(',') },
    screenshots: { type: 'string' },
  },
});
const quietSeconds = Number(options.quiet);
const measureSeconds = Number(options.measure);
const wanted = options.states.split(',').map((s) => s.trim()).filter(Boolean);
for (const name of wanted) {
  if (!STATES.includes(name)) throw new Error(`no state "${name}"; the states are ${STATES.join(', ')}`);
}
const binary = path.resolve(root, process.env.MQ_BENCH_BINARY ?? 'build/src/app/morvaquentis');
if (!existsSync(binary)) throw new Error(`no program at ${binary}: build first`);
const standins = path.join(root, 'tests', 'standins');
const agent = path.join(standins, 'fake-agent');
const PROFILE = 'bench-idle-agent';

const home = realpathSync(mkdtempSync(path.join(tmpdir(), 'mq-bench-idle-')));
const scenario = path.join(home, 'quillaret-scenario');
mkdirSync(path.join(home, 'quillaret'));
mkdirSync(scenario);
const env = {
  ...gitEnv(home),
  QUILLARET_HOME: path.join(home, 'quillaret'),
  XDG_CONFIG_HOME: path.join(home, '.config'),
  XDG_CACHE_HOME: path.join(home, '.cache'),
  XDG_DATA_HOME: path.join(home, '.local/share'),
  NO_AT_BRIDGE: '1',
  // The governance engine and the proposal tool are the stand-ins, as in the end-to-end suite.
  PATH: `${standins}:${process.env.PATH}`,
  MQ_QUILLARET_SCENARIO: scenario,
  MQ_GH_LOG: path.join(home, 'gh-calls.jsonl'),
  // A login shell that answers at once with this PATH.
  SHELL: path.join(standins, 'fake-login-shell'),
  MQ_SHELL_MODE: 'plain',
  MQ_SHELL_PATH: `${standins}:${process.env.PATH}`,
};
const git = (cwd, ...args) => execFileSync('git', ['-C', cwd, ...args], { encoding: 'utf8', env }).trim();

// CPU seconds (user + system) used so far by each process of the tree below `pid`.
function cpuOf(pid) {
  const used = new Map();
  for (const p of tree(pid)) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      used.set(p, { name, seconds: (Number(fields[11]) + Number(fields[12])) / 100 });
    } catch {
      // gone meanwhile
    }
  }
  return used;
}
const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

const openbox = startProcess('openbox', ['--sm-disable'], { env });
const driver = new WebDriver(await freePort());
const webdriver = startProcess('WebKitWebDriver', [`--port=${new URL(driver.base).port}`], { env });
const { exists } = pageHelpers(driver);
const invoke = (name, args = {}) =>
  driver.executeAsync(
    `const [name, args, done] = arguments;
     window.__mq.invoke(name, args).then((value) => done({ ok: true, value }), (value) => done({ ok: false, value }));`,
    [name, args]);
const ok = async (name, args) => {
  const answer = await invoke(name, args);
  if (!answer.ok) throw new Error(`${name}: ${JSON.stringify(answer.value)}`);
  return answer.value;
};

const makeRepository = (repo, files) => makeRepositoryWithFiles(git, repo, files);

// A click as a script gives it: the pointer stays where it is, so nothing is left hovered.
const clickRow = (id) => waitFor(`the row of ${id}`, () => driver.execute(
  `const row = document.querySelector('.project-tree [data-thread-id="' + arguments[0] + '"]');
   if (!row || row.getBoundingClientRect().height === 0) return false;
   row.scrollIntoView({ block: 'nearest' });
   row.click();
   return true;`, [id]), 15000, 200);
const rowOf = (name) => driver.execute(
  `const label = [...document.querySelectorAll('.project-tree [data-thread-id] .mq-tree-label')].find((e) => e.textContent === arguments[0]);
   return label ? label.closest('[data-thread-id]').getAttribute('data-thread-id') : null;`, [name]);
const focusTerminal = () => waitFor('the shown terminal focused', () => driver.execute(
  `const area = document.querySelector(".terminals > .terminal-host[data-hidden='false'] textarea");
   area?.focus();
   return Boolean(area) && document.activeElement === area;`), 15000, 200);
const closeDialogs = async () => {
  for (let i = 0; i < 8 && (await exists('[role=dialog]')); i++) {
    await driver.execute(
      `const dialogs = [...document.querySelectorAll('[role=dialog]')];
       const last = dialogs[dialogs.length - 1];
       // A floating window's first header button only folds it.
       (last.querySelector('button.close[aria-label="close"]') ?? last.querySelector('.close'))?.click();
       return true;`);
    await sleep(300);
  }
};
const setTheme = async (dark) => {
  await driver.press('#menu-trigger-View');
  await driver.press({ selector: '[role=menuitem]', text: 'View settings…' });
  await waitFor('the view settings', () => exists('[role=dialog][aria-label="View settings"]'), 5000);
  await driver.press(`.view-theme .mq-btn:nth-child(${dark ? 2 : 1})`);
  await waitFor('the theme', async () =>
    (await driver.execute("return document.documentElement.getAttribute('data-theme');")) === (dark ? 'dark' : null), 5000);
  await closeDialogs();
};

// The fixtures, made when a state first needs them.
let plain = null;
async function plainProject() {
  if (plain) return plain;
  await ok('profile_save', {
    profile: {
      id: PROFILE, name: 'Idle agent', command: agent, args: [], resume: { kind: 'none' }, briefing: { kind: 'none' },
      waitingFile: '.agent/waiting', workingFile: '.agent/working',
    },
  });
  const project = prepareProject(home, 'plain', { id: 'bench-plain', name: 'Plain', description: '', externals: [] });
  await ok('project_open', { root: project });
  plain = { project, threads: new Map() };
  return plain;
}
// A thread of the fake agent, with a prompt that was never sent; its agent marks are files in its root.
async function agentThread(name) {
  const { threads } = await plainProject();
  if (threads.has(name)) return threads.get(name);
  const repo = path.join(home, 'repos', name.toLowerCase());
  makeRepository(repo, { 'README.md': `# ${name}\n` });
  const created = await ok('thread_create', {
    name, description: `Look after ${name.toLowerCase()}.`, agentProfileId: PROFILE,
    repos: [{ repo, role: 'governance' }], branch: null, specLevel: null, projectId: 'bench-plain',
  });
  await driver.execute("window.dispatchEvent(new Event('focus')); return true;");
  const thread = { id: created.id, marks: path.join(created.roots[0].worktree, '.agent') };
  mkdirSync(thread.marks, { recursive: true });
  threads.set(name, thread);
  return thread;
}

let governed = null;
// The project of the end-to-end suite's window roads: a governance repository with the engine
// stand-in's model and a written specification, a code repository, and a development launched
// over both whose architect writes governance.
async function governedProject() {
  if (governed) return governed;
  await plainProject();
  const project = prepareProject(home, 'eta', { id: 'bench-eta', name: 'Eta', description: '', externals: [{ path: 'gov' }] });
  const gov = path.join(project, 'gov');
  const app = path.join(project, 'app');
  const repository = (id, role, folder) => ({
    id, name: id, role, localPath: '', path: folder, exists: true, isGit: true,
    domains: [], ownerAgents: [], defaultBranch: 'main', remote: '',
  });
  const spec = 'specs/payments/charge-the-card-at-checkout.md';
  makeRepository(app, { 'README.md': 'app\n' });
  makeRepository(gov, {
    [spec]: '# Charge the card at checkout\n\nThe shop charges the card once the order is confirmed.\n\n' +
      '## Criteria\n\n- A declined card leaves the order open.\n- A charge is never taken twice.\n',
    'model/state.json': JSON.stringify({
      project: { name: 'eta', title: 'Eta', version: '0.1.0', status: 'draft', language: 'en', owner: '' },
      repositories: [repository('gov', 'governance', gov), repository('app', 'governed', app)],
      features: [{
        id: 'F-PAY', title: 'Payments', status: 'open',
        tasks: [
          { id: 'T-DEV-1', kind: 'development', status: 'pending', repository: 'app', branch: 'feat/pay', summary: 'Charge the card', spec },
          { id: 'T-GOV-1', kind: 'governance', status: 'pending', repository: 'gov', summary: 'Record the payments decision' },
          { id: 'T-DEV-2', kind: 'development', status: 'pending', repository: 'app', summary: 'Refund a charge', dependsOn: ['T-DEV-1'] },
        ],
      }],
    }, null, 2),
  });
  const role = (name, display, writes, declaresSpecLevel = false) => ({
    role: name, display, writes, reads: [], declaresSpecLevel, maxReviewRoundsDefault: null,
  });
  writeFileSync(path.join(scenario, 'launch-plan.json'), JSON.stringify({
    sets: [{ id: 'duo', name: 'Duo', summary: 'an architect and a developer', roles: [role('architect', 'Architect', ['governance'], true), role('dev', 'Developer', ['governed'])] }],
    plan: {
      roots: [
        { repository: 'gov', role: 'governance', path: gov, exists: true, isGit: true, branch: 'gov/pay' },
        { repository: 'app', role: 'governed', path: app, exists: true, isGit: true, branch: 'feat/pay' },
      ],
      threads: [
        { role: 'architect', display: 'Architect', roots: [{ repository: 'gov', access: 'writes' }] },
        { role: 'dev', display: 'Developer', roots: [{ repository: 'app', access: 'writes' }] },
      ],
    },
  }));
  await ok('project_open', { root: project });
  const development = await ok('development_create', { projectId: 'bench-eta', name: 'Payments', description: '', artifact: 'F-PAY' });
  await ok('development_launch', {
    projectId: 'bench-eta', developmentId: development.id, governanceRoot: gov, roleSetId: 'duo',
    requirement: 'Take payments.', roles: [['architect', PROFILE], ['dev', PROFILE]],
    branches: [{ repository: 'app', branch: 'feat/pay' }], reviewRounds: 0,
  });
  // Made outside the page, which reads a project again when it is opened anew.
  await ok('project_close', { id: 'bench-eta', confirmLive: false });
  await ok('project_open', { root: project });
  await driver.execute("window.dispatchEvent(new Event('focus')); return true;");
  const group = '.project-tree .tree-group[data-drop-project="bench-eta"] > .tree-node';
  await waitFor('Eta in the tree', () => exists(group), 15000);
  // Focusing the project reads its launch offer, whose role sets say who writes governance.
  await driver.execute('document.querySelector(arguments[0]).click(); return true;', [group]);
  const architect = await waitFor('the architect in the tree', () => rowOf('Architect Payments'), 20000, 200);
  const developer = await waitFor('the developer in the tree', () => rowOf('Developer Payments'), 20000, 200);
  governed = { gov, app, architect, developer, developmentId: development.id };
  return governed;
}

// Each state: how to reach it, and how to tell that it shows.
const states = {
  start: {
    title: 'start screen',
    reach: () => waitFor('the start screen', () => exists('.welcome'), 20000, 200),
  },
  thread: {
    title: 'plain thread selected, agent waiting, prompt not sent, terminal focused',
    async reach() {
      const thread = await agentThread('Plain');
      await clickRow(thread.id);
      writeFileSync(path.join(thread.marks, 'waiting'), '');
      // The marks are watched once the agent runs.
      await waitFor('the agent waiting for the user', () => exists(`.project-tree [data-thread-id="${thread.id}"] .mq-status-mark--waiting`), 20000, 200);
      await waitFor('the unsent prompt button', () => exists(`.project-tree [data-thread-id="${thread.id}"] .prompt-unsent`), 20000, 200);
      await focusTerminal();
    },
  },
  field: {
    title: 'plain thread selected, its file filter focused after a key',
    async reach() {
      const thread = await agentThread('Plain');
      await clickRow(thread.id);
      await waitFor('the file filter focused', () => driver.execute(
        `const input = document.querySelector('.tree-panel .file-search input');
         input?.focus();
         return Boolean(input) && document.activeElement === input;`), 15000, 200);
      // Keys as a user types them, so that the caret blinks as after typing; the text is taken back.
      await driver.keys('x\uE003');
      await waitFor('the file filter focused and empty', () => driver.execute(
        `const input = document.querySelector('.tree-panel .file-search input');
         return document.activeElement === input && input.value === '';`), 5000, 100);
    },
  },
  working: {
    title: 'thread whose agent works, working mark shown',
    async reach() {
      const thread = await agentThread('Busy');
      writeFileSync(path.join(thread.marks, 'working'), '');
      await clickRow(thread.id);
      await waitFor('the working mark', () => exists(`.project-tree [data-thread-id="${thread.id}"] .mq-status-mark--working`), 20000, 200);
    },
  },
  role: {
    title: 'governed role thread showing its specification, bottom panel open',
    async reach() {
      const { developer } = await governedProject();
      await clickRow(developer);
      await waitFor('the specification in the artifact region', () => driver.execute(
        "return document.querySelector('.artifact-region:not([data-collapsed]) .artifact-panel')?.textContent.includes('Charge the card at checkout') ?? false;"), 20000, 200);
      await driver.execute("document.querySelector('button[aria-label=\"show the output\"]')?.click(); return true;");
      await waitFor('the bottom panel open', () => exists('button[aria-label="hide the output"]'), 10000, 200);
    },
  },
  model: {
    title: 'governance model view',
    async reach() {
      const { architect } = await governedProject();
      await closeDialogs();
      await clickRow(architect);
      await driver.press('#menu-trigger-Governance');
      await driver.press({ selector: '[role=menuitem]', text: 'Model and tasks…' });
      await waitFor('the features of the model', () => driver.execute(
        "return [...document.querySelectorAll('[role=dialog] .governance .feature .title')].some((e) => e.textContent.includes('Payments'));"), 20000, 200);
    },
  },
  pending: {
    title: 'pending tasks window, a task being implemented',
    async reach() {
      const { architect, developmentId } = await governedProject();
      await closeDialogs();
      // A chain-runner run on T-DEV-1 that stays live until it is told to stop.
      const runner = path.join(home, 'kestrune');
      writeFileSync(runner, `#!/bin/sh\nMQ_VZK_WAIT=1 exec ${path.join(standins, 'vzk')} "$@"\n`);
      chmodSync(runner, 0o755);
      const preferences = await ok('preferences_load');
      await ok('preferences_save', { preferences: { ...preferences, kestruneExe: runner } });
      const listed = await ok('task_add', { text: 'Charge the card', description: '', project: 'bench-eta', priority: 'medium' });
      const task = listed.find((t) => t.text === 'Charge the card');
      await ok('task_realized', { taskId: task.id, developmentId });
      await ok('task_chain_start', { taskId: task.id, identifier: 'T-DEV-1', profile: 'a' });
      // The page lists the runs when it loads; this one was started behind its back.
      await driver.execute('window.__benchBeforeReload = true; location.reload(); return true;');
      await waitFor('the page again', () => driver.execute(
        "return window.__benchBeforeReload === undefined && typeof window.__mq === 'object' && document.getElementById('splash') === null"), 30000, 200);
      await clickRow(architect);
      // The thread's menu, from its actions button as a keyboard user reaches it.
      await waitFor('the actions of the architect', () => driver.execute(
        `document.querySelector('.project-tree [data-thread-id="' + arguments[0] + '"]')?.focus();
         const button = document.querySelector('.project-tree [aria-label="Actions of Architect Payments"]');
         button?.click();
         return Boolean(button);`, [architect]), 10000, 200);
      await driver.press({ selector: '[role=menuitem]', text: 'pending tasks' }, { within: 10000 });
      await waitFor('the graph with T-DEV-1 being implemented', () => driver.execute(
        "return [...document.querySelectorAll('.task-graph .task-node.implementing .task-node-id')].some((e) => e.textContent.trim() === 'T-DEV-1');"), 20000, 200)
        .catch(async (error) => {
          throw new Error(`${error.message}; the runs: ${JSON.stringify((await invoke('runs_list', {})).value)}`);
        });
    },
  },
  dark: {
    title: 'dark theme, plain thread selected, terminal focused',
    async reach() {
      const thread = await agentThread('Plain');
      await closeDialogs();
      await clickRow(thread.id);
      await setTheme(true);
      await focusTerminal();
    },
  },
};

const results = [];
let appPid = null;
try {
  await waitFor('WebKitWebDriver', async () => (await driver.request('GET', '/status', undefined, 1000)).ready, 10000);
  await driver.start(binary, ['--automation']);
  await waitFor('the page', () => driver.execute("return typeof window.__mq === 'object' && document.getElementById('splash') === null"), 30000, 200);
  appPid = tree(webdriver.pid).find((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === path.basename(binary).slice(0, 15);
    } catch {
      return false;
    }
  });
  if (!appPid) throw new Error('the program is not below WebKitWebDriver');
  console.log(`${path.relative(root, binary)}: ${quietSeconds} s of quiet, then ${measureSeconds} s measured per state; ` +
    `budget ${BUDGET} % of one core; load average ${loadAverage()}`);

  // Every state up to the last one asked for is reached, in order; only those asked for are measured.
  const last = Math.max(...wanted.map((name) => STATES.indexOf(name)));
  for (const name of STATES.slice(0, last + 1)) {
    const state = states[name];
    const measured = wanted.includes(name);
    if (!measured && name === 'start') continue;
    try {
      await state.reach();
    } catch (error) {
      results.push({ name, unreached: error.message });
      if (options.screenshots) {
        mkdirSync(options.screenshots, { recursive: true });
        writeFileSync(path.join(options.screenshots, `idle-${name}-unreached.png`), Buffer.from(await driver.screenshot(), 'base64'));
      }
      console.log(`${name} (${state.title}): not reached: ${error.message}`);
      continue;
    }
    if (!measured) continue;
    // The pointer was not moved by the script's clicks; the quiet lets animations and blinks end.
    await sleep(quietSeconds * 1000);
    if (options.screenshots) {
      mkdirSync(options.screenshots, { recursive: true });
      writeFileSync(path.join(options.screenshots, `idle-${name}.png`), Buffer.from(await driver.screenshot(), 'base64'));
    }
    const before = cpuOf(appPid);
    const began = process.hrtime.bigint();
    await sleep(measureSeconds * 1000);
    const after = cpuOf(appPid);
    const elapsed = Number(process.hrtime.bigint() - began) / 1e9;
    const parts = new Map();
    for (const [pid, { name: command, seconds }] of after) {
      const used = seconds - (before.get(pid)?.seconds ?? 0);
      parts.set(command, (parts.get(command) ?? 0) + used);
    }
    const total = [...parts.values()].reduce((sum, s) => sum + s, 0) / elapsed * 100;
    const busiest = [...parts].filter(([, s]) => s > 0).sort((a, b) => b[1] - a[1])
      .map(([command, s]) => `${command} ${(s / elapsed * 100).toFixed(1)}`).join(', ');
    results.push({ name, total });
    console.log(`${name} (${state.title}): ${total.toFixed(1)} % of one core (budget ${BUDGET} %)` +
      `${total > BUDGET ? ' OVER BUDGET' : ''}${busiest ? `: ${busiest}` : ''}; load average ${loadAverage()}`);
  }
} finally {
  await driver.end().catch(() => null);
  webdriver.kill('SIGTERM');
  openbox.kill('SIGTERM');
  await Promise.race([Promise.all([webdriver.exited, openbox.exited]), sleep(5000)]);
  rmSync(home, { recursive: true, force: true });
}

const over = results.filter((r) => r.total > BUDGET).map((r) => r.name);
const unreached = results.filter((r) => r.unreached).map((r) => r.name);
console.log(over.length === 0 && unreached.length === 0
  ? `every state within ${BUDGET} % of one core`
  : [over.length ? `over budget: ${over.join(', ')}` : '', unreached.length ? `not reached: ${unreached.join(', ')}` : ''].filter(Boolean).join('; '));
process.exit(over.length === 0 && unreached.length === 0 ? 0 : 1);
