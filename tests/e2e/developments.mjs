// End-to-end checks of developments in the real window, against the quillaret and gh stand-ins:
// a development made and launched from the File menu, its propose button and worktrees, its
// retirement; and the orphan worktrees window over leftover slots of a project.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { bodyThenCleanUp } from './webdriver.mjs';
import { focusProject, gitEnv, makeRepositoryWithFiles, pageHelpers, prepareProject } from './projectScreens.mjs';

// A repository with one commit and a bare origin beside it, as a launch branches from origin.
// Safe to call again for the same folder: a making that stopped halfway is made anew.
export function makeRepository(repo, env) {
  const git = (cwd, ...args) => execFileSync('git', ['-C', cwd, ...args], { encoding: 'utf8', env }).trim();
  makeRepositoryWithFiles(git, repo, { 'README.md': `${path.basename(repo)}\n` });
}

// What the launch dialog's button waits for, read from the screen: the brief, a profile for each
// role, and the repository question when the dialog asks one. Said when the button stays unusable.
export async function launchConditions(driver) {
  return driver.execute(`
    const dialog = document.querySelector('.launch-development');
    if (!dialog) return 'the launch dialog is not open';
    const unmet = [];
    const brief = dialog.querySelector('textarea');
    if (!brief || brief.value.trim() === '') unmet.push('the brief is empty');
    for (const select of dialog.querySelectorAll('.launch-roles select')) {
      if (select.value === '') unmet.push(select.getAttribute('aria-label') + ' is not chosen (' + (select.options.length - 1) + ' profiles offered)');
    }
    const repository = dialog.querySelector('.launch-governed select');
    if (repository && repository.value === '') unmet.push('the repository question is unanswered');
    const button = [...dialog.querySelectorAll('.actions button')].at(-1);
    if (button && button.textContent.trim() !== 'Launch') unmet.push('the button reads ' + button.textContent.trim());
    return unmet.length > 0 ? unmet.join('; ') : 'every condition holds';`);
}

// Sets a select the way a user's choice does and waits until it holds the value: the options may
// still be on their way when the dialog first shows.
export async function chooseUntilHeld(driver, waitFor, selector, value) {
  const { choose } = pageHelpers(driver);
  await waitFor(`${value} chosen in ${selector}`, async () => (await choose(selector, value)) === value, 10000, 200);
}

