// End-to-end checks of the agent terminals in the real window: a thread whose profile runs the
// fake agent shows its banner, takes a typed line into the agent and the requests tab, attaches
// after a reload, stops and restarts, and is typed an added task while delivery listens.
import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { PAGE_READY_MS } from './limits.mjs';

const PROFILE = 'e2e-fake-agent';

export function agentSessionChecks({ check, driver, invoke, collect, events, waitFor, expect, saveScreenshot, home, standins }) {
  const state = { threadId: null, domThreadId: null, built: true };
  // Until the session commands are in the build there is nothing to drive: say so and pass.
  const built = async () => {
    if (state.built) {
      const probe = await invoke('session_start', { threadId: 'no-such-thread' });
      state.built = !(probe.ok === false && probe.value?.kind === 'notImplemented');
      if (!state.built) console.log('  (skipped: session_start is not in this build)');
    }
    return state.built;
  };

  const outputOf = async (threadId) =>
    (await events('session_output')).filter((e) => e.payload.threadId === threadId).map((e) => e.payload.data).join('');

  async function makeThread(name) {
    const repo = path.join(realpathSync(home), 'agent-repos', name);
    mkdirSync(repo, { recursive: true });
    const git = (...args) => execFileSync('git', ['-C', repo, ...args], { encoding: 'utf8', env: { ...process.env, HOME: home } });
    git('init', '-q', '-b', 'main');
    git('config', 'user.name', 'E2E');
    git('config', 'user.email', 'e2e@example.com');
    writeFileSync(path.join(repo, 'README.md'), `# ${name}\n`);
    git('add', 'README.md');
    git('commit', '-q', '-m', 'first');
    const created = await invoke('thread_create', {
      name, description: 'agent terminal check', agentProfileId: PROFILE,
      repos: [{ repo, role: 'governance' }], branch: null, specLevel: null, projectId: null,
    });
    expect(created.ok, `thread_create: ${JSON.stringify(created.value)}`);
    // The page reads the thread list again when the window gets the focus.
    await driver.execute("window.dispatchEvent(new Event('focus')); return true;");
    return created.value.id;
  }

  async function selectThread(threadId) {
    await driver.press(`.project-tree [data-thread-id="${threadId}"] .mq-tree-label`, { what: `the row of ${threadId}` });
  }

  check('agent session: a thread of the fake agent shows the agent banner in its terminal', async () => {
    if (!(await built())) return;
    await waitFor('the page', () => driver.execute("return typeof window.__mq === 'object' && document.getElementById('splash') === null"), PAGE_READY_MS, 200);
    const saved = await invoke('profile_save', {
      profile: { id: PROFILE, name: 'Fake agent', command: path.join(standins, 'fake-agent'), args: [], resume: { kind: 'none' }, briefing: { kind: 'none' } },
    });
    expect(saved.ok, `profile_save: ${JSON.stringify(saved.value)}`);
    expect(await collect('session_output', 'session_exit', 'session_delivered', 'session_prompt_submitted'), 'listen');
    state.threadId = await makeThread('agent-one');
    await waitFor('the agent banner', async () => (await outputOf(state.threadId)).includes('READY'), 20000, 200);
    await selectThread(state.threadId);
    await waitFor('one terminal per thread', async () =>
      driver.execute("return document.querySelectorAll('.terminals > .terminal-host').length >= 1"), 5000);
    await saveScreenshot('agent-terminal');
  });

  check('agent session: a typed line reaches the agent and shows in the requests tab', async () => {
    if (!(await built())) return;
    await driver.type(".terminals > .terminal-host[data-hidden='false'] textarea", 'hello agent\uE007');
    await waitFor('the echo of the agent', async () => (await outputOf(state.threadId)).includes('hello agent'), 10000, 100);
    const history = await invoke('request_history_load', { threadId: state.threadId });
    const texts = (history.value?.sessions ?? []).flatMap((s) => s.entries.map((e) => e.text));
    expect(texts.some((text) => text.includes('hello agent')), `history ${JSON.stringify(history.value)}`);
  });

  check('agent session: reloading the page attaches to the running session without a notice', async () => {
    if (!(await built())) return;
    // The mark tells the old page from the reloaded one.
    await driver.execute('window.__e2eBeforeReload = true; location.reload(); return true;');
    await waitFor('the bridge again', () => driver.execute(
      "return window.__e2eBeforeReload === undefined && typeof window.__mq === 'object' && document.getElementById('splash') === null"), PAGE_READY_MS, 200);
    await selectThread(state.threadId);
    await waitFor('the terminal', () => driver.execute("return document.querySelector(\".terminals > .terminal-host[data-hidden='false']\") !== null"), 10000, 200);
    const notice = await driver.execute("return document.querySelector('.session-notice')?.textContent ?? null");
    expect(notice === null, `a notice after the reload: ${notice}`);
  });

  check('agent session: stop, then restart, work', async () => {
    if (!(await built())) return;
    expect(await collect('session_output', 'session_exit', 'session_delivered'), 'listen');
    expect((await invoke('session_kill', { threadId: state.threadId })).ok, 'session_kill');
    await waitFor('the exit', async () => (await events('session_exit')).some((e) => e.payload.threadId === state.threadId), 10000, 100);
    const stopped = await invoke('sessions_stopped');
    expect(stopped.value.includes(state.threadId), `stop list ${JSON.stringify(stopped.value)}`);
    await driver.press('.tab-strip .restart');
    await driver.press({ selector: '[role=dialog] button', text: 'restart' }, { within: 5000 });
    await waitFor('the agent again', async () => (await outputOf(state.threadId)).includes('READY'), 20000, 200);
  });

  check('agent session: with listening and delivery on, a task the agent adds is typed into its session', async () => {
    if (!(await built())) return;
    expect((await invoke('delivery_enable', { enabled: true })).ok, 'delivery_enable');
    expect((await invoke('delivery_listen', { threadId: state.threadId, listening: true })).ok, 'delivery_listen');
    await invoke('session_write', { threadId: state.threadId, data: 'add-task check the build\r' });
    await waitFor('the delivered task', async () =>
      (await events('session_delivered')).some((e) => e.payload.threadId === state.threadId && e.payload.text.includes('check the build')), 20000, 200);
    await waitFor('the task typed into the agent', async () => (await outputOf(state.threadId)).includes('«check the build»'), 10000, 200);
  });

  check('agent session: with WebGL unavailable the DOM renderer draws the output', async () => {
    if (!(await built())) return;
    await driver.execute(
      `const original = HTMLCanvasElement.prototype.getContext;
       HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
         return kind === 'webgl2' || kind === 'webgl' ? null : original.call(this, kind, ...rest);
       };
       return true;`);
    // The policy's refusals are counted from before the terminal opens.
    await driver.execute(
      `window.__e2eRefused = [];
       document.addEventListener('securitypolicyviolation', (e) => window.__e2eRefused.push(e.violatedDirective));
       return true;`);
    state.domThreadId = await makeThread('agent-dom');
    await selectThread(state.domThreadId);
    await waitFor('the banner drawn by the DOM renderer', async () =>
      driver.execute(
        `return [...document.querySelectorAll(".terminals > .terminal-host[data-hidden='false'] .xterm-rows")]
           .some((rows) => rows.textContent.includes('READY'));`), 20000, 200);
    const coloured = await driver.execute(
      `const rows = document.querySelector(".terminals > .terminal-host[data-hidden='false'] .xterm-rows");
       return rows ? getComputedStyle(rows).whiteSpace : null;`);
    expect(coloured === 'pre', `the terminal's own styles are not applied (white-space ${coloured})`);
    // Its style elements never reach the document, where the policy would refuse each one.
    const refused = await driver.execute(
      "return { inserted: document.querySelectorAll('.terminal-host style').length, refused: window.__e2eRefused };");
    expect(refused.inserted === 0 && refused.refused.length === 0, `style elements refused: ${JSON.stringify(refused)}`);
    await saveScreenshot('agent-terminal-dom');
  });

}
