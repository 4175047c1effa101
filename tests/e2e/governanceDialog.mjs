// End-to-end checks of the governance model dialog in the real window: a thread of an open project
// whose worktree is a governance root, made active from the tree, shows the engine's features
// (the quillaret stand-in, first on the program's PATH) under Governance › Model and tasks…; a
// thread made there from a task joins that project, and the artifact region beside it follows the
// task when the task is marked done in its governance worktree.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { prepareProject } from './projectScreens.mjs';
import { bodyThenCleanUp } from './webdriver.mjs';

export function governanceDialogChecks({ check, driver, invoke, waitFor, sleep, expect, expectEqual, saveScreenshot, home }) {
  const exists = (selector) => driver.execute('return document.querySelector(arguments[0]) !== null;', [selector]);
  const texts = (selector) =>
    driver.execute('return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim());', [selector]);
  const pressMenuItem = (label) => driver.press({ selector: '[role=menuitem]', text: label });

  // The checks after these need the window light and without the dialog, whatever a failing body
  // left behind; the failure reported stays the body's.
  const inModelDialog = (body) => bodyThenCleanUp(body, async () => {
    await driver.execute("document.documentElement.removeAttribute('data-theme'); return true;");
    if (await driver.press('[role=dialog] header .close', { ifShown: true, within: 0 })) {
      await waitFor('the dialog to close', async () => !(await exists('[role=dialog] .governance')), 5000);
    }
  });
  const state = { repo: null, root: null };
  const bothThemes = async (name) => {
    for (const theme of ['light', 'dark']) {
      await driver.execute(
        "const page = document.documentElement; if (arguments[0] === 'dark') page.setAttribute('data-theme', 'dark'); else page.removeAttribute('data-theme'); return true;",
        [theme]);
      await sleep(300);
      await saveScreenshot(`${name}-${theme}`);
    }
    await driver.execute("document.documentElement.removeAttribute('data-theme'); return true;");
  };

  check('Governance › Model and tasks… shows the engine’s features for the active thread', async () => {
    const repo = path.join(realpathSync(home), 'repos', 'cart-engineering');
    state.repo = repo;
    const env = { ...process.env, HOME: home, GIT_CONFIG_NOSYSTEM: '1' };
    const git = (...args) => execFileSync('git', ['-C', repo, ...args], { env });
    mkdirSync(path.join(repo, 'model'), { recursive: true });
    mkdirSync(path.join(repo, 'features'), { recursive: true });
    git('init', '-q', '-b', 'main');
    writeFileSync(path.join(repo, 'model', 'state.json'), JSON.stringify({
      project: { name: 'cart' },
      repositories: [{ id: 'cart-engineering', name: 'cart-engineering', role: 'governance', path: repo, localPath: '.', exists: true, isGit: true }],
      features: [{
        id: 'F-CART', slug: 'cart', title: 'Shopping cart', status: 'open',
        tasks: [{
          id: 'T-CART-1', kind: 'development', status: 'pending', branch: 'feat/cart', summary: 'Keep the cart',
          repository: 'cart-engineering', spec: 'features/cart.md',
        }],
      }],
    }));
    writeFileSync(path.join(repo, 'features', 'cart.md'), '# Keep the cart\n\nThe cart outlives the session.\n');
    git('add', 'model/state.json', 'features/cart.md');
    git('-c', 'user.name=E2E', '-c', 'user.email=e2e@example.com', 'commit', '-q', '-m', 'model');

    const root = prepareProject(home, 'gamma', { id: 'e2e-gamma', name: 'Gamma', description: '', externals: [] });
    state.root = root;
    const opened = await invoke('project_open', { root });
    expect(opened.ok, `project_open: ${JSON.stringify(opened.value)}`);
    const profiles = await invoke('profiles_list');
    expect(profiles.ok && profiles.value.length > 0, `profiles_list: ${JSON.stringify(profiles.value)}`);
    const created = await invoke('thread_create', {
      name: 'Cart model', description: '', agentProfileId: profiles.value[0].id,
      repos: [{ repo, role: 'governance' }], projectId: 'e2e-gamma',
    });
    expect(created.ok, `thread_create: ${JSON.stringify(created.value)}`);
    // Made outside the page: the page reads the threads again when the window gets the focus.
    await driver.execute("window.dispatchEvent(new Event('focus'));");
    const row = `.project-tree [data-thread-id="${created.value.id}"]`;
    await waitFor('the thread in the tree', () => exists(row), 10000);
    await driver.press(row);

    await inModelDialog(async () => {
      await driver.press('#menu-trigger-Governance');
      await waitFor('the menu entry enabled', () =>
        driver.execute(
          `const item = [...document.querySelectorAll('[role=menuitem]')].find((e) => e.textContent === arguments[0]);
           return Boolean(item) && item.getAttribute('aria-disabled') !== 'true' && !item.disabled;`,
          ['Model and tasks…']), 5000);
      await pressMenuItem('Model and tasks…');
      await waitFor('the features of the model', async () =>
        (await texts('[role=dialog] .governance .feature .title')).includes('Shopping cart'), 15000);
      expectEqual(await texts('[role=dialog] .governance .feature > summary .id'), ['F-CART'], 'the feature ids');
      expectEqual(await texts('[role=dialog] .governance .feature .task-head .id'), ['T-CART-1'], 'the task ids');
      await saveScreenshot('governance-model');
      await driver.press('[role=dialog] header .close');
      await waitFor('the dialog to close', async () => !(await exists('[role=dialog] .governance')), 5000);
    });
  });

  check('Governance › Model and tasks…: a thread made from a task of a project’s thread joins the project, and its task header follows the task marked done', async () => {
    expect(state.root !== null, 'the check before made no project');
    const before = await inModelDialog(async () => {
      await driver.press('#menu-trigger-Governance');
      await pressMenuItem('Model and tasks…');
      await waitFor('the feature', () => exists('[role=dialog] .governance .feature > summary'), 15000);
      await driver.press('[role=dialog] .governance .feature > summary');
      await driver.press({ selector: '[role=dialog] .task-row-governed button', text: 'create a thread from this task…' });
      await waitFor('the start panel', () => exists('[role=dialog] .start-from-task'), 5000);
      await driver.execute("document.querySelector('[role=dialog] .start-from-task').scrollIntoView({ block: 'nearest' }); return true;");
      await bothThemes('governance-model-start');
      const before = (await invoke('threads_list')).value.map((thread) => thread.id);
      await driver.press({ selector: '[role=dialog] .start-from-task-actions button', text: 'create thread' });
      await waitFor('the dialog to close', async () => !(await exists('[role=dialog] .governance')), 20000);
      return before;
    });

    const made = await waitFor('the new thread', async () => {
      const listed = await invoke('threads_list');
      return listed.value?.find((thread) => !before.includes(thread.id));
    }, 10000, 200);
    const worktree = made.roots[0]?.worktree ?? '';
    expect(worktree.startsWith(path.join(state.root, '.worktrees') + path.sep), `the new thread's worktree ${worktree} lies outside the project's .worktrees`);
    await waitFor('the new thread under the project', () => driver.execute(
      `return document.querySelector('.tree-group[data-drop-project="e2e-gamma"] [data-thread-id="' + arguments[0] + '"]') !== null;`, [made.id]), 10000, 200);

    // The artifact region shows the task the new thread works on; no git view watches its worktree.
    const meta = () => driver.execute("return document.querySelector('.artifact-region .artifact-meta')?.textContent ?? null;");
    await waitFor('the task in the artifact region', async () => (await meta()) === 'T-CART-1 · F-CART · pending', 15000, 200);
    expect(!(await exists('.git-tab')), 'a git view is open and would watch the worktree anyway');
    const file = path.join(worktree, 'model', 'state.json');
    const model = JSON.parse(readFileSync(file, 'utf8'));
    model.features[0].tasks[0].status = 'done';
    writeFileSync(file, JSON.stringify(model));
    await waitFor('the task header to say done', async () => (await meta()) === 'T-CART-1 · F-CART · done', 15000, 200);
    await bothThemes('artifact-region-done');
  });
}