export function developmentChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home, scenario }) {
  const { exists, pressText } = pageHelpers(driver);
  const env = gitEnv(home);
  const plan = path.join(scenario, 'launch-plan.json');
  // The engine's plan for a project holding a governance repository and a code repository, each
  // with a bare origin; taken away again after the body, so the other checks see no role sets.
  const withPlan = async (root, branch, body) => {
    makeRepository(path.join(root, 'gov'), env);
    makeRepository(path.join(root, 'app'), env);
    writeFileSync(plan, JSON.stringify({
      sets: [{ id: 'single', name: 'Single', summary: 'one developer', roles: [{ role: 'dev', display: 'Developer' }] }],
      plan: {
        roots: [
          { repository: 'gov', role: 'governance', path: path.join(root, 'gov'), exists: true, isGit: true, branch: `gov/${branch}` },
          { repository: 'app', role: 'governed', path: path.join(root, 'app'), exists: true, isGit: true, branch: `feat/${branch}` },
        ],
        threads: [{ role: 'dev', display: 'Developer', roots: [{ repository: 'app', access: 'writes' }] }],
      },
    }));
    await bodyThenCleanUp(async () => {
      await body(path.join(root, '.worktrees', 'app', `feat-${branch}`));
    }, async () => {
      rmSync(plan, { force: true });
    });
  };
  const chooseFirstProfile = async (selector) => {
    const profiles = await invoke('profiles_list');
    expect(profiles.ok && profiles.value.length > 0, `profiles_list: ${JSON.stringify(profiles.value)}`);
    await chooseUntilHeld(driver, waitFor, selector, profiles.value[0].id);
  };
  const fileMenu = async (...entries) => {
    await driver.press('#menu-trigger-File');
    for (const entry of entries) await pressText('[role=menuitem]', entry);
  };
  // The launch button turns usable once the choices are in; a launch may take a while on a busy
  // machine (worktrees, the engine's calls).
  const launchWhenReady = async () => {
    try {
      // The dialog asks the engine before it offers the launch, which a loaded machine slows down.
      await pressText('.launch-development .actions button', 'Launch', { within: 60000 });
    } catch (error) {
      const unmet = await launchConditions(driver).catch((reason) => `unread: ${reason.message}`);
      // The checks after this one need the window without the dialog.
      await pressText('.launch-development .actions button', 'cancel', { ifShown: true }).catch(() => false);
      throw new Error(`${error.message}; the launch waits for: ${unmet}`);
    }
  };
  // Launches, then waits for the dialog to close; one that stays says what it shows (a failure, a
  // field's error, a launch still going).
  const launchAndClose = async () => {
    await launchWhenReady();
    await waitFor('the launch dialog to close', async () => !(await exists('[role=dialog] .launch-development')), 60000).catch(async (error) => {
      const shown = await driver.execute(
        `const dialog = document.querySelector('.launch-development');
         if (!dialog) return 'closed';
         return JSON.stringify({
           alerts: [...dialog.querySelectorAll('.launch-failure, .mq-field-error, [role=alert]')].map((e) => e.textContent.trim()),
           buttons: [...dialog.querySelectorAll('.actions button')].map((b) => b.textContent.trim() + (b.disabled ? ' (disabled)' : '')),
         });`).catch((reason) => `unread: ${reason.message}`);
      throw new Error(`${error.message}; the dialog shows: ${shown}`);
    });
  };
  // Makes a development of the focused project from the File menu and opens its launch dialog with a
  // brief and the first profile, once the engine's branch for its product repository is proposed.
  const openLaunchDialog = async ({ development, brief, branch }) => {
    await fileMenu('New', 'Development…');
    await waitFor('the new-development dialog', () => exists('[role=dialog] .create-development'), 5000);
    await driver.type('.create-development input', development);
    await pressText('.create-development .actions button', 'Create development');
    const row = `.project-tree .mq-thread-rail[title="${development}"]`;
    await waitFor('the development in the tree', () => exists(row), 10000);

    // The launch offers the role sets of the focused project for the development chosen in the tree.
    await driver.press(row);
    await fileMenu('New');
    await pressText('#menu-subpanel-New [role=menuitem]', 'Single…');
    await waitFor('the launch dialog', () => exists('[role=dialog] .launch-development'), 5000);
    await driver.type('.launch-development textarea', brief);
    await chooseFirstProfile('.launch-development select[aria-label="Agent profile for Developer"]');
    await waitFor('the proposed branch', () =>
      driver.execute(`return [...document.querySelectorAll('.launch-development input')].some((e) => e.value === ${JSON.stringify(branch)});`), 10000);
    return row;
  };
  // The checks' projects leave the tree again, so the checks after them see what they expect.
  const closeProject = async (id) => {
    const closed = await invoke('project_close', { id, confirmLive: false });
    expect(closed.ok, `project_close ${id}: ${JSON.stringify(closed.value)}`);
  };
  // Opens a prepared project and gives it the focus, as a click on its row in the tree does, runs
  // the body, and leaves the window as it found it, whatever the body left open: a launch dialog,
  // the tasks panel, the project.
  const tasksToggle = 'footer .status-toggle[aria-label="application tasks"]';
  const inProject = async (root, id, name, body) => {
    const opened = await invoke('project_open', { root });
    expect(opened.ok, `project_open: ${JSON.stringify(opened.value)}`);
    await bodyThenCleanUp(async () => {
      await focusProject(driver, waitFor, id, name);
      await body();
    }, async () => {
      await pressText('.launch-development .actions button', 'cancel', { ifShown: true });
      await driver.press('[aria-label="Orphan worktrees"] button.close', { ifShown: true });
      if (await exists(`${tasksToggle}.active`)) await driver.press(tasksToggle);
      await closeProject(id);
    });
  };

  check('a development made and launched from the File menu gets its worktrees and propose button; Retire removes it', async () => {
    const root = prepareProject(home, 'delta', { id: 'e2e-delta', name: 'Delta', description: '', externals: [] });
    await withPlan(root, 'passkeys', (slot) => inProject(root, 'e2e-delta', 'Delta', async () => {
      const row = await openLaunchDialog({ development: 'Passkeys', brief: 'Sign in with a passkey.', branch: 'feat/passkeys' });
      await launchAndClose();

      await waitFor('the propose button', () => exists(`${row} [aria-label="Push and propose Passkeys"]`), 10000);
      expect(existsSync(path.join(slot, 'README.md')), `no worktree at ${slot}`);
      // The role thread is named after its role and the development.
      const roleThread = () =>
        driver.execute(
          "return [...document.querySelectorAll('.project-tree .tree-group[data-kind=development] [data-thread-id] .mq-tree-label')].some((e) => e.textContent === 'Developer Passkeys');",
        );
      await waitFor('the role thread under the development', roleThread, 10000);

      // A development shows its buttons once it is selected by a click on its name.
      await driver.press(`${row} .mq-tree-label`);
      await driver.pressInRow(row, `${row} [aria-label="Retire Passkeys"]`);
      await waitFor('the retire confirmation', () =>
        driver.execute(
          "const b = [...document.querySelectorAll('[role=dialog] .mq-confirm-actions button')].at(-1); return Boolean(b && !b.disabled && b.textContent.trim() === 'Retire');",
        ), 15000);
      await pressText('[role=dialog] .mq-confirm-actions button', 'Retire');
      await waitFor('the row and its role thread to go', async () => !(await exists(row)) && !(await roleThread()), 20000);
      await waitFor('the worktree to go', () => !existsSync(slot), 10000);
    }));
  });

  // Both themes of what is on screen, as the user sees it, then back to the light one.
  const bothThemes = async (name) => {
    await driver.executeAsync('requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)));');
    await saveScreenshot(`${name}-light`);
    await driver.execute("document.documentElement.setAttribute('data-theme', 'dark'); return true;");
    await driver.executeAsync('requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)));');
    await saveScreenshot(`${name}-dark`);
    await driver.execute("document.documentElement.removeAttribute('data-theme'); return true;");
  };

  check('a launch refused over the engine’s branch says whose it is and what frees it, in view; deleting a role thread says what stays', async () => {
    const root = prepareProject(home, 'theta', { id: 'e2e-theta', name: 'Theta', description: '', externals: [] });
    await withPlan(root, 'badges', () => inProject(root, 'e2e-theta', 'Theta', async () => {
      // Left by an earlier development: the governance branch the engine's plan names.
      const gov = path.join(root, 'gov');
      execFileSync('git', ['-C', gov, 'branch', 'gov/badges'], { env });
      const row = await openLaunchDialog({ development: 'Badges', brief: 'Award badges.', branch: 'feat/badges' });
      // From the top of the body, as a user who reads the form before pressing launch.
      await driver.execute("document.querySelector('[role=dialog] .dialog-body').scrollTop = 0; return true;");
      await launchWhenReady();
      await waitFor('the refusal', () => exists('.launch-development .launch-failure'), 30000);
      await driver.executeAsync('setTimeout(() => arguments[0](true), 400);');
      await bothThemes('launch-engine-branch-taken');
      const placed = await driver.execute(`
        const box = (selector) => document.querySelector(selector).getBoundingClientRect();
        const body = box('[role=dialog] .dialog-body');
        const alert = box('.launch-development .launch-failure');
        const actions = box('.launch-development .actions');
        return { text: document.querySelector('.launch-development .launch-failure').textContent,
                 bodyTop: Math.round(body.top), alertTop: Math.round(alert.top), alertBottom: Math.round(alert.bottom),
                 actionsTop: Math.round(actions.top), bodyBottom: Math.round(body.bottom), window: window.innerHeight };`);
      expect(placed.text.includes('gov/badges') && placed.text.includes("comes from the engine's plan") && !placed.text.includes('Choose another name'),
        `the refusal reads: ${placed.text}`);
      expect(placed.alertTop >= placed.bodyTop && placed.alertBottom <= placed.actionsTop + 1 && placed.actionsTop < placed.bodyBottom
        && placed.bodyBottom <= placed.window, `the refusal in the dialog: ${JSON.stringify(placed)}`);

      // Once the branch is gone the same screen launches.
      execFileSync('git', ['-C', gov, 'branch', '-D', 'gov/badges'], { env });
      await launchAndClose();
      const roleRow = await waitFor('the role thread under the development', () => driver.execute(
        `const label = [...document.querySelectorAll('.project-tree .tree-group[data-kind=development] [data-thread-id] .mq-tree-label')]
           .find((e) => e.textContent === 'Developer Badges');
         return label ? label.closest('[data-thread-id]').dataset.threadId : null;`), 10000);
      const rowSelector = `.project-tree [data-thread-id="${roleRow}"]`;
      // The row's menu is opened inside the page: a right press through WebDriver leaves WebKit's
      // pointer state so that the typing of the checks after this one loses its capitals.
      await driver.execute(
        `const row = document.querySelector(arguments[0]);
         const box = row.getBoundingClientRect();
         row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.left + 20, clientY: box.top + 8 }));
         return true;`, [rowSelector]);
      await pressText('[role=menuitem]', 'Delete…', { within: 5000 });
      await waitFor('the deletion question', () => exists('[role=dialog] [role=alertdialog]'), 15000);
      await bodyThenCleanUp(async () => {
        await bothThemes('role-thread-deletion-question');
        const question = await driver.execute("return document.querySelector('[role=dialog] [role=alertdialog] p')?.textContent ?? null;");
        expect(question === `Delete ${roleRow}? Its agent session and its terminals stop; the development's worktrees and branches stay.`,
          `the question reads: ${question}`);
      }, async () => {
        await pressText('[role=dialog] .mq-confirm-actions button', 'cancel');
      });
      const listed = await invoke('projects_list');
      const development = listed.value.find((project) => project.id === 'e2e-theta')?.developments.find((entry) => entry.name === 'Badges');
      if (development) await invoke('development_delete', { projectId: 'e2e-theta', developmentId: development.id, confirmDirty: true, confirmUnmerged: true });
      await waitFor('the development to go', async () => !(await exists(row)), 20000);
    }));
  });

  check('the task panel’s plan action opens "Do the task", whose launch goes through and plans the task', async () => {
    const root = prepareProject(home, 'zeta', { id: 'e2e-zeta', name: 'Zeta', description: '', externals: [] });
    await withPlan(root, 'export-invoices', (slot) => inProject(root, 'e2e-zeta', 'Zeta', async () => {
      const added = await invoke('task_add', { text: 'Export invoices', description: 'Invoices as CSV files.', project: root });
      expect(added.ok, `task_add: ${JSON.stringify(added.value)}`);
      const task = added.value.find((candidate) => candidate.text === 'Export invoices');
      await driver.press(tasksToggle);
      const plan = '[aria-label="Do Export invoices"]';
      await waitFor('the plan action', () => driver.execute('const b = document.querySelector(arguments[0]); return Boolean(b && !b.disabled);', [plan]), 10000);
      // The row's actions show while the pointer is over the row.
      await driver.pressInRow(`.tasks-panel .task-row:has(${plan})`, plan);
      await waitFor('the "Do the task" dialog', () => exists('[role=dialog] .launch-development'), 5000);
      await chooseFirstProfile('.launch-development select[aria-label="Agent profile for Developer"]');
      await launchAndClose();
      expect(existsSync(path.join(slot, 'README.md')), `no worktree at ${slot}`);
      await waitFor('the task planned', async () => {
        const listed = await invoke('tasks_load');
        return listed.ok && listed.value.find((candidate) => candidate.id === task.id)?.state === 'planned';
      }, 10000);
      await waitFor('the development in the tree', () => exists('.project-tree .mq-thread-rail[title="Export invoices"]'), 10000);
    }));
  });

  check('File › Orphan worktrees… lists two leftover slots, marks only the empty one, and removes it', async () => {
    // Slots count only under the folder of one of the project's repositories.
    const repo = path.join(home, 'leftovers', 'shop');
    makeRepository(repo, env);
    const root = prepareProject(home, 'epsilon', { id: 'e2e-epsilon', name: 'Epsilon', description: '', externals: [{ path: repo }] });
    const empty = path.join(root, '.worktrees', 'shop', 'old-empty');
    const kept = path.join(root, '.worktrees', 'shop', 'old-notes');
    mkdirSync(empty, { recursive: true });
    mkdirSync(kept, { recursive: true });
    writeFileSync(path.join(kept, 'notes.txt'), 'keep me\n');
    await inProject(root, 'e2e-epsilon', 'Epsilon', async () => {
      await fileMenu('Orphan worktrees…');
      const group = '.orphan-group[aria-label="Epsilon"]';
      const rowOf = (slot) =>
        driver.execute(
          `const code = [...document.querySelectorAll(arguments[0] + ' .orphan-path')].find((e) => e.title === arguments[1]);
           const row = code && code.closest('.orphan-row');
           if (!row) return null;
           const mark = row.querySelector('input[type=checkbox][aria-label^="Mark "]');
           return { marked: mark ? mark.checked : null, markable: mark ? !mark.disabled : false };`,
          [group, slot],
        );
      await waitFor('both slots listed', async () => (await rowOf(empty)) !== null && (await rowOf(kept)) !== null, 20000);
      const [first, second] = [await rowOf(empty), await rowOf(kept)];
      expect(first.marked === true, `the empty slot: ${JSON.stringify(first)}`);
      expect(second.marked === false && !second.markable, `the slot holding files: ${JSON.stringify(second)}`);
      await saveScreenshot('orphan-worktrees');
      // Its changes must be accepted before it can be marked; giving the acceptance back locks it
      // again. The kit draws the box over its input, so the press goes to the acceptance's label.
      const acceptance = {
        script: `const code = [...document.querySelectorAll(args[0] + ' .orphan-path')].find((e) => e.title === args[1]);
                 return code?.closest('.orphan-row').querySelector('.orphan-signals label.mq-check') ?? null;`,
        args: [group, kept],
      };
      await driver.press(acceptance, { what: 'the acceptance of the slot holding files' });
      await waitFor('the slot markable once accepted', async () => {
        const row = await rowOf(kept);
        return row.markable && row.marked === false;
      }, 5000);
      await driver.press(acceptance, { what: 'the acceptance of the slot holding files, again' });
      await waitFor('the slot locked again', async () => !(await rowOf(kept)).markable, 5000);

      // The removed row's badge lives only until the group's listing answers again, which may come
      // in the same update: what stays is the outcome line, the row gone and the folders.
      await driver.press({
        script: "return [...document.querySelectorAll(args[0] + ' .orphan-group-foot button')].at(-1) ?? null;",
        args: [group],
      }, { what: 'the remove button of the group' });
      const outcome = () => driver.execute(
        "return document.querySelector(arguments[0] + ' .orphan-outcome')?.textContent ?? null;", [group]);
      await waitFor('the outcome "1 worktrees removed"', async () => (await outcome())?.includes('1 worktrees removed'), 20000);
      await waitFor('the removed row to leave the list', async () => (await rowOf(empty)) === null, 20000);
      expect(!existsSync(empty), `${empty} is still there`);
      expect(existsSync(path.join(kept, 'notes.txt')) && (await rowOf(kept)) !== null,
        `the slot holding files went too (on disk: ${existsSync(kept)})`);
      expect((await outcome()).includes('1 worktrees removed'), `the outcome line went: ${await outcome()}`);
      await driver.press('[aria-label="Orphan worktrees"] button.close');
    });
  });
}
