// End-to-end checks of the project screens: a fresh home starts on the start screen, and a
// project folder opened through the bridge brings the workspace with its project tree, which
// the frame checks after these rely on; then a thread made with the create-thread dialog, its
// git tab, a drag onto another project and its deletion.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { waitFor } from './webdriver.mjs';
import { mainWindowId, windowStateUntil } from './windows.mjs';

/** Writes a project declaration into a new folder and returns the folder. */
export function prepareProject(home, folder, declaration) {
  const root = path.join(realpathSync(home), 'projects', folder);
  mkdirSync(path.join(root, '.morvaquentis'), { recursive: true });
  writeFileSync(path.join(root, '.morvaquentis', 'project.json'), JSON.stringify(declaration, null, 2));
  return root;
}

export function projectStartChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home }) {
  const exists = (selector) => driver.execute('return document.querySelector(arguments[0]) !== null;', [selector]);
  const groupNames = () =>
    driver.execute(
      "return [...document.querySelectorAll('.project-tree .tree-group[data-kind=project] > .tree-node .mq-tree-label')].map((e) => e.textContent);",
    );

  check('a fresh home shows the start screen, and an opened project brings the workspace with its tree', async () => {
    const listed = await invoke('projects_list');
    if (!listed.ok) {
      // While the project commands are not served the window keeps the workspace, with the
      // failure in the title bar.
      await waitFor('the workspace', () => exists('.shell .divider[data-divider="rail"]'), 10000);
      return;
    }
    await waitFor('the start screen', () => exists('.welcome'), 10000);
    await saveScreenshot('start-screen');
    const root = prepareProject(home, 'first', { id: 'e2e-first', name: 'First', description: '', externals: [] });
    const opened = await invoke('project_open', { root });
    expect(opened.ok, `project_open: ${JSON.stringify(opened.value)}`);
    await waitFor('the project in the tree', async () => (await groupNames()).includes('First'), 10000);
    expect(await exists('.shell .divider[data-divider="rail"]'), 'no workspace after opening a project');
  });
}

/** Small reads and acts on the page that several checks share. */
// Maximizes or restores the window (restored, it is 1100 px wide) and waits until the page has the width.
export function windowMaximizer({ driver, invoke, waitFor }) {
  return async function maximized(wanted) {
    await windowStateUntil({ invoke, waitFor }, wanted, async () => {
      const width = await driver.execute('return window.innerWidth;');
      return (await invoke('window_is_maximized')).value === wanted && (wanted ? width > 1100 : width === 1100);
    }, wanted ? 'maximized' : 'restored');
  };
}

// Sets the restored window's size with the window manager, asking again until the page has it (a
// loaded machine's window manager can miss a request).
export function windowResizer({ driver, waitFor }) {
  // The main window only: a tooltip of the program carries its name too.
  const windowIds = () => [mainWindowId()].filter(Boolean);
  const size = () => driver.execute('return [window.innerWidth, window.innerHeight];');
  return async function resizeTo(width, height) {
    await waitFor(`the window ${width}×${height}`, async () => {
      const [w, h] = await size();
      if (w === width && h === height) return true;
      for (const id of windowIds()) execFileSync('xdotool', ['windowsize', id, String(width), String(height)]);
      await new Promise((done) => setTimeout(done, 500));
      const [w2, h2] = await size();
      return w2 === width && h2 === height;
    }, 20000, 100);
  };
}

// Switches the window between the light and the dark theme through View › View settings….
export function themeSwitch({ driver, expect, waitFor }) {
  const { exists, pressText } = pageHelpers(driver);
  const settings = '[role=dialog][aria-label="View settings"]';
  return async function setTheme(dark) {
    await driver.press('#menu-trigger-View');
    await pressText('[role=menuitem]', 'View settings…');
    const close = async () => {
      await driver.press(`${settings} .close`, { ifShown: true });
      await waitFor('the settings to close', async () => !(await exists(settings)), 10000);
    };
    try {
      await waitFor('the view settings', () => exists(settings), 10000);
      await driver.press(`.view-theme .mq-btn:nth-child(${dark ? 2 : 1})`);
      await waitFor('the theme', async () =>
        (await driver.execute("return document.documentElement.getAttribute('data-theme');")) === (dark ? 'dark' : null), 10000);
    } catch (error) {
      // Closed all the same, so that the checks after this one find the window free; the failure
      // reported is the first one.
      await close().catch(() => false);
      throw error;
    }
    await close();
  };
}

