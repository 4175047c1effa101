// End-to-end checks of four small screens at the window's default size, in the light and the
// dark theme, on a launched development: the launch dialog says beside the specification depth
// that the role agents do not receive it; the delete question of a role thread does not promise to
// remove worktrees and a branch it keeps; the Run menu names the chosen root as the run bar does;
// the file tree's filter field shows one clear button.
// Screenshots are taken before any verdict, so a failing run still shows what it saw.
import { existsSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { chooseUntilHeld, launchConditions, makeRepository } from './developments.mjs';
import { focusProject, gitEnv, pageHelpers, prepareProject, projectRow, themeSwitch, windowMaximizer } from './projectScreens.mjs';
import { bodyThenCleanUp } from './webdriver.mjs';

export function smallScreenChecks({ check, driver, invoke, waitFor, sleep, expect, saveScreenshot, home, scenario }) {
  const { exists, pressText } = pageHelpers(driver);
  const maximized = windowMaximizer({ driver, invoke, waitFor });
  const env = gitEnv(home);
  const plan = path.join(scenario, 'launch-plan.json');
  const developmentRow = '.project-tree .mq-thread-rail[title="Sigma"]';

  const setTheme = themeSwitch({ driver, expect, waitFor });
  // Runs show(theme) once in the light theme and once in the dark one, switched as the user does
  // it (View settings), so that the terminals follow too; show opens its screen, takes its
  // screenshot and closes it again. The window is left light.
  async function inBothThemes(show) {
    await show('light');
    await setTheme(true);
    await bodyThenCleanUp(async () => {
      await show('dark');
    }, async () => {
      await setTheme(false);
    });
  }
  // Dialogs and menus fade in, and a scrolled dialog body paints late on a loaded machine; one
  // frame more, so that the screenshot has them drawn.
  async function shot(name) {
    await sleep(1200);
    await driver.executeAsync('requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)));');
    await saveScreenshot(name);
  }

  const fileMenu = async (...entries) => {
    await driver.press('#menu-trigger-File');
    for (const entry of entries) await pressText('[role=menuitem]', entry);
  };
  // What a dialog that did not go says, and which projects and developments the tree lists: said
  // when a making step never shows its result.
  const shownAround = (dialog) => driver.execute(
    `const open = document.querySelector(arguments[0]);
     const alerts = [...(open?.querySelectorAll('[role=alert], .mq-alert') ?? [])].map((e) => e.textContent.trim());
     const rows = [...document.querySelectorAll('.project-tree .tree-group[data-kind=project] > .tree-node, .project-tree .mq-thread-rail')]
       .map((e) => (e.getAttribute('title') ?? e.textContent.trim()) + (e.getAttribute('aria-current') === 'true' ? ' (current)' : ''));
     return JSON.stringify({ dialog: open ? 'open' : 'closed', alerts, tree: rows });`, [dialog]).catch((reason) => `unread: ${reason.message}`);
  const escape = () =>
    driver.execute("(document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;");

  // Takes the shared development and its project away again, whatever part of them was made.
  async function retireShared() {
    const listed = await invoke('projects_list');
    const project = listed.value?.find((candidate) => candidate.id === 'e2e-sigma');
    const development = project?.developments?.find((candidate) => candidate.name === 'Sigma');
    if (development) {
      const retired = await invoke('development_delete', { projectId: 'e2e-sigma', developmentId: development.id, confirmDirty: true, confirmUnmerged: true });
      expect(retired.ok, `development_delete: ${JSON.stringify(retired.value)}`);
      await waitFor('the development to go', async () => !(await exists(developmentRow)), 20000);
    }
    if (project) {
      const closed = await invoke('project_close', { id: 'e2e-sigma', confirmLive: false });
      expect(closed.ok, `project_close: ${JSON.stringify(closed.value)}`);
    }
  }

  // A project holding a governance and a code repository, and a development launched in it with
  // one role that declares the specification depth. Made once; the checks after it share it. A
  // making that fails takes back what it made, so that the next check makes it anew.
  let launched = null;
  async function launchedDevelopment() {
    if (launched) return launched;
    try {
      launched = await makeShared();
      return launched;
    } catch (error) {
      await pressText('.launch-development .actions button', 'cancel').catch(() => false);
      await escape().catch(() => false);
      await retireShared().catch((undo) => console.log(`  (the shared development stays half made: ${undo.message})`));
      rmSync(path.join(realpathSync(home), 'projects', 'sigma'), { recursive: true, force: true });
      throw error;
    }
  }
  async function makeShared() {
    const root = prepareProject(home, 'sigma', { id: 'e2e-sigma', name: 'Sigma', description: '', externals: [] });
    makeRepository(path.join(root, 'gov'), env);
    makeRepository(path.join(root, 'app'), env);
    writeFileSync(plan, JSON.stringify({
      sets: [{ id: 'single', name: 'Single', summary: 'one developer', roles: [{ role: 'dev', display: 'Developer', declaresSpecLevel: true }] }],
      plan: {
        roots: [
          { repository: 'gov', role: 'governance', path: path.join(root, 'gov'), exists: true, isGit: true, branch: 'gov/sigma' },
          { repository: 'app', role: 'governed', path: path.join(root, 'app'), exists: true, isGit: true, branch: 'feat/sigma' },
        ],
        threads: [{ role: 'dev', display: 'Developer', roots: [{ repository: 'app', access: 'writes' }] }],
      },
    }));
    return bodyThenCleanUp(async () => {
      await maximized(false);
      const opened = await invoke('project_open', { root });
      expect(opened.ok, `project_open: ${JSON.stringify(opened.value)}`);
      await focusProject(driver, waitFor, 'e2e-sigma', 'Sigma');
      await fileMenu('New', 'Development…');
      await waitFor('the new-development dialog', () => exists('[role=dialog] .create-development'), 5000);
      await driver.type('.create-development input', 'Sigma');
      await pressText('.create-development .actions button', 'Create development');
      await waitFor('the development in the tree', () => exists(developmentRow), 10000).catch(async (error) => {
        throw new Error(`${error.message}; the page shows: ${await shownAround('.create-development')}`);
      });
      // Chosen in the tree, as the launch offers the role sets for the development chosen there;
      // the row may lie below the rail's fold.
      await driver.press(`${developmentRow} .mq-tree-label`, { what: 'the row of Sigma' });
      await waitFor('the development chosen', () => driver.execute(
        "return document.querySelector(arguments[0])?.getAttribute('aria-current') === 'true';", [developmentRow]), 15000);
      const profiles = await invoke('profiles_list');
      const notes = [];
      await inBothThemes(async (theme) => {
        await fileMenu('New');
        await pressText('#menu-subpanel-New [role=menuitem]', 'Single…');
        await waitFor('the launch dialog', () => exists('[role=dialog] .launch-development'), 5000);
        await driver.type('.launch-development textarea', 'Settle the ledger.');
        await chooseUntilHeld(driver, waitFor, '.launch-development select[aria-label="Agent profile for Developer"]', profiles.value[0].id);
        // The depth's levels come from the engine; the note stands beside them.
        await waitFor('the depth levels', () => exists('.launch-development .spec-level input[type=radio]'), 30000);
        notes.push(await driver.execute(
          `const note = document.querySelector('.launch-development .spec-level .not-briefed');
           if (!note) return null;
           note.scrollIntoView({ block: 'center' });
           const box = note.getBoundingClientRect();
           const body = note.closest('[role=dialog]').getBoundingClientRect();
           return { text: note.textContent, width: box.width, inside: box.left >= body.left && box.right <= body.right };`));
        await shot(`small-launch-depth-${theme}`);
        // The light look is only seen; the launch happens from the dark one.
        if (theme === 'light') {
          await pressText('.launch-development .actions button', 'cancel');
          await waitFor('the launch dialog to close', async () => !(await exists('[role=dialog] .launch-development')), 5000);
          return;
        }
        await pressText('.launch-development .actions button', 'Launch', { within: 60000 })
          .catch(async (error) => {
            throw new Error(`${error.message}; the launch waits for: ${await launchConditions(driver)}`);
          });
        await waitFor('the launch dialog to close', async () => !(await exists('[role=dialog] .launch-development')), 60000).catch(async (error) => {
          throw new Error(`${error.message}; the page shows: ${await shownAround('.launch-development')}`);
        });
      });
      for (const note of notes) {
        expect(note !== null, 'no note beside the specification depth');
        expect(note.text.startsWith('The role agents do not receive this depth'), `the note reads ${note.text}`);
        expect(note.inside && note.width > 200, `the note lies ${JSON.stringify(note)}`);
      }
      const threadId = await waitFor('the role thread under the development', () =>
        driver.execute(
          `const label = [...document.querySelectorAll('.project-tree .tree-group[data-kind=development] [data-thread-id] .mq-tree-label')]
             .find((e) => e.textContent === 'Developer Sigma');
           return label ? label.closest('[data-thread-id]').getAttribute('data-thread-id') : false;`,
        ), 10000);
      return { root, threadId, row: `.project-tree [data-thread-id="${threadId}"]` };
    }, async () => {
      rmSync(plan, { force: true });
    });
  }

  async function selectRoleThread() {
    const { row } = await launchedDevelopment();
    await driver.press(`${row} .mq-tree-label`, { what: 'the role thread\'s row' });
    await waitFor('the role thread selected', () =>
      driver.execute(
        `const e = document.querySelector(arguments[0]);
         return e.getAttribute('aria-selected') === 'true' || e.querySelector('[aria-selected=true]') !== null;`,
        [row],
      ), 10000, 200);
  }

  check('small screens: the launch dialog says beside the depth that the role agents do not receive it', async () => {
    await launchedDevelopment();
  });

  check('small screens: a role thread’s delete question says its session stops and the worktrees and branches it keeps stay', async () => {
    const { threadId, row } = await launchedDevelopment();
    const questions = [];
    await inBothThemes(async (theme) => {
      await selectRoleThread();
      // The row's buttons show for the selected row.
      await driver.press(`${row} .thread-delete button`);
      await waitFor('the confirmation', () => exists('[role=dialog] [role=alertdialog] p'), 15000);
      questions.push(await driver.execute("return document.querySelector('[role=dialog] [role=alertdialog] p').textContent;"));
      await shot(`small-delete-role-thread-${theme}`);
      await pressText('[role=alertdialog] .mq-confirm-actions button', 'cancel');
      await waitFor('the confirmation to close', async () => !(await exists('[role=dialog] [role=alertdialog]')), 5000);
    });
    const said = `Delete ${threadId}? Its agent session and its terminals stop; the development's worktrees and branches stay.`;
    for (const question of questions) expect(question === said, `the question reads ${question}`);
  });

  check('small screens: the Run menu names the chosen root as the run bar does, by its repository', async () => {
    await selectRoleThread();
    await driver.press('button[aria-label="show the output"]', { ifShown: true });
    // Two roots and none chosen: start asks for the root; the commands editor that the missing
    // run command opens is closed again.
    await pressText('.output-bar .run-action button', 'start');
    await pressText('.output-bar .root-chooser button', 'app', { within: 5000 });
    await waitFor('the commands editor', () => exists('[role=dialog]'), 5000);
    await driver.press('[role=dialog] .close');
    await waitFor('the editor to close', async () => !(await exists('[role=dialog]')), 5000);
    const bar = await driver.execute(
      "return [...document.querySelectorAll('.output-bar .run-action button[aria-label^=\"change the root of\"]')].map((b) => b.textContent);");
    const firsts = [];
    await inBothThemes(async (theme) => {
      await driver.press('#menu-trigger-Run');
      await waitFor('the Run menu', () => exists('[role=menuitem]'), 5000);
      firsts.push(await driver.execute("return document.querySelector('[role=menuitem]').textContent.trim();"));
      await shot(`small-run-menu-${theme}`);
      await escape();
      await waitFor('the menu to close', async () => !(await exists('[role=menuitem]')), 5000);
    });
    expect(JSON.stringify(bar) === '["app"]', `the run bar names the root ${JSON.stringify(bar)}`);
    for (const first of firsts) expect(first === "Run 'app'", `the Run menu's first entry reads ${first}`);
  });

  check('small screens: the file tree’s filter field shows only the kit’s clear button', async () => {
    await selectRoleThread();
    await waitFor('the filter field', () => exists('.file-search input'), 10000);
    await driver.type('.file-search input', 'READ');
    await waitFor('the kit’s clear button', () => exists('.file-search .mq-search-clear'), 5000);
    await inBothThemes(async (theme) => {
      // The pointer over the field, where the native button would show.
      const field = await driver.find('.file-search input');
      await driver.request('POST', driver.s('/actions'), {
        actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
          actions: [{ type: 'pointerMove', origin: { 'element-6066-11e4-a52e-4f735466cecf': field }, x: 0, y: 0 }] }],
      });
      await driver.request('DELETE', driver.s('/actions'));
      await shot(`small-file-filter-${theme}`);
    });
    // The rule that hides the native button reached the page's stylesheet.
    const hidden = await driver.execute(
      `for (const sheet of document.styleSheets) {
         for (const rule of sheet.cssRules) {
           if (rule.selectorText?.includes('::-webkit-search-cancel-button')) return rule.style.display;
         }
       }
       return null;`);
    await driver.press('.file-search .mq-search-clear');
    expect(hidden === 'none', `the native clear button's rule: ${hidden}`);
  });

  check('small screens: the shared development goes again', async () => {
    expect(launched, 'the shared development was never made');
    const { root } = launched;
    launched = null;
    const listed = await invoke('projects_list');
    const development = listed.value?.find((candidate) => candidate.id === 'e2e-sigma')?.developments?.find((candidate) => candidate.name === 'Sigma');
    expect(development, `Sigma is not among the developments of its project: ${JSON.stringify(listed.value)}`);
    await retireShared();
    const worktree = path.join(root, '.worktrees', 'app', 'feat-sigma');
    await waitFor('the development\'s worktree to go', () => !existsSync(worktree), 10000);
    await waitFor('the project to leave the tree', async () => !(await exists(projectRow('e2e-sigma'))), 10000);
  });
}
