// End-to-end checks that what opens is whole and in sight, at the window's default size and in
// both themes: the Add task dialog opened from the pending tasks window, whose scrolling body must
// not hold it, the output of a build started beside a specification and the rows of the git status
// dialog. They share one project: a governance repository holding the engine stand-in's model and a
// specification, a code repository, each with a bare origin, and a development launched over both
// whose architect writes governance. Each check waits for states, never for time, and puts back
// what it changed.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { bodyThenCleanUp } from './webdriver.mjs';
import { changesInEveryState, measureChangesRows } from './changesRows.mjs';
import { writeDuoLaunchPlan } from './launchPlan.mjs';
import { gitEnv, makeRepositoryWithFiles, pageHelpers, prepareProject, windowResizer } from './projectScreens.mjs';

const THREAD = 'Architect Ledger';
const SPEC = 'specs/ledger/post-an-entry.md';
const BUILT = 'panels-in-view-build';
// The project's folder and id are this group's alone: a retry finds the repositories it made
// and keeps them, so a project of another group by the same name would be taken for its own.
const PROJECT = { folder: 'iota', id: 'e2e-iota', name: 'Iota' };

export function panelsInViewChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home, scenario }) {
  const { exists, pressText, chooseBottomTab } = pageHelpers(driver);
  const resizeTo = windowResizer({ driver, waitFor });
  const env = gitEnv(home);
  const git = (cwd, ...args) => execFileSync('git', ['-C', cwd, ...args], { encoding: 'utf8', env }).trim();
  const plan = path.join(scenario, 'launch-plan.json');
  let fixture = null;

  // Within this group's project: another project may hold a thread of the same name.
  const threadRow = (name) => driver.execute(
    `const label = [...document.querySelectorAll('.project-tree .tree-group[data-drop-project="${PROJECT.id}"] [data-thread-id] .mq-tree-label')].find((e) => e.textContent === arguments[0]);
     return label ? label.closest('[data-thread-id]').getAttribute('data-thread-id') : null;`, [name]);
  const windowSize = () => driver.execute('return [window.innerWidth, window.innerHeight];');
  // Two frames: what the page changed is painted before the screenshot is taken.
  const painted = () => driver.executeAsync('requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)));');
  const theme = () => driver.execute("return document.documentElement.getAttribute('data-theme') === 'dark' ? 'dark' : 'light';");
  // The view settings' theme buttons, as a user picks them: the first light, the second dark.
  const chooseTheme = async (dark) => {
    await driver.press('#menu-trigger-View');
    await pressText('[role=menuitem]', 'View settings…', { within: 10000 });
    await waitFor('the view settings', () => exists('[role=dialog][aria-label="View settings"]'), 10000, 100);
    await driver.press(`.view-theme .mq-btn:nth-child(${dark ? 2 : 1})`);
    await driver.press('[role=dialog][aria-label="View settings"] .close');
    await waitFor('the view settings to close', async () => !(await exists('[role=dialog][aria-label="View settings"]')), 10000, 100);
    await waitFor(`the ${dark ? 'dark' : 'light'} theme`, async () => (await theme()) === (dark ? 'dark' : 'light'), 10000, 100);
  };
  const openThreadMenu = async (name, entry) => {
    const id = await threadRow(name);
    expect(id, `no row for ${name}`);
    await driver.pressInRow(`.project-tree [data-thread-id="${id}"]`, `.project-tree [aria-label="Actions of ${name}"]`);
    await pressText('[role=menuitem]', entry, { within: 10000 });
  };
  const selectThread = async (name) => {
    const id = await threadRow(name);
    expect(id, `no row for ${name}`);
    await driver.press(`.project-tree [data-thread-id="${id}"] .mq-tree-label`);
  };
  const closePendingTasks = async () => {
    const window = `.floating-window[aria-label="Pending tasks of ${THREAD}"]`;
    await driver.press(`${window} button.close[aria-label="close"]`, { ifShown: true });
    await waitFor('the pending tasks window to close', async () => !(await exists(window)), 10000, 100);
  };
  const closeGitStatus = async (title) => {
    const dialog = `[role=dialog][aria-label="${title}"]`;
    await driver.press(`${dialog} button.close`, { ifShown: true });
    await waitFor('the git status dialog to close', async () => !(await exists(dialog)), 10000, 100);
  };
  const folded = () => driver.execute("return document.querySelector('.output-divider')?.getAttribute('aria-expanded') === 'false';");
  const fold = async (wanted) => {
    if ((await folded()) !== wanted) await driver.press('.output-divider button.collapse');
    await waitFor(wanted ? 'the bottom panel folded' : 'the bottom panel open', async () => (await folded()) === wanted, 10000, 100);
  };

  // The project, made on first use; a second call after a failure finds it made.
  const project = async () => {
    if (fixture) return fixture;
    const root = prepareProject(home, PROJECT.folder, { id: PROJECT.id, name: PROJECT.name, description: '', externals: [{ path: 'gov' }] });
    const gov = path.join(root, 'gov');
    const app = path.join(root, 'app');
    const repository = (id, roleName, folder) => ({
      id, name: id, role: roleName, localPath: '', path: folder, exists: true, isGit: true,
      domains: [], ownerAgents: [], defaultBranch: 'main', remote: '',
    });
    // Repositories found made must be the ones a failed try of this group made, with its model.
    const made = existsSync(path.join(gov, '.git'));
    expect(!made || existsSync(path.join(gov, SPEC)), `${gov} was made by another group: it holds no ${SPEC}`);
    if (!existsSync(path.join(app, '.git'))) makeRepositoryWithFiles(git, app, { 'README.md': 'app\n' });
    if (!made) {
      makeRepositoryWithFiles(git, gov, {
        [SPEC]: '# Post an entry\n\nA ledger entry is posted once, with its amount and its account.\n',
        'model/state.json': JSON.stringify({
          project: { name: PROJECT.folder, title: PROJECT.name, version: '0.1.0', status: 'draft', language: 'en', owner: '' },
          repositories: [repository('gov', 'governance', gov), repository('app', 'governed', app)],
          features: [{
            id: 'F-LED', title: 'Ledger', status: 'open',
            tasks: [
              { id: 'T-LED-1', kind: 'development', status: 'pending', repository: 'app', branch: 'feat/ledger', summary: 'Post an entry', spec: SPEC },
              // Two skips that cross over a full middle column: T-LED-1 → T-LED-6 and T-LED-2 → T-LED-5.
              { id: 'T-LED-2', kind: 'development', status: 'pending', repository: 'app', summary: 'Open an account' },
              { id: 'T-LED-3', kind: 'development', status: 'pending', repository: 'app', summary: 'Reverse an entry', dependsOn: ['T-LED-1'] },
              { id: 'T-LED-4', kind: 'development', status: 'pending', repository: 'app', summary: 'Close an account', dependsOn: ['T-LED-2'] },
              { id: 'T-LED-5', kind: 'development', status: 'pending', repository: 'app', summary: 'Report balances', dependsOn: ['T-LED-4', 'T-LED-2'] },
              { id: 'T-LED-6', kind: 'development', status: 'pending', repository: 'app', summary: 'Audit reversals', dependsOn: ['T-LED-3', 'T-LED-1'] },
            ],
          }],
        }, null, 2),
      });
    }
    // The engine stand-in's launch plan: its role sets, the same as the other roads' project has,
    // answer every later launch offer too, so it stays; its roots serve this launch.
    writeDuoLaunchPlan(plan, { gov, app, govBranch: 'gov/ledger', appBranch: 'feat/ledger' });
    const opened = await invoke('project_open', { root });
    expect(opened.ok, `project_open: ${JSON.stringify(opened.value)}`);
    const profiles = await invoke('profiles_list');
    expect(profiles.ok && profiles.value.length > 0, `profiles_list: ${JSON.stringify(profiles.value)}`);
    // The architect of a development of this project, not a thread of that name elsewhere.
    const architectOf = async () => {
      const projects = await invoke('projects_list');
      const ids = (projects.value?.find((entry) => entry.id === PROJECT.id)?.developments ?? []).map((entry) => entry.id);
      const listed = await invoke('threads_list');
      return (listed.value ?? []).find((thread) => thread.name === THREAD && ids.includes(thread.developmentId));
    };
    if (!(await architectOf())) {
      const created = await invoke('development_create', { projectId: PROJECT.id, name: 'Ledger', description: '', artifact: 'F-LED' });
      expect(created.ok, `development_create: ${JSON.stringify(created.value)}`);
      const launched = await invoke('development_launch', {
        projectId: PROJECT.id, developmentId: created.value.id, governanceRoot: gov, roleSetId: 'duo',
        requirement: 'Keep a ledger.', roles: [['architect', profiles.value[0].id], ['dev', profiles.value[0].id]],
        branches: [{ repository: 'app', branch: 'feat/ledger' }], reviewRounds: 0,
      });
      expect(launched.ok, `development_launch: ${JSON.stringify(launched.value)}`);
    }
    // Made outside the page, which reads the project again when it is opened anew and the
    // threads when the window gets the focus.
    expect((await invoke('project_close', { id: PROJECT.id, confirmLive: false })).ok, 'project_close');
    expect((await invoke('project_open', { root })).ok, 'project_open again');
    await driver.execute("window.dispatchEvent(new Event('focus'));");
    const group = `.project-tree .tree-group[data-drop-project="${PROJECT.id}"] > .tree-node`;
    await waitFor(`${PROJECT.name} in the tree`, () => exists(group), 15000, 100);
    // Focusing the project asks for its launch offer, whose role sets say who writes governance.
    await driver.press(group);
    await waitFor(`${THREAD} in the tree`, async () => (await threadRow(THREAD)) !== null, 20000, 100);
    const architect = await architectOf();
    expect(architect, `${THREAD} of ${PROJECT.name} is not listed: ${JSON.stringify((await invoke('threads_list')).value)}`);
    fixture = { root, gov, app, thread: architect, governanceWorktree: path.join(root, '.worktrees', 'gov', 'gov-ledger') };
    return fixture;
  };

  // Where the title field of the Add task dialog is, and what the page finds at its centre.
  const MEASURE_TITLE_FIELD = `
    const dialog = [...document.querySelectorAll('[role=dialog]')].find((e) => e.getAttribute('aria-label') === 'Add task');
    const field = dialog?.querySelector('#task-title');
    if (!field) return null;
    const box = field.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    const heading = dialog.querySelector('header h2').getBoundingClientRect();
    const headingHit = document.elementFromPoint(heading.left + 4, heading.top + heading.height / 2);
    return {
      found: hit === field, hit: hit ? String(hit.id || hit.className || hit.tagName) : null,
      heading: Boolean(headingHit && dialog.querySelector('header').contains(headingHit)),
      inWindow: box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth,
      insideFloating: Boolean(dialog.closest('.floating-window')),
      value: field.value,
    };`;

  check('panels in view: the Add task dialog from the pending tasks window is drawn whole above the page, its title field found at its centre, in both themes', async () => {
    await project();
    const [width, height] = await windowSize();
    expect(width === 1100 && height === 720, `the window is ${width}×${height}, not its default size`);
    const seen = [];
    await bodyThenCleanUp(async () => {
      await openThreadMenu(THREAD, 'pending tasks');
      await driver.press({
        script: "return [...document.querySelectorAll('.floating-window .pending-development [role=option]')].find((e) => e.querySelector('.mq-mono')?.textContent === 'T-LED-1');",
      }, { what: 'T-LED-1 in the pending tasks window', within: 20000 });
      await pressText('.floating-window .pending-development button', 'Create origin task…', { within: 10000 });
      await waitFor('the Add task dialog', () => driver.execute(MEASURE_TITLE_FIELD), 10000, 100);
      for (const dark of [false, true]) {
        // Over a dialog the menus are out of reach: the page gets the attribute the view settings set.
        if (dark) await driver.execute("document.documentElement.setAttribute('data-theme', 'dark'); return true;");
        await painted();
        const measured = await waitFor('the dialog settled', () => driver.execute(MEASURE_TITLE_FIELD).then((m) => m && m.found && m), 5000, 100)
          .catch(() => driver.execute(MEASURE_TITLE_FIELD));
        const name = `panels-origin-task-dialog-${dark ? 'dark' : 'light'}`;
        await saveScreenshot(name);
        seen.push({ theme: dark ? 'dark' : 'light', ...measured });
      }
    }, async () => {
      await driver.execute("document.documentElement.removeAttribute('data-theme'); return true;");
      await pressText('[role=dialog][aria-label="Add task"] button', 'cancel', { ifShown: true });
      await waitFor('the Add task dialog to close', async () => !(await exists('[role=dialog][aria-label="Add task"]')), 10000, 100);
      await closePendingTasks();
    });
    console.log(`  ${JSON.stringify(seen)}`);
    for (const look of seen) {
      expect(look.found, `${look.theme}: the page finds ${look.hit} at the centre of the title field`);
      expect(look.heading, `${look.theme}: the dialog's title is covered`);
      expect(look.inWindow && !look.insideFloating, `${look.theme}: the dialog is not drawn above the page: ${JSON.stringify(look)}`);
      expect(look.value === 'Ledger', `${look.theme}: the title field holds ${JSON.stringify(look.value)}, not the development's name`);
    }
  });

  // The output tab against the bottom strip, and the build's text against the window.
  const MEASURE_OUTPUT = `
    const tab = document.getElementById('bottom-tab-output');
    const strip = tab?.closest('[role=tablist]');
    if (!tab || !strip) return null;
    const inside = strip.getBoundingClientRect();
    const box = tab.getBoundingClientRect();
    const rows = [...document.querySelectorAll('#bottom-panel-output .run-output .xterm-rows')].find((e) => e.textContent.includes(arguments[0]));
    const text = rows && [...rows.children].find((row) => row.textContent.includes(arguments[0]));
    const line = text ? text.getBoundingClientRect() : null;
    return {
      selected: tab.getAttribute('aria-selected') === 'true',
      tabInStrip: box.width > 0 && box.left >= inside.left - 0.5 && box.right <= inside.right + 0.5,
      stage: Math.round(document.querySelector('main.stage').getBoundingClientRect().width),
      outputShown: Boolean(line) && line.height > 0 && line.top >= 0 && line.bottom <= innerHeight && line.right > line.left,
      collapsed: document.querySelector('.output-divider')?.getAttribute('aria-expanded') === 'false',
    };`;

  check('panels in view: a build started beside a specification shows its output, the output tab chosen and in sight, in both themes', async () => {
    const { gov } = await project();
    const [width, height] = await windowSize();
    expect(width === 1100 && height === 720, `the window is ${width}×${height}, not its default size`);
    const saved = await invoke('commands_save', { entry: { repo: gov, build: { command: 'sh', args: ['-c', `printf '${BUILT}\\n'`] } } });
    expect(saved.ok, `commands_save: ${JSON.stringify(saved.value)}`);
    await selectThread(THREAD);
    await waitFor('the specification in the artifact region', () => driver.execute(
      'return document.querySelector(".artifact-region:not([data-collapsed]) .artifact-panel")?.textContent.includes(arguments[0]) ?? false;', [SPEC]), 20000, 100);
    const wasFolded = await folded();
    const seen = [];
    await bodyThenCleanUp(async () => {
      for (const dark of [false, true]) {
        await chooseTheme(dark);
        // Another tab chosen and the strip scrolled past the output tab; in the dark road the
        // bottom panel is folded too, and the build comes from the Build menu.
        await fold(false);
        await chooseBottomTab('log');
        await driver.execute("const strip = document.getElementById('bottom-tab-output').closest('[role=tablist]'); strip.scrollLeft = strip.scrollWidth; return true;");
        // The build of the road before has ended: its button reads "build" again.
        await waitFor('the build button', () => driver.execute(
          "return [...document.querySelectorAll('.output-bar .run-action button')].some((b) => b.textContent.trim() === 'build');"), 20000, 100);
        if (dark) {
          await fold(true);
          await driver.press('#menu-trigger-Build');
          // The menu's first entry names the root it builds in.
          await driver.press({
            script: "return [...document.querySelectorAll('[role=menuitem]')].find((e) => e.textContent.trim().startsWith('Build') && e.textContent.trim() !== 'Build in…');",
          }, { what: 'the build entry of the Build menu' });
        } else {
          await pressText('.output-bar .run-action button', 'build', { within: 10000 });
          // The thread has two roots: the first build asks which, and the next one remembers it.
          await pressText('.output-bar .root-chooser button', 'gov', { within: 10000 });
        }
        const shown = await waitFor('the build output in sight', () => driver.execute(MEASURE_OUTPUT, [BUILT])
          .then((m) => m && m.selected && m.tabInStrip && m.outputShown && !m.collapsed && m), 20000, 100)
          .catch(async () => ({ failed: true, ...(await driver.execute(MEASURE_OUTPUT, [BUILT])) }));
        await painted();
        await saveScreenshot(`panels-build-output-${dark ? 'dark' : 'light'}`);
        seen.push({ theme: dark ? 'dark' : 'light', ...shown });
      }
    }, async () => {
      await chooseTheme(false);
      await driver.press('#bottom-tab-output', { ifShown: true });
      await fold(wasFolded);
    });
    console.log(`  ${JSON.stringify(seen)}`);
    for (const look of seen) {
      expect(look.stage <= 400, `${look.theme}: the stage is ${look.stage} px wide, not beside the specification`);
      expect(!look.failed, `${look.theme}: the build's output is out of sight: ${JSON.stringify(look)}`);
    }
  });

  check('panels in view: the pending tasks graph draws two skips that cross over a full column on lines of their own, in both themes', async () => {
    await project();
    const seen = [];
    await bodyThenCleanUp(async () => {
      await openThreadMenu(THREAD, 'pending tasks');
      await waitFor('the graph with its six tasks', () => driver.execute(
        "return document.querySelectorAll('.floating-window .task-graph g.task-node').length === 6 && document.querySelectorAll('.floating-window .task-graph .task-edge').length === 6;"), 20000, 100);
      for (const dark of [false, true]) {
        if (dark) await driver.execute("document.documentElement.setAttribute('data-theme', 'dark'); return true;");
        await painted();
        await saveScreenshot(`panels-task-graph-${dark ? 'dark' : 'light'}`);
      }
      // The straight stretches of every arrow, as the path data draws them between its corners.
      seen.push(...await driver.execute(`
        return [...document.querySelectorAll('.floating-window .task-graph .task-edge')].map((path) => path.getAttribute('d'));`));
    }, async () => {
      await driver.execute("document.documentElement.removeAttribute('data-theme'); return true;");
      await closePendingTasks();
    });
    // A curve between neighbouring columns has no straight stretch; its control points are no line.
    const stretches = seen.map((d) => {
      if (d.includes('C')) return [];
      const numbers = (d.match(/-?[0-9.]+/g) ?? []).map(Number);
      const points = [];
      for (let i = 0; i + 1 < numbers.length; i += 2) points.push([numbers[i], numbers[i + 1]]);
      return points.slice(1).map((p, i) => [points[i], p]).filter(([a, b]) => (a[0] === b[0]) !== (a[1] === b[1]));
    });
    const shared = [];
    stretches.forEach((one, a) => stretches.forEach((other, b) => {
      if (b <= a) return;
      for (const [p, q] of one) for (const [r, t] of other) {
        const horizontal = p[1] === q[1] && r[1] === t[1] && p[1] === r[1];
        const vertical = p[0] === q[0] && r[0] === t[0] && p[0] === r[0];
        const [lo1, hi1] = horizontal ? [Math.min(p[0], q[0]), Math.max(p[0], q[0])] : [Math.min(p[1], q[1]), Math.max(p[1], q[1])];
        const [lo2, hi2] = horizontal ? [Math.min(r[0], t[0]), Math.max(r[0], t[0])] : [Math.min(r[1], t[1]), Math.max(r[1], t[1])];
        if ((horizontal || vertical) && Math.min(hi1, hi2) - Math.max(lo1, lo2) > 1) shared.push([seen[a], seen[b]]);
      }
    }));
    expect(new Set(seen).size === seen.length && shared.length === 0, `arrows drawn on one line: ${JSON.stringify(shared.slice(0, 2))}`);
  });

  check('panels in view: the git status dialog keeps each row\'s state, place and buttons apart, at the default size and at 900×600, in both themes', async () => {
    const { governanceWorktree } = await project();
    const title = `Git status — ${THREAD}`;
    const putBack = changesInEveryState(git, governanceWorktree);
    const problems = [];
    await bodyThenCleanUp(async () => {
      await openThreadMenu(THREAD, 'Git status…');
      await waitFor('the five changed files in the dialog', () => driver.execute(
        `const dialog = [...document.querySelectorAll('[role=dialog]')].find((e) => e.getAttribute('aria-label') === arguments[0]);
         return Boolean(dialog) && dialog.querySelectorAll('.changes-panel li').length >= 5;`, [title]), 20000, 100);
      problems.push(...await measureChangesRows({ driver, saveScreenshot, title, tag: 'default' }));
      await resizeTo(900, 600);
      problems.push(...await measureChangesRows({ driver, saveScreenshot, title, tag: '900x600' }));
    }, async () => {
      putBack();
      await resizeTo(1100, 720);
      await closeGitStatus(title);
    });
    expect(problems.length === 0, problems.join('; '));
  });

  // Last: it changes the engine's record in the governance worktree, and puts it back. The git
  // status dialog holds the repository watch that hears the worktree's files change. It closes
  // the group's project.
  check('panels in view: the artifact region reads its task again when the governance worktree changes', async () => {
    const { governanceWorktree } = await project();
    const file = path.join(governanceWorktree, 'model', 'state.json');
    const before = readFileSync(file, 'utf8');
    const title = `Git status — ${THREAD}`;
    const header = () => driver.execute(
      "return document.querySelector('.artifact-region:not([data-collapsed]) .artifact-panel')?.textContent ?? '';");
    await selectThread(THREAD);
    await waitFor('the task pending in the artifact region', async () => (await header()).includes('T-LED-1 · F-LED · pending'), 20000, 100);
    await bodyThenCleanUp(async () => {
      await openThreadMenu(THREAD, 'Git status…');
      await waitFor('the git status dialog', () => exists(`[role=dialog][aria-label="${title}"]`), 10000, 100);
      const state = JSON.parse(before);
      state.features[0].tasks.find((task) => task.id === 'T-LED-1').status = 'done';
      writeFileSync(file, JSON.stringify(state, null, 2));
      await waitFor('the task done in the artifact region', async () => (await header()).includes('T-LED-1 · F-LED · done'), 20000, 100);
      await painted();
      await saveScreenshot('panels-artifact-reread-light');
    }, async () => {
      writeFileSync(file, before);
      await waitFor('the task pending again', async () => (await header()).includes('T-LED-1 · F-LED · pending'), 20000, 100);
      await closeGitStatus(title);
    });
    // The project came with the group's first check and goes with its last, ending what its
    // threads ran (a thread that ran a build counts as live work until its project is closed).
    const closed = await invoke('project_close', { id: PROJECT.id, confirmLive: true });
    expect(closed.ok, `project_close: ${JSON.stringify(closed.value)}`);
    fixture = null;
    await waitFor(`${PROJECT.name} gone from the tree`, async () => !(await exists(`.project-tree .tree-group[data-drop-project="${PROJECT.id}"]`)), 15000, 100);
  });
}