/** The name of a thread's row in the tree, where a user presses to select the thread. */
export const threadLabel = (threadId) => `.project-tree [data-thread-id="${threadId}"] .mq-tree-label`;

/** The tree row of a project's group. */
export const projectRow = (projectId) => `.project-tree .tree-group[data-drop-project="${projectId}"] > .tree-node`;

// Gives a project the focus by a press on its row, as a user does, and waits until the row says it
// has it. The window focuses a project it opens by itself, and the rows may still be settling
// then: the press waits for that first. One press: a row that moves under it is a fault to see.
export async function focusProject(driver, waitFor, projectId, name = projectId) {
  const row = projectRow(projectId);
  const current = () => driver.execute(
    "return document.querySelector(arguments[0])?.getAttribute('aria-current') === 'true';", [row]);
  await waitFor(`${name} in the tree`, () => driver.execute('return document.querySelector(arguments[0]) !== null;', [row]), 10000);
  await waitFor(`${name} focused on opening`, current, 5000).catch(() => false);
  await driver.press(row, { what: `the row of ${name}` });
  await waitFor(`the focus on ${name} after a press on its row`, current, 15000, 100);
}

const treeLabel = (label) => ({
  script: "return [...document.querySelectorAll('.file-tree [role=treeitem] .mq-tree-label')].find((e) => e.textContent === args[0]);",
  args: [label],
});

export function pageHelpers(driver) {
  return {
    exists: (selector) => driver.execute('return document.querySelector(arguments[0]) !== null;', [selector]),
    // Presses the first control under `selector` that reads `text`.
    pressText: (selector, text, options) => driver.press({ selector, text }, options),
    // Presses a tab of the bottom panel (output, log, terminal, run-N) and waits until it is chosen.
    chooseBottomTab: async (name) => {
      await driver.press(`#bottom-tab-${name}`);
      await waitFor(`the ${name} tab chosen`, () => driver.execute(
        "return document.getElementById(arguments[0])?.getAttribute('aria-selected') === 'true';", [`bottom-tab-${name}`]), 5000, 100);
    },
    // Sets a form control the way a user's choice does, so that React hears the change.
    choose: (selector, value) =>
      driver.execute(
        `const element = document.querySelector(arguments[0]);
         const proto = element instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
         Object.getOwnPropertyDescriptor(proto, 'value').set.call(element, arguments[1]);
         element.dispatchEvent(new Event(element instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
         return element.value;`,
        [selector, value],
      ),
    // Presses the file tree's folder of that name on its label (an open folder's item holds its
    // children too), which opens or closes it.
    openInTree: (label) => driver.press(treeLabel(label), { what: `the folder "${label}" in the file tree` }),
    // Opens the file tree's file of that name in a tab: a press chooses the row and Enter opens it.
    // A double press does too for a user, but WebKit's automation delivers it as two single clicks.
    openFileInTree: async (label) => {
      await driver.press(treeLabel(label), { what: `the file "${label}" in the file tree` });
      await driver.keys('\uE007');
    },
    // Puts the page alone in the dark theme or back in the light one, nothing saved, and answers
    // once two frames have painted it.
    paintTheme: (dark) =>
      driver.execute(
        `if (arguments[0]) document.documentElement.setAttribute('data-theme', 'dark');
         else document.documentElement.removeAttribute('data-theme');
         return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));`,
        [dark],
      ),
  };
}

