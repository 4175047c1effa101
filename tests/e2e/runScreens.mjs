// End-to-end checks of the run screens in the real window: a build declared in the commands
// editor and started from the output bar, and a chain-runner run's tab with its state view.
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pageHelpers, threadLabel, windowMaximizer } from './projectScreens.mjs';
import { PAGE_READY_MS } from './limits.mjs';
import { bodyThenCleanUp } from './webdriver.mjs';

export function runScreenChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home, standins }) {
  const { pressText, chooseBottomTab } = pageHelpers(driver);
  const base = () => path.join(realpathSync(home), 'run-screens');
  const git = (repo, ...args) => execFileSync('git', ['-C', repo, ...args], { encoding: 'utf8', env: { ...process.env, HOME: home, GIT_CONFIG_NOSYSTEM: '1' } });

  // A repository with one commit holding the given files, and a bare origin it was pushed to.
  function makeRepo(name, files) {
    const repo = path.join(base(), name);
    const origin = path.join(base(), `${name}-origin.git`);
    rmSync(repo, { recursive: true, force: true });
    rmSync(origin, { recursive: true, force: true });
    mkdirSync(repo, { recursive: true });
    execFileSync('git', ['init', '-q', '--bare', '-b', 'main', origin]);
    git(repo, 'init', '-q', '-b', 'main');
    for (const [file, text] of Object.entries(files)) writeFileSync(path.join(repo, file), text);
    git(repo, 'add', '.');
    git(repo, '-c', 'user.name=E2E', '-c', 'user.email=e2e@example.com', 'commit', '-q', '-m', 'first');
    git(repo, 'remote', 'add', 'origin', origin);
    git(repo, 'push', '-q', 'origin', 'main');
    return repo;
  }

  async function makeThread(name, repo) {
    const created = await invoke('thread_create', {
      name, description: 'run screens check', agentProfileId: 'claude',
      repos: [{ repo, role: 'governed' }], branch: null, specLevel: null, projectId: null,
    });
    expect(created.ok, `thread_create: ${JSON.stringify(created.value)}`);
    // The page reads the thread list again when the window gets the focus.
    await driver.execute("window.dispatchEvent(new Event('focus')); return true;");
    return created.value;
  }

  async function showThread(threadId) {
    await driver.press(threadLabel(threadId), { what: 'the thread\'s row' });
    // The bottom panel starts collapsed on a fresh home.
    await driver.press('button[aria-label="show the output"]', { ifShown: true });
  }

  const buttonTexts = () => driver.execute(
    "return [...document.querySelectorAll('.output-bar .run-action')].map((action) => action.textContent);");

  check('run panel: a build declared in the editor starts from the output bar, shows its output and reads "build" again once over', async () => {
    // The build runs until the check has seen it running (its stop button, its output), then is let
    // go: a build of fixed length may end before a loaded machine shows it running at all.
    const release = path.join(base(), 'panel-build.release');
    rmSync(release, { force: true });
    const repo = makeRepo('panel-build', {
      'build.sh': `echo e2e-panel-build\ni=0\nwhile [ ! -e '${release}' ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done\n`,
    });
    const thread = await makeThread('Panel build', repo);
    const script = path.join(thread.roots[0].worktree, 'build.sh');
    await showThread(thread.id);

    await driver.press('button[aria-label="edit the commands for this repository"]');
    await waitFor('the commands editor', () => driver.execute(
      `return document.querySelector('input[aria-label="executable for build"]') !== null`), 5000, 100);
    await driver.type('input[aria-label="executable for build"]', 'sh');
    await pressText('[role=dialog] button', 'add argument');
    await waitFor('the argument field', () => driver.execute(
      `return document.querySelector('input[aria-label="argumento 1 de build"]') !== null`), 5000, 100);
    await driver.type('input[aria-label="argumento 1 de build"]', script);
    await pressText('[role=dialog] button', 'save');
    await waitFor('the editor to close', () => driver.execute(
      `return document.querySelector('input[aria-label="executable for build"]') === null`), 5000, 100);
    const saved = await invoke('commands_load');
    expect(JSON.stringify(saved.value).includes(script), `commands_load: ${JSON.stringify(saved.value)}`);

    await pressText('.output-bar .run-action button', 'build');
    await bodyThenCleanUp(async () => {
      await waitFor('the live build', async () => (await buttonTexts()).some((text) => text.startsWith('parar build')), 15000, 100);
      await waitFor('the build output in the pane', () => driver.execute(
        `return [...document.querySelectorAll('#bottom-panel-output .xterm-rows')].some((rows) => rows.textContent.includes('e2e-panel-build'));`),
      15000, 100);
    }, async () => {
      writeFileSync(release, '');
    });
    await waitFor('the build to end', async () => (await buttonTexts()).some((text) => text === 'buildfinished cleanly'), 15000, 100);
    await saveScreenshot('run-panel-build');
  });

  // A thread with one ended chain-runner run (its folder is where the thread terminal opens),
  // shown with the output panel open once the window has listed the run.
  async function threadWithRun(name, repoName, preferences = {}) {
    const repo = makeRepo(repoName, { 'README.md': '# vzk\n' });
    const thread = await makeThread(name, repo);
    const wrapper = path.join(base(), 'kestrune');
    writeFileSync(wrapper, `#!/bin/sh\nexec ${path.join(standins, 'vzk')} "$@"\n`);
    chmodSync(wrapper, 0o755);
    const loaded = await invoke('preferences_load');
    expect(loaded.ok, `preferences_load: ${JSON.stringify(loaded.value)}`);
    const saved = await invoke('preferences_save', { preferences: { ...loaded.value, kestruneExe: wrapper, ...preferences } });
    expect(saved.ok, `preferences_save: ${JSON.stringify(saved.value)}`);
    const started = await invoke('run_start', { threadId: thread.id, kind: 'vzk', root: '', mode: 'fresh', profile: 'a' });
    expect(started.ok, `run_start: ${JSON.stringify(started.value)}`);
    const { ordinal } = started.value;
    await waitFor('the run to end', async () => {
      const listed = await invoke('runs_list', { threadId: thread.id });
      return listed.value?.some((run) => run.ordinal === ordinal && run.exitCode !== undefined);
    }, 15000, 200);

    // The window lists the runs when it loads.
    // The mark tells the old page from the reloaded one.
    await driver.execute('window.__e2eBeforeReload = true; location.reload(); return true;');
    await waitFor('the page again', () => driver.execute(
      "return window.__e2eBeforeReload === undefined && typeof window.__mq === 'object' && document.getElementById('splash') === null"), PAGE_READY_MS, 200);
    await showThread(thread.id);
    return { thread, ordinal };
  }

  check('run panel: a chain-runner run gets its tab, and its state view lists the phases', async () => {
    const { ordinal } = await threadWithRun('Panel chain', 'panel-vzk');
    await chooseBottomTab(`run-${ordinal}`);
    await pressText(`#bottom-panel-run-${ordinal} button`, 'state');
    const roles = await waitFor('the phases of the run', async () => {
      const found = await driver.execute(
        "return [...document.querySelectorAll('.vzk-state-phase .vzk-state-role')].map((role) => role.textContent);");
      return found.length > 0 ? found : null;
    }, 10000, 200);
    expect(['architect', 'developer', 'reviewer'].every((role) => roles.includes(role)), `phases ${JSON.stringify(roles)}`);
    await saveScreenshot('run-panel-vzk-state');
    // The checks after this one find the window as it was: no dialog, the output hidden.
    await driver.press('[role=dialog] button.close');
    await waitFor('the state view to close', () => driver.execute(
      "return document.querySelector('.vzk-state-phase') === null"), 5000, 100);
    await driver.press('button[aria-label="hide the output"]', { ifShown: true });
  });

  check('run panel: an approved chain whose publishing failed reads so after a reload, not as a signal', async () => {
    // The governance repository has no origin: the approved chain's publication fails after the verdict.
    const code = makeRepo('unpublished-code', { 'README.md': '# code\n' });
    const gov = path.join(base(), 'unpublished-gov');
    mkdirSync(gov, { recursive: true });
    git(gov, 'init', '-q', '-b', 'main');
    writeFileSync(path.join(gov, 'README.md'), '# gov\n');
    git(gov, 'add', '.');
    git(gov, '-c', 'user.name=E2E', '-c', 'user.email=e2e@example.com', 'commit', '-q', '-m', 'first');
    const created = await invoke('thread_create', {
      name: 'Unpublished chain', description: 'run screens check', agentProfileId: 'claude',
      repos: [{ repo: gov, role: 'governance' }, { repo: code, role: 'governed' }], branch: null, specLevel: null, projectId: null,
    });
    expect(created.ok, `thread_create: ${JSON.stringify(created.value)}`);
    const thread = created.value;
    const wrapper = path.join(base(), 'kestrune');
    writeFileSync(wrapper, `#!/bin/sh\nexec ${path.join(standins, 'vzk')} "$@"\n`);
    chmodSync(wrapper, 0o755);
    const loaded = await invoke('preferences_load');
    expect((await invoke('preferences_save', { preferences: { ...loaded.value, kestruneExe: wrapper } })).ok, 'preferences_save');
    const started = await invoke('run_start', { threadId: thread.id, kind: 'vzk', root: '', mode: 'chain', profile: 'a', repo: code });
    expect(started.ok, `run_start: ${JSON.stringify(started.value)}`);
    const { ordinal } = started.value;
    const ended = await waitFor('the chain to end', async () => {
      const listed = await invoke('runs_list', { threadId: thread.id });
      return listed.value?.find((run) => run.ordinal === ordinal && run.exitCode !== undefined);
    }, 20000, 200);
    expect(ended.exitCode === null && ended.step === 3, `runs_list: ${JSON.stringify(ended)}`);

    await driver.execute('window.__e2eBeforeReload = true; location.reload(); return true;');
    await waitFor('the page again', () => driver.execute(
      "return window.__e2eBeforeReload === undefined && typeof window.__mq === 'object' && document.getElementById('splash') === null"), PAGE_READY_MS, 200);
    await showThread(thread.id);
    const badge = await waitFor('the chain\'s badge', () => driver.execute(
      `const badge = [...document.querySelectorAll('.output-bar .run-action .mq-badge')].find((b) => b.textContent.startsWith('Kestrune'));
       return badge ? { text: badge.textContent, erring: badge.classList.contains('mq-badge--error') } : null;`), 10000, 200);
    // A page loaded anew reads every chain that ended before it as restored from an earlier execution.
    const restored = 'Kestrune — approved, but not published: the reason was in the output of an earlier execution';
    expect(badge.text === restored && badge.erring, `badge ${JSON.stringify(badge)}`);
    const mark = await driver.execute(
      `return document.querySelector('[data-thread-id="' + arguments[0] + '"] .mq-status-mark--vzk-run')?.getAttribute('aria-label') ?? null;`, [thread.id]);
    expect(mark === restored, `tree mark ${JSON.stringify(mark)}`);
    await chooseBottomTab(`run-${ordinal}`);
    await pressText(`#bottom-panel-run-${ordinal} button`, 'state');
    const outcome = await waitFor('the recorded outcome', () => driver.execute(
      "return document.querySelector('.vzk-state-outcome')?.textContent ?? null;"), 10000, 200);
    expect(outcome === 'outcome: APPROVED', `state view ${JSON.stringify(outcome)}`);
    await saveScreenshot('run-panel-vzk-not-published');
    await driver.press('[role=dialog] button.close');
    await waitFor('the state view to close', () => driver.execute(
      "return document.querySelector('.vzk-state-outcome') === null"), 5000, 100);
    await driver.press('button[aria-label="hide the output"]', { ifShown: true });
  });

  check('thread terminal: a shell ended with exit shows its closing line, and a key starts a new one', async () => {
    const { thread } = await threadWithRun('Terminal exit', 'terminal-exit', { terminalShell: '/bin/sh' });
    // The run tabs of the checks before this one fill a narrow stage's tab bar and leave the
    // terminal no rows: this check is about the shell's life, so it takes the whole screen.
    const maximized = windowMaximizer({ driver, invoke, waitFor });
    await maximized(true);
    await bodyThenCleanUp(async () => {
      await terminalLife(thread);
    }, async () => {
      await maximized(false);
    });
  });

  async function terminalLife(thread) {
    const rows = () => driver.execute(
      "return document.querySelector('#bottom-panel-terminal .xterm-rows')?.textContent ?? '';");
    await chooseBottomTab('terminal');
    await waitFor('the shell\'s prompt', async () => (await rows()).trim() !== '', 10000, 200);
    await driver.type('#bottom-panel-terminal textarea', 'exit\uE007');
    await waitFor('the closing line', async () => (await rows()).includes('[shell ended with code 0; press a key for a new one]'), 10000, 200);
    await saveScreenshot('thread-terminal-ended');

    await driver.type('#bottom-panel-terminal textarea', 'x');
    // The new shell takes its input once it has started.
    await waitFor('the new shell', async () => (await invoke('terminal_write', { threadId: thread.id, data: 'echo e2e-$((40+2))-again\r' })).ok, 10000, 200);
    await waitFor('the new shell\'s answer', async () => (await rows()).includes('e2e-42-again'), 10000, 200);
    await saveScreenshot('thread-terminal-again');
    const { terminalShell: _shell, ...others } = (await invoke('preferences_load')).value;
    await invoke('preferences_save', { preferences: others });
    await driver.press('button[aria-label="hide the output"]', { ifShown: true });
  }
}
