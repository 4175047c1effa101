// End-to-end checks of the run panel and the session restart at the window's default size, in
// both themes: the run terminal drawn in the terminal font with its colours and without refused
// style elements, the root chooser of a thread over two repositories whose worktrees share a
// folder name, the commands editor's warning about an argument with spaces, and the restart
// dialog of a thread whose profile was made after the window opened.
import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { gitEnv, pageHelpers, threadLabel, windowMaximizer } from './projectScreens.mjs';
import { bodyThenCleanUp } from './webdriver.mjs';

export function realSizeRunChecks({ check, driver, invoke, waitFor, sleep, expect, saveScreenshot, home, programOutput }) {
  const { exists, pressText, chooseBottomTab } = pageHelpers(driver);
  const env = gitEnv(home);
  const git = (cwd, ...args) => execFileSync('git', ['-C', cwd, ...args], { encoding: 'utf8', env }).trim();
  const state = { thread: null };

  const makeRepo = (name, files) => {
    const repo = path.join(realpathSync(home), 'real-size-runs', name);
    mkdirSync(repo, { recursive: true });
    git(repo, 'init', '-q', '-b', 'main');
    for (const [file, text] of Object.entries(files)) writeFileSync(path.join(repo, file), text);
    git(repo, 'add', '.');
    git(repo, '-c', 'user.name=E2E', '-c', 'user.email=e2e@example.com', 'commit', '-q', '-m', 'first');
    return repo;
  };

  const makeThread = async (name, agentProfileId, repos) => {
    const created = await invoke('thread_create', { name, description: 'real size check', agentProfileId, repos, branch: null, specLevel: null, projectId: null });
    expect(created.ok, `thread_create: ${JSON.stringify(created.value)}`);
    // The page reads the thread list again when the window gets the focus.
    await driver.execute("window.dispatchEvent(new Event('focus')); return true;");
    await driver.press(threadLabel(created.value.id), { what: `the row of ${name}` });
    return created.value;
  };

  async function setTheme(dark) {
    await driver.press('#menu-trigger-View');
    await pressText('[role=menuitem]', 'View settings…');
    await waitFor('the view settings', () => exists('[role=dialog][aria-label="View settings"]'), 5000);
    await driver.press(`.view-theme .mq-btn:nth-child(${dark ? 2 : 1})`);
    await driver.press('[role=dialog] .close');
    await waitFor('the settings to close', async () => !(await exists('[role=dialog]')), 5000);
  }
  // Over an open dialog, whose backdrop holds the menus, the page gets the attribute the view
  // settings set.
  const bothThemes = async (name, overDialog) => {
    await sleep(400);
    await saveScreenshot(`${name}-light`);
    if (overDialog) await driver.execute("document.documentElement.setAttribute('data-theme', 'dark'); return true;");
    else await setTheme(true);
    await sleep(300);
    await saveScreenshot(`${name}-dark`);
    if (overDialog) await driver.execute("document.documentElement.removeAttribute('data-theme'); return true;");
    else await setTheme(false);
  };
  const windowSize = () => driver.execute('return [window.innerWidth, window.innerHeight];');

  check('real size runs: a build of a thread over two repositories is started from a chooser that names them, and its output is drawn in the terminal font and colours', async () => {
    const [width, height] = await windowSize();
    expect(width <= 1100 && height <= 720, `the window is ${width}×${height}, not its default size`);
    const script = 'printf "\\033[32mreal-size-build\\033[0m done\\n"\n';
    const spec = makeRepo('shop-spec', { 'build.sh': script });
    const app = makeRepo('shop-app', { 'build.sh': script });
    // Refusals of the page's policy are counted from before the run terminal opens.
    await driver.execute(
      `window.__e2eRunRefused = [];
       document.addEventListener('securitypolicyviolation', (e) => window.__e2eRunRefused.push(e.violatedDirective));
       return true;`);
    const logged = programOutput().split('Refused to apply').length;
    const thread = await makeThread('Shop payments', 'claude', [{ repo: spec, role: 'governed' }, { repo: app, role: 'governed' }]);
    state.thread = thread;
    state.repo = spec;
    for (const root of thread.roots) {
      const saved = await invoke('commands_save', { entry: { repo: root.repo, build: { command: 'sh', args: [path.join(root.worktree, 'build.sh')] } } });
      expect(saved.ok, `commands_save: ${JSON.stringify(saved.value)}`);
    }
    // The output tab, which an earlier check may have left on a run's tab.
    await driver.press('button[aria-label="show the output"]', { ifShown: true });
    await chooseBottomTab('output');
    await pressText('.output-bar .run-action button', 'build', { within: 10000 });

    // Both worktrees end in the same folder; the chooser tells them apart by repository.
    const chooser = await waitFor('the root chooser', () => driver.execute(
      `return [...document.querySelectorAll('.output-bar .root-chooser button[title]')].map((b) => {
         const box = b.getBoundingClientRect();
         return { text: b.textContent, title: b.title, left: box.left, right: box.right, width: box.width };
       }).filter((b) => b.title.startsWith('/'));`).then((found) => found.length === 2 && found), 10000, 200);
    await bothThemes('real-size-root-chooser', false);
    const worktrees = thread.roots.map((root) => root.worktree);
    expect(JSON.stringify(chooser.map((b) => [b.text, b.title])) === JSON.stringify([['shop-spec', worktrees[0]], ['shop-app', worktrees[1]]]),
      `the chooser's buttons: ${JSON.stringify(chooser)}`);
    expect(chooser.every((b) => b.width > 0 && b.left >= 0 && b.right <= width), `the chooser's buttons leave the window: ${JSON.stringify(chooser)}`);

    await pressText('.output-bar .root-chooser button', 'shop-app');
    // The run tabs that the checks before this one leave fill a narrow stage's tab bar and leave
    // the output no rows: the drawing of the output is measured in the maximized window.
    const maximized = windowMaximizer({ driver, invoke, waitFor });
    await maximized(true);
    await bodyThenCleanUp(async () => {
      await outputDrawn(logged);
    }, async () => {
      await maximized(false);
    });
  });

  async function outputDrawn(logged) {
    await waitFor('the build output in the pane', () => driver.execute(
      `return [...document.querySelectorAll('#bottom-panel-output .run-output .xterm-rows')]
         .some((rows) => rows.textContent.includes('real-size-build') && rows.getBoundingClientRect().height > 0);`), 15000, 100);
    const look = await driver.execute(
      `const rows = [...document.querySelectorAll('#bottom-panel-output .run-output .xterm-rows')].find((e) => e.textContent.includes('real-size-build'));
       const green = rows.querySelector('.xterm-fg-2');
       return {
         family: getComputedStyle(rows).fontFamily, page: getComputedStyle(document.body).fontFamily,
         plain: getComputedStyle(rows).color, green: green ? getComputedStyle(green).color : null,
         inserted: document.querySelectorAll('.run-output style').length, refused: window.__e2eRunRefused,
       };`);
    await bothThemes('real-size-run-output', false);
    expect(/mono/i.test(look.family) && look.family !== look.page, `the run output is drawn in ${look.family} (the page's font is ${look.page})`);
    expect(look.green !== null && look.green !== look.plain, `the coloured output is drawn in ${look.green}, the plain in ${look.plain}`);
    expect(look.inserted === 0 && look.refused.length === 0, `style elements refused: ${JSON.stringify(look)}`);
    const refusedOnOutput = programOutput().split('Refused to apply').length - logged;
    expect(refusedOnOutput === 0, `${refusedOnOutput} style refusals on the program's output`);
  }

  // What the bottom panel shows of the active thread's run: how many lines the tab strip and the
  // output bar take, and how many rows of its terminal are in view.
  const MEASURE_OUTPUT = `
    const panel = document.querySelector('.output-panel');
    const strip = panel.querySelector(':scope > .mq-tabs');
    const bar = panel.querySelector(':scope > .output-bar');
    const tallest = (parent) => Math.max(...[...parent.children].map((e) => e.getBoundingClientRect().height));
    const pane = [...panel.querySelectorAll('#bottom-panel-output .run-output')].find((e) => {
      const r = e.getBoundingClientRect();
      return !e.hidden && r.width > 0 && r.height > 0 && r.right <= window.innerWidth && r.bottom <= window.innerHeight;
    });
    const box = pane ? pane.getBoundingClientRect() : null;
    const rows = pane ? [...pane.querySelectorAll('.xterm-rows > div')].filter((row) => {
      const r = row.getBoundingClientRect();
      return r.height > 0 && r.top >= box.top - 0.5 && r.bottom <= box.bottom + 0.5;
    }).length : 0;
    return {
      strip: { height: strip.getBoundingClientRect().height, tab: tallest(strip), tabs: strip.children.length, scrolls: strip.scrollWidth > strip.clientWidth },
      bar: { height: bar.getBoundingClientRect().height, item: tallest(bar), items: bar.children.length },
      rows,
      pane: box && { width: box.width, height: box.height },
    };`;

  // From now on, every frame until the next call of the returned reader notes the points right of
  // the output column that hit a run terminal, for any run terminal that opens meanwhile.
  const watchPastColumn = async () => {
    await driver.execute(`
      window.__e2ePast = { frames: 0, hits: [] };
      const probe = () => {
        const column = document.querySelector('.output-panel')?.getBoundingClientRect();
        const panes = [...document.querySelectorAll('.run-output')].map((e) => e.getBoundingClientRect()).filter((r) => r.height > 0);
        if (column) {
          for (const pane of panes) {
            for (const dx of [4, 40, 160, 320]) {
              const x = column.right + dx;
              if (x >= window.innerWidth) continue;
              for (const y of [pane.top + 8, pane.top + pane.height / 2, pane.bottom - 8]) {
                const hit = document.elementFromPoint(x, y);
                if (hit && hit.closest('.run-output')) window.__e2ePast.hits.push({ x: Math.round(x), y: Math.round(y), what: String(hit.className) });
              }
            }
          }
        }
        window.__e2ePast.frames += 1;
        if (!window.__e2ePast.stop) requestAnimationFrame(probe);
      };
      requestAnimationFrame(probe);
      return true;`);
    return () => driver.execute('window.__e2ePast.stop = true; return window.__e2ePast;');
  };

  check('real size runs: in the default window the bottom tabs and the output bar keep one line each and the run terminal shows at least five rows; a run terminal opening in the dark theme shows nothing past its column', async () => {
    const [width, height] = await windowSize();
    expect(width <= 1100 && height <= 720, `the window is ${width}×${height}, not its default size`);
    expect(state.thread && state.repo, 'no thread from the check before');
    const problems = [];
    let thread = null;
    await bodyThenCleanUp(async () => {
      await chooseBottomTab('output');
      await driver.press(threadLabel(state.thread.id), { what: 'the row of Shop payments' });
      const shown = await waitFor('the run terminal of the thread', () => driver.execute(MEASURE_OUTPUT).then((m) => m.pane && m), 10000, 200);
      await sleep(300);
      await saveScreenshot('real-size-run-rows-light');
      const measured = await driver.execute(MEASURE_OUTPUT);
      const report = (theme, m) => {
        if (m.strip.height > m.strip.tab + 2) problems.push(`${theme}: the bottom tabs take ${Math.round(m.strip.height)} px for ${Math.round(m.strip.tab)} px tabs`);
        if (m.bar.height > m.bar.item + 12) problems.push(`${theme}: the output bar takes ${Math.round(m.bar.height)} px for ${Math.round(m.bar.item)} px items`);
        if (m.rows < 5) problems.push(`${theme}: the run terminal shows ${m.rows} rows in ${JSON.stringify(m.pane)}`);
      };
      report('light', measured ?? shown);

      // A thread over one repository builds at once; its terminal opens while the theme is dark.
      await setTheme(true);
      thread = await makeThread('Dark build', 'claude', [{ repo: state.repo, role: 'governed' }]);
      const saved = await invoke('commands_save', { entry: { repo: thread.roots[0].repo, build: { command: 'sh', args: [path.join(thread.roots[0].worktree, 'build.sh')] } } });
      expect(saved.ok, `commands_save: ${JSON.stringify(saved.value)}`);
      const stopWatching = await watchPastColumn();
      await pressText('.output-bar .run-action button', 'build', { within: 10000 });
      await waitFor('the build output in the dark pane', () => driver.execute(
        `return [...document.querySelectorAll('#bottom-panel-output .run-output .xterm-rows')]
           .some((rows) => rows.textContent.includes('real-size-build') && rows.getBoundingClientRect().height > 0);`), 15000, 100);
      await sleep(300);
      const past = await stopWatching();
      await saveScreenshot('real-size-run-rows-dark');
      report('dark', await driver.execute(MEASURE_OUTPUT));
      if (past.hits.length > 0) problems.push(`over ${past.frames} frames the run terminal showed past its column at ${JSON.stringify(past.hits.slice(0, 5))}`);
    }, async () => {
      await setTheme(false);
      if (thread) {
        await invoke('thread_delete', { id: thread.id, confirmDirty: true, confirmUnmerged: true });
        await waitFor('the thread to go', async () => !(await invoke('threads_list')).value.some((entry) => entry.id === thread.id), 10000, 200);
      }
      // The checks after this one work on the thread of the first.
      await driver.press(threadLabel(state.thread.id), { what: 'the row of Shop payments' });
      await waitFor('the first thread selected again', () => driver.execute(
        `return document.querySelector('[data-thread-id="' + arguments[0] + '"]')?.getAttribute('aria-selected') === 'true';`, [state.thread.id]), 10000, 200);
    });
    expect(problems.length === 0, problems.join('; '));
  });

  check('real size runs: the commands editor warns of an argument with spaces in one paragraph', async () => {
    expect(state.thread, 'no thread from the check before');
    // The check before selects this thread again as it ends.
    await waitFor('the first thread selected', () => driver.execute(
      `return document.querySelector('[data-thread-id="' + arguments[0] + '"]')?.getAttribute('aria-selected') === 'true';`, [state.thread.id]), 10000, 200);
    await driver.press('button[aria-label="edit the commands for this repository"]', { within: 15000 });
    await pressText('[role=dialog] .command-editor button', 'add argument');
    await waitFor('the argument field', () => exists('input[aria-label="argumento 1 de build"]'), 5000, 100);
    await driver.type('input[aria-label="argumento 1 de build"]', 'build --target x86_64-unknown-linux-gnu');
    const measure = () => driver.execute(
      `const alert = document.querySelector('[role=dialog] .mq-alert--warning');
       const sentence = alert?.querySelector('p');
       if (!sentence) return null;
       const box = sentence.getBoundingClientRect();
       return { width: box.width, height: box.height, lineHeight: parseFloat(getComputedStyle(sentence).lineHeight), dialog: alert.closest('[role=dialog]').getBoundingClientRect().width };`);
    // The sentence takes most of the dialog's width and a few lines, not a column per piece. The
    // dialog lays itself out over a few frames (longer on a loaded machine): the shape is awaited,
    // and the last reading is the verdict should it never come.
    const laidOut = (seen) => seen !== null && seen.width > seen.dialog / 2 && seen.height < seen.lineHeight * 6;
    await waitFor('the warning', () => measure(), 5000, 100);
    let warning = await measure();
    for (const end = Date.now() + 10000; !laidOut(warning) && Date.now() < end; warning = await measure()) await sleep(100);
    await bothThemes('real-size-spaced-argument', true);
    await pressText('[role=dialog] .command-editor .actions button', 'cancel');
    await waitFor('the editor to close', async () => !(await exists('input[aria-label="argumento 1 de build"]')), 5000, 100);
    expect(laidOut(warning), `the warning's paragraph: ${JSON.stringify(warning)}`);
  });

  check('real size runs: the restart dialog offers a profile made after the window opened, chosen for its thread', async () => {
    // An agent that only echoes what it is typed: it stays up until its thread goes.
    const saved = await invoke('profile_save', { profile: { id: 'real-size-late', name: 'Late agent', command: 'cat', args: [], resume: { kind: 'none' } } });
    expect(saved.ok, `profile_save: ${JSON.stringify(saved.value)}`);
    const profileId = saved.value.id;
    expect(state.repo, 'no repository from the checks before');
    const thread = await makeThread('Late restart', profileId, [{ repo: state.repo, role: 'governed' }]);
    await bodyThenCleanUp(async () => {
      await driver.press('.tab-strip .restart');
      // Once the profiles are read the list holds the seeded ones beside the new one.
      const chosen = await waitFor('the restart dialog with the profiles read', () => driver.execute(
        "const select = document.querySelector('[role=dialog] select'); return select && select.options.length > 2 ? select.selectedOptions[0]?.textContent ?? '' : null;"), 5000, 100);
      await bothThemes('real-size-restart-dialog', true);
      expect(chosen === 'Late agent', `the restart dialog chose ${JSON.stringify(chosen)}`);
      await pressText('[role=dialog] .mq-confirm-actions button', 'cancel');
      await waitFor('the dialog to close', async () => !(await exists('[role=dialog] select')), 5000, 100);
    }, async () => {
      await driver.press('button[aria-label="hide the output"]', { ifShown: true });
      await invoke('thread_delete', { id: thread.id, confirmDirty: true, confirmUnmerged: true });
      await waitFor('the thread to go', async () => !(await invoke('threads_list')).value.some((entry) => entry.id === thread.id), 10000, 200);
      await invoke('profile_delete', { id: profileId });
    });
  });
}