// A repository whose first commit holds the given files, without an origin. `git` runs git in a
// folder: (cwd, ...args). Safe to call again for the same folder: a making that stopped halfway is
// made anew.
export function makeLocalRepository(git, repo, files) {
  rmSync(repo, { recursive: true, force: true });
  mkdirSync(repo, { recursive: true });
  git(repo, 'init', '-q', '-b', 'main');
  git(repo, 'config', 'user.name', 'E2E');
  git(repo, 'config', 'user.email', 'e2e@example.com');
  for (const [file, text] of Object.entries(files)) {
    mkdirSync(path.dirname(path.join(repo, file)), { recursive: true });
    writeFileSync(path.join(repo, file), text);
  }
  git(repo, 'add', '-A');
  git(repo, 'commit', '-q', '-m', 'first');
}

// The same with a bare origin beside it, fetched.
export function makeRepositoryWithFiles(git, repo, files) {
  rmSync(`${repo}.git`, { recursive: true, force: true });
  makeLocalRepository(git, repo, files);
  git(path.dirname(repo), 'clone', '-q', '--bare', repo, `${repo}.git`);
  git(repo, 'remote', 'add', 'origin', `${repo}.git`);
  git(repo, 'fetch', '-q', 'origin');
}

// git in a new repository whose history has known dates: each call runs a minute after the one
// before (with `oneDate`, all at one date), so git log's order is fixed. `commit` writes a file
// holding its message and commits it.
export function datedGit(home, repo, { oneDate = false } = {}) {
  mkdirSync(repo, { recursive: true });
  let minute = 0;
  const git = (...args) => {
    if (!oneDate) minute += 1;
    const date = `2026-01-01T10:${String(minute).padStart(2, '0')}:00+00:00`;
    const env = { ...gitEnv(home), GIT_AUTHOR_DATE: date, GIT_COMMITTER_DATE: date };
    return execFileSync('git', ['-C', repo, ...args], { encoding: 'utf8', env }).trim();
  };
  const commit = (file, message) => {
    writeFileSync(path.join(repo, file), `${message}\n`);
    git('add', file);
    git('commit', '-q', '-m', message);
  };
  return { git, commit };
}

// A project declared on one repository and opened, and a thread in it with that repository as its
// governance root. Returns the thread as thread_create answers it.
export async function threadOnRepository({ invoke, expect, home }, { folder, projectId, projectName, repo, name }) {
  const root = prepareProject(home, folder, { id: projectId, name: projectName, description: '', externals: [{ path: repo }] });
  expect((await invoke('project_open', { root })).ok, 'project_open');
  const profiles = await invoke('profiles_list');
  const created = await invoke('thread_create', {
    name, description: '', agentProfileId: profiles.value[0].id,
    repos: [{ repo, role: 'governance' }], branch: null, specLevel: null, projectId,
  });
  expect(created.ok, `thread_create: ${JSON.stringify(created.value)}`);
  return created.value;
}

// git as the suite runs it: the temporary home's (empty) configuration, no inherited repository.
export function gitEnv(home) {
  const env = { ...process.env, HOME: home, GIT_CONFIG_NOSYSTEM: '1' };
  for (const name of ['GIT_DIR', 'GIT_WORK_TREE', 'GIT_INDEX_FILE', 'GIT_COMMON_DIR', 'GIT_OBJECT_DIRECTORY']) delete env[name];
  return env;
}

export function projectTreeChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home }) {
  const env = gitEnv(home);
  const repo = path.join(realpathSync(home), 'products', 'api');
  const git = (cwd, ...args) => execFileSync('git', ['-C', cwd, ...args], { encoding: 'utf8', env }).trim();
  const { exists, pressText, choose } = pageHelpers(driver);
  const projectOfRow = (threadId) =>
    driver.execute(
      `const row = document.querySelector('.project-tree [data-thread-id="' + arguments[0] + '"]');
       const group = row && row.closest('.tree-group[data-kind=project]');
       return group ? group.querySelector(':scope > .tree-node .mq-tree-label').textContent : null;`,
      [threadId],
    );
  let thread = null;
  // Until the thread and project commands are served there is no thread to make, and nothing after
  // it to check.
  let unserved = false;

  check('two projects show in the tree, and the create-thread dialog makes a thread in the first', async () => {
    for (const command of ['threads_list', 'projects_list']) {
      const served = await invoke(command);
      if (served.ok) continue;
      unserved = true;
      console.log(`  (${command} is not served yet: ${served.value?.message ?? served.value})`);
      return;
    }
    mkdirSync(repo, { recursive: true });
    git(repo, 'init', '-q', '-b', 'main');
    git(repo, 'config', 'user.name', 'E2E');
    git(repo, 'config', 'user.email', 'e2e@example.com');
    writeFileSync(path.join(repo, 'README.md'), 'api\n');
    git(repo, 'add', 'README.md');
    git(repo, 'commit', '-q', '-m', 'first');
    const alpha = prepareProject(home, 'alpha', { id: 'e2e-alpha', name: 'Alpha', description: '', externals: [{ path: repo }] });
    const beta = prepareProject(home, 'beta', { id: 'e2e-beta', name: 'Beta', description: '', externals: [] });
    for (const root of [alpha, beta]) {
      const opened = await invoke('project_open', { root });
      expect(opened.ok, `project_open ${root}: ${JSON.stringify(opened.value)}`);
    }
    await waitFor('both projects in the tree', async () => {
      const names = await driver.execute(
        "return [...document.querySelectorAll('.project-tree .tree-group[data-kind=project] > .tree-node .mq-tree-label')].map((e) => e.textContent);",
      );
      return names.includes('Alpha') && names.includes('Beta');
    }, 10000);

    const profiles = await invoke('profiles_list');
    expect(profiles.ok && profiles.value.length > 0, `no shipped profile: ${JSON.stringify(profiles.value)}`);
    await driver.press('.rail-aside .drawer-toggle');
    await waitFor('the new-thread dialog', () => exists('[role=dialog] .create-thread'), 5000);
    try {
      // The depth levels come from the engine after the dialog opens and push everything below
      // them down: a click aimed before they arrive lands on whatever moved under it.
      await waitFor('the depth levels', () => exists('.create-thread .spec-level input[type=radio]'), 10000);
      await driver.type('.create-thread input[placeholder="Multi Currency"]', 'Cart work');
      await choose('.create-thread label:nth-of-type(3) select', profiles.value[0].id);
      const projectSelect = '.create-thread fieldset + label select';
      const project = await choose(projectSelect, 'e2e-alpha');
      // What the page settled on, read apart from the change that set it.
      const settled = await driver.execute('return document.querySelector(arguments[0]).value;', [projectSelect]);
      expect(project === 'e2e-alpha' && settled === 'e2e-alpha', `the project choice is ${project}, then ${settled}`);
      await waitFor('the outside folder', () => exists('.create-thread input[name="external-root"]'), 5000);
      // The kit draws its own radio over the input, so the user's click lands on the label; it sits
      // below the fold of the dialog's scrolling body, whose action bar would take a click at the edge.
      const outside = '.create-thread .mq-checklist-item label.mq-check';
      await driver.execute("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' });", [outside]);
      await driver.press(outside);
      await waitFor('the outside folder chosen by the click', () => driver.execute(
        "return document.querySelector('.create-thread input[name=\"external-root\"]').checked;"), 2000, 50);
      await waitFor('creation enabled', () =>
        driver.execute("const b = [...document.querySelectorAll('.create-thread .actions button')].at(-1); return b && !b.disabled;"), 10000);
      await pressText('.create-thread .actions button', 'create thread');
      await waitFor('the dialog to close', async () => !(await exists('[role=dialog] .create-thread')), 20000);
    } catch (error) {
      // The checks after this one need the window without the dialog.
      await pressText('.create-thread .actions button', 'cancel').catch(() => false);
      throw error;
    }
    const listed = await invoke('threads_list');
    thread = listed.value.find((candidate) => candidate.name === 'Cart work');
    expect(thread, `threads_list: ${JSON.stringify(listed.value)}`);
    await waitFor('the thread under Alpha', async () => (await projectOfRow(thread.id)) === 'Alpha', 10000);
    // A row at rest shows its name (a narrow rail may cut it with an ellipsis), whatever room its
    // hidden buttons would need.
    const shown = await driver.execute(
      `const label = document.querySelector('.project-tree [data-thread-id="' + arguments[0] + '"] .mq-tree-label');
       return { text: label.textContent, width: label.clientWidth, needed: label.scrollWidth };`,
      [thread.id],
    );
    expect(shown.text === 'Cart work' && shown.width >= Math.min(shown.needed, 20), `the row's name: ${JSON.stringify(shown)}`);
  });

  check('View › git shows the thread’s git tab; a file written in its worktree shows within about a second', async () => {
    if (unserved) return;
    expect(thread, 'no thread was created');
    await driver.press(`.project-tree [data-thread-id="${thread.id}"]`);
    await driver.press('#menu-trigger-View');
    await pressText('[role=menuitem]', 'git');
    await waitFor('the git tab', () => exists('.git-tab .git-log'), 10000);
    const worktree = thread.roots[0].worktree;
    const before = Date.now();
    writeFileSync(path.join(worktree, 'cart.ts'), 'export const cart = [];\n');
    await waitFor('the new file in the git tab', () =>
      driver.execute("return [...document.querySelectorAll('.git-tab .change .path')].some((e) => e.textContent === 'cart.ts');"), 5000, 50);
    const late = Date.now() - before;
    // About half a second on a quiet machine; the bound leaves room for a loaded CI machine.
    expect(late < 3000, `the file showed after ${late} ms`);

    git(worktree, 'config', 'user.name', 'E2E');
    git(worktree, 'config', 'user.email', 'e2e@example.com');
    git(worktree, 'add', 'cart.ts');
    git(worktree, 'commit', '-q', '-m', 'add the cart');
    const branch = git(worktree, 'rev-parse', '--abbrev-ref', 'HEAD');
    git(worktree, 'checkout', '-q', '-b', 'feature/pay');
    writeFileSync(path.join(worktree, 'pay.ts'), 'export const pay = () => 0;\n');
    git(worktree, 'add', 'pay.ts');
    git(worktree, 'commit', '-q', '-m', 'pay');
    git(worktree, 'checkout', '-q', branch);
    git(worktree, 'merge', '-q', '--no-ff', '-m', 'merge the payments', 'feature/pay');
    await waitFor('the merge in the log', () =>
      driver.execute("return (document.querySelector('.git-tab .git-log') || {}).textContent?.includes('merge the payments');"), 10000);
    await saveScreenshot('git-log-merge');
  });

  check('dragging the thread onto the second project moves it; its delete button removes it, worktree included', async () => {
    if (unserved) return;
    expect(thread, 'no thread was created');
    const row = await driver.find(`.project-tree [data-thread-id="${thread.id}"]`);
    const target = await driver.find('.project-tree .tree-group[data-drop-project="e2e-beta"] > .tree-node');
    const element = (found) => ({ 'element-6066-11e4-a52e-4f735466cecf': found });
    await driver.request('POST', driver.s('/actions'), {
      actions: [{
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin: element(row), x: -40, y: 0 },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerMove', origin: 'pointer', x: 0, y: 10, duration: 100 },
          { type: 'pointerMove', origin: element(target), x: 0, y: 0, duration: 200 },
          { type: 'pointerUp', button: 0 },
        ],
      }],
    });
    await driver.request('DELETE', driver.s('/actions'));
    await waitFor('the thread under Beta', async () => (await projectOfRow(thread.id)) === 'Beta', 10000);

    const moved = `.project-tree [data-thread-id="${thread.id}"]`;
    await driver.pressInRow(moved, `${moved} .thread-delete button`);
    await waitFor('the confirmation', () => exists('[role=dialog] [role=alertdialog]'), 10000);
    await driver.press({ script: "return [...document.querySelectorAll('[role=alertdialog] .mq-confirm-actions button')].at(-1);" },
      { what: 'the confirming button of the deletion' });
    await waitFor('the row to go', async () => !(await exists(`.project-tree [data-thread-id="${thread.id}"]`)), 20000);
    const worktree = thread.roots[0].worktree;
    await waitFor('the worktree to go', () => !existsSync(worktree), 10000);
  });
}
