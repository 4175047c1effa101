// End-to-end checks of the roads between screens that only the fake bridge covered before: the
// pending panels of a thread whose role writes governance, the governance refresh dialog, the
// proposal of a launched development and the create-thread dialog with a governed repository.
// They share one project: a governance repository holding the engine stand-in's model and a code
// repository, each with a bare origin, and a development launched over both with a role set whose
// architect writes governance.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { writeDuoLaunchPlan } from './launchPlan.mjs';
import { focusProject, gitEnv, makeRepositoryWithFiles, pageHelpers, prepareProject, threadLabel } from './projectScreens.mjs';
import { contrast } from './readability.mjs';
import { bodyThenCleanUp } from './webdriver.mjs';

export function windowRoadChecks({ check, driver, invoke, collect, events, waitFor, sleep, expect, saveScreenshot, home, scenario, ghLog }) {
  const { exists, pressText, choose, openInTree } = pageHelpers(driver);
  const env = gitEnv(home);
  const git = (cwd, ...args) => execFileSync('git', ['-C', cwd, ...args], { encoding: 'utf8', env }).trim();
  const plan = path.join(scenario, 'launch-plan.json');
  let fixture = null;

  const makeRepository = (repo, files) => makeRepositoryWithFiles(git, repo, files);

  const threadRow = (name) =>
    driver.execute(
      `const label = [...document.querySelectorAll('.project-tree [data-thread-id] .mq-tree-label')].find((e) => e.textContent === arguments[0]);
       return label ? label.closest('[data-thread-id]').getAttribute('data-thread-id') : null;`,
      [name],
    );
  const dialogTitles = () =>
    driver.execute("return [...document.querySelectorAll('[role=dialog]')].map((e) => e.getAttribute('aria-label') || '');");
  const pressActions = async (name) => {
    const id = await threadRow(name);
    expect(id, `no row for ${name}`);
    await driver.pressInRow(`.project-tree [data-thread-id="${id}"]`, `.project-tree [aria-label="Actions of ${name}"]`);
  };
  const openThreadMenu = async (name, entry) => {
    await pressActions(name);
    await pressText('[role=menuitem]', entry, { within: 10000 });
  };
  // The view settings' theme buttons: the first light, the second dark.
  const chooseTheme = async (nth) => {
    await driver.press('#menu-trigger-View');
    await pressText('[role=menuitem]', 'View settings…', { within: 5000 });
    await waitFor('the view settings', () => exists('[role=dialog][aria-label="View settings"]'), 5000);
    await driver.press(`.view-theme .mq-btn:nth-child(${nth})`);
    await driver.press('[role=dialog][aria-label="View settings"] .close');
    await waitFor('the view settings to close', async () => !(await exists('[role=dialog][aria-label="View settings"]')), 5000);
  };
  // The same screen in both themes. With no dialog open the dark theme is chosen in the view
  // settings as a user would; over an open dialog, whose backdrop holds the menus, the page gets
  // the attribute those settings set (a terminal behind it keeps its light colours then).
  const screenshotBothThemes = async (name) => {
    // Dialogs fade in.
    await sleep(500);
    await saveScreenshot(`${name}-light`);
    const overDialog = await exists('[role=dialog]');
    if (overDialog) await driver.execute("document.documentElement.setAttribute('data-theme', 'dark');");
    else await chooseTheme(2);
    await sleep(300);
    await saveScreenshot(`${name}-dark`);
    if (overDialog) await driver.execute("document.documentElement.removeAttribute('data-theme');");
    else await chooseTheme(1);
  };
  // Closes a dialog or floating window by its close button (a floating window's first header
  // button collapses it) and waits until it is gone, so the checks after it find the window free.
  const closeDialog = async (title) => {
    await driver.press({
      script: `const dialog = [...document.querySelectorAll('[aria-label]')].find((e) => e.getAttribute('aria-label') === args[0]);
               return dialog?.querySelector('button.close[aria-label="close"]');`,
      args: [title],
    }, { what: `the close button of "${title}"`, ifShown: true });
    await waitFor(`"${title}" to close`, () =>
      driver.execute("return ![...document.querySelectorAll('[aria-label]')].some((e) => e.getAttribute('aria-label') === arguments[0]);", [title]), 5000);
  };

  // One project for all the checks below, made on first use. A making that fails takes back what
  // it made (its development with the role threads, the project, its folder), so that the next
  // check makes it anew instead of failing on the remains.
  const project = async () => {
    if (fixture) return fixture;
    try {
      fixture = await makeProject();
      return fixture;
    } catch (error) {
      const listed = await invoke('projects_list');
      const development = listed.value?.find((entry) => entry.id === 'e2e-eta')?.developments?.find((entry) => entry.name === 'Payments');
      if (development) await invoke('development_delete', { projectId: 'e2e-eta', developmentId: development.id, confirmDirty: true, confirmUnmerged: true });
      await invoke('project_close', { id: 'e2e-eta', confirmLive: false });
      rmSync(path.join(realpathSync(home), 'projects', 'eta'), { recursive: true, force: true });
      throw error;
    }
  };
  const makeProject = async () => {
    const root = prepareProject(home, 'eta', { id: 'e2e-eta', name: 'Eta', description: '', externals: [{ path: 'gov' }] });
    const gov = path.join(root, 'gov');
    const app = path.join(root, 'app');
    const repository = (id, roleName, folder) => ({
      id, name: id, role: roleName, localPath: '', path: folder, exists: true, isGit: true,
      domains: [], ownerAgents: [], defaultBranch: 'main', remote: '',
    });
    makeRepository(app, { 'README.md': 'app\n' });
    makeRepository(gov, {
      'model/state.json': JSON.stringify({
        project: { name: 'eta', title: 'Eta', version: '0.1.0', status: 'draft', language: 'en', owner: '' },
        repositories: [repository('gov', 'governance', gov), repository('app', 'governed', app)],
        features: [{
          id: 'F-PAY', title: 'Payments', status: 'open',
          tasks: [
            { id: 'T-DEV-1', kind: 'development', status: 'pending', repository: 'app', branch: 'feat/pay', summary: 'Charge the card', spec: 'specs/payments/charge-the-card-at-checkout.md' },
            { id: 'T-GOV-1', kind: 'governance', status: 'pending', repository: 'gov', summary: 'Record the payments decision' },
            { id: 'T-DEV-2', kind: 'development', status: 'pending', repository: 'app', summary: 'Refund a charge', dependsOn: ['T-DEV-1'] },
            { id: 'T-DEV-3', kind: 'development', status: 'pending', repository: 'app', summary: 'Report refunds', dependsOn: ['T-DEV-1', 'T-DEV-2'] },
          ],
        }],
      }, null, 2),
    });
    writeDuoLaunchPlan(plan, { gov, app, govBranch: 'gov/pay', appBranch: 'feat/pay' });
    const opened = await invoke('project_open', { root });
    expect(opened.ok, `project_open: ${JSON.stringify(opened.value)}`);
    const profiles = await invoke('profiles_list');
    expect(profiles.ok && profiles.value.length > 0, `profiles_list: ${JSON.stringify(profiles.value)}`);
    const profile = profiles.value[0].id;
    const created = await invoke('development_create', { projectId: 'e2e-eta', name: 'Payments', description: '', artifact: 'F-PAY' });
    expect(created.ok, `development_create: ${JSON.stringify(created.value)}`);
    const launched = await invoke('development_launch', {
      projectId: 'e2e-eta', developmentId: created.value.id, governanceRoot: gov, roleSetId: 'duo',
      requirement: 'Take payments.', roles: [['architect', profile], ['dev', profile]],
      branches: [{ repository: 'app', branch: 'feat/pay' }], reviewRounds: 0,
    });
    expect(launched.ok, `development_launch: ${JSON.stringify(launched.value)}`);
    // Made outside the page, which reads the project again when it is opened anew and the threads
    // when the window gets the focus.
    expect((await invoke('project_close', { id: 'e2e-eta', confirmLive: false })).ok, 'project_close');
    expect((await invoke('project_open', { root })).ok, 'project_open again');
    await driver.execute("window.dispatchEvent(new Event('focus'));");
    // Focusing the project asks for its launch offer, whose role sets say who writes governance.
    await focusProject(driver, waitFor, 'e2e-eta', 'Eta');
    await waitFor('the role threads in the tree', async () => (await threadRow('Architect Payments')) !== null, 15000);
    return { root, gov, app, profile, developmentId: created.value.id, governanceWorktree: path.join(root, '.worktrees', 'gov', 'gov-pay') };
  };

  check('a thread whose role writes governance opens its pending development panel, then the governance one', async () => {
    await project();
    // Each panel is a modal dialog whose backdrop lies over the rail: a user closes the first
    // before opening the second. The checks after this one need the window without either.
    const closeBoth = async () => {
      await closeDialog('Pending governance of Architect Payments');
      await closeDialog('Pending development of Architect Payments');
    };
    await bodyThenCleanUp(async () => {
      await pendingPanel('pending development', 'Pending development of Architect Payments', 'T-DEV-1', 'pending-development-panel');
      await pendingPanel('pending governance', 'Pending governance of Architect Payments', 'T-GOV-1', 'pending-governance-panel');
    }, closeBoth);
    // The developer's role writes only governed repositories: no pending entries for it.
    await pressActions('Developer Payments');
    await waitFor('the developer\'s menu', () => exists('[role=menuitem]'), 5000);
    const developerEntries = await driver.execute("return [...document.querySelectorAll('[role=menuitem]')].map((e) => e.textContent.trim());");
    await driver.execute("document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));");
    expect(!developerEntries.includes('pending development'), `the developer's menu: ${JSON.stringify(developerEntries)}`);
  });

  // Opens one pending panel from the architect's menu (the entry shows once the project's launch
  // offer, whose role sets say who writes governance, is in), reads its task, and closes it.
  async function pendingPanel(entry, title, task, screenshot) {
    await openThreadMenu('Architect Payments', entry);
    await waitFor(`"${title}" open`, async () => (await dialogTitles()).includes(title), 10000);
    await waitFor(`${task} listed`, () => driver.execute(
      "return [...document.querySelectorAll('[role=dialog] .pending-development [role=option] .mq-mono')].some((e) => e.textContent === arguments[0]);", [task]), 15000);
    await screenshotBothThemes(screenshot);
    await closeDialog(title);
  }

  check('the pending tasks panel draws the task graph of the piece', async () => {
    await project();
    await openThreadMenu('Architect Payments', 'pending tasks');
    await waitFor('the graph with the four tasks and their three edges', () =>
      driver.execute(
        `const ids = [...document.querySelectorAll('.task-graph .task-node-id')].map((e) => e.textContent.trim()).sort();
         return ids.join() === 'T-DEV-1,T-DEV-2,T-DEV-3,T-GOV-1' && document.querySelectorAll('.task-graph .task-edge').length === 3;`,
      ), 15000);
    await screenshotBothThemes('pending-task-graph');
    // T-DEV-3 depends on T-DEV-1 directly, two columns on: its arrow goes round T-DEV-2's box, so
    // it cannot be read as a chain through T-DEV-2.
    const skip = await driver.execute(`
      const nodes = Object.fromEntries([...document.querySelectorAll('.task-graph g.task-node')].map((g) => {
        const [x, y] = g.getAttribute('transform').match(/-?[0-9.]+/g).map(Number);
        const box = g.querySelector('.task-node-box');
        return [g.querySelector('.task-node-id').textContent.trim(), { x, y, w: Number(box.getAttribute('width')), h: Number(box.getAttribute('height')) }];
      }));
      const [from, over, to] = [nodes['T-DEV-1'], nodes['T-DEV-2'], nodes['T-DEV-3']];
      const near = (p, x, y) => Math.abs(p.x - x) < 1 && Math.abs(p.y - y) < 1;
      const edge = [...document.querySelectorAll('.task-graph .task-edge')].find((path) =>
        near(path.getPointAtLength(0), from.x + from.w, from.y + from.h / 2) &&
        near(path.getPointAtLength(path.getTotalLength()), to.x, to.y + to.h / 2));
      if (!edge) return { found: false };
      const total = edge.getTotalLength();
      const through = [];
      for (let step = 0; step <= 200; step += 1) {
        const p = edge.getPointAtLength((total * step) / 200);
        if (p.x > over.x && p.x < over.x + over.w && p.y > over.y && p.y < over.y + over.h) through.push([Math.round(p.x), Math.round(p.y)]);
      }
      return { found: true, through, d: edge.getAttribute('d') };`);
    expect(skip.found && skip.through.length === 0, `the arrow T-DEV-1 → T-DEV-3: ${JSON.stringify(skip)}`);
    // Back in the light theme, the development label and the ready dot sit on pale fills.
    const marks = await driver.execute(`
      return [['the development label', '.task-node.is-development .task-node-kind'], ['the ready dot', '.task-node.ready .task-node-dot']]
        .map(([what, selector]) => {
          const mark = document.querySelector(selector);
          return mark && [what, getComputedStyle(mark).fill, getComputedStyle(mark.closest('.task-node').querySelector('.task-node-box')).fill];
        });`);
    for (const mark of marks) {
      expect(mark, `a mark of the task graph is missing: ${JSON.stringify(marks)}`);
      const [what, fill, behind] = mark;
      expect(contrast(fill, behind) >= 3, `the task graph, ${what}: ${fill} on ${behind}, contrast ${contrast(fill, behind).toFixed(2)}`);
    }
    // A chosen task whose run is blocked (no origin task, no chain runner): the specification
    // line and the reason each take a line above the buttons, and the row stays small and inside.
    await driver.press({
      script: "return [...document.querySelectorAll('.floating-window .pending-development [role=option]')].find((e) => e.querySelector('.mq-mono')?.textContent === 'T-DEV-1');",
    }, { what: 'T-DEV-1 in the pending tasks window' });
    await waitFor('the blocked run with its reason', () =>
      driver.execute("return Boolean(document.querySelector('.floating-window .pending-development > .actions > .task-spec')) && [...document.querySelectorAll('.floating-window .actions button')].some((b) => b.textContent.trim() === 'run' && b.disabled);"), 5000);
    await screenshotBothThemes('pending-task-blocked');
    const row = await driver.execute(`
      const body = document.querySelector('.floating-window .floating-window-body').getBoundingClientRect();
      const actions = document.querySelector('.floating-window .pending-development > .actions');
      const box = actions.getBoundingClientRect();
      const spec = actions.querySelector(':scope > .task-spec').getBoundingClientRect();
      const reason = [...actions.querySelectorAll(':scope > p')].find((p) => !p.classList.contains('task-spec'));
      const buttons = [...actions.querySelectorAll('button')].map((b) => {
        const r = b.getBoundingClientRect();
        return { text: b.textContent.trim(), left: r.left, right: r.right, top: r.top, whole: b.scrollWidth <= b.clientWidth + 1 && r.height < 2 * parseFloat(getComputedStyle(b).lineHeight) + 12 };
      });
      const children = [...actions.children].map((e) => e.getBoundingClientRect());
      const firstButton = Math.min(...buttons.filter((b) => !b.text.includes('/')).map((b) => b.top));
      return {
        body: { left: body.left, right: body.right, top: body.top, bottom: body.bottom, height: body.height },
        row: { left: box.left, right: box.right, top: box.top, bottom: box.bottom, height: box.height },
        inside: children.every((r) => r.left >= body.left - 0.5 && r.right <= body.right + 0.5 && r.bottom <= body.bottom + 0.5 && r.top >= body.top - 0.5),
        reason: reason ? { width: reason.getBoundingClientRect().width, bottom: reason.getBoundingClientRect().bottom, text: reason.textContent } : null,
        spec: { width: spec.width, bottom: spec.bottom },
        firstButton,
        buttons,
      };`);
    const problems = [];
    if (!row.inside) problems.push('a part of the action row lies outside the body');
    if (row.row.height > row.body.height / 4 + 0.5) problems.push(`the action row is ${Math.round(row.row.height)} px high in a ${Math.round(row.body.height)} px body`);
    if (!row.reason || row.reason.width <= 200) problems.push(`the reason is ${row.reason ? Math.round(row.reason.width) : 'not'} px wide`);
    if (row.reason && row.reason.bottom > row.firstButton + 0.5) problems.push('the reason is not above the buttons');
    if (row.spec.bottom > row.firstButton + 0.5) problems.push('the specification line is not above the buttons');
    const broken = row.buttons.filter((b) => !b.whole && !b.text.includes('/')).map((b) => b.text);
    if (broken.length > 0) problems.push(`button labels broken: ${broken.join(', ')}`);
    expect(problems.length === 0, `${problems.join('; ')}: ${JSON.stringify(row)}`);
    await closeDialog('Pending tasks of Architect Payments');
  });

  check('a pending governance task marked done from its panel is done in the engine’s record, and the refreshed panel hears governance_changed', async () => {
    const { gov } = await project();
    expect((await collect('governance_changed')) === true, 'listen to governance_changed');
    await openThreadMenu('Architect Payments', 'pending governance');
    await driver.press({
      script: "return [...document.querySelectorAll('[role=dialog] .pending-development [role=option]')].find((e) => e.querySelector('.mq-mono')?.textContent === 'T-GOV-1');",
    }, { what: 'T-GOV-1 in the pending governance window', within: 15000 });
    await pressText('[role=dialog] .actions button', 'mark done', { within: 5000 });
    await waitFor('the confirmation', async () => (await dialogTitles()).includes('Mark a task done'), 5000);
    await driver.press({ script: "return [...document.querySelectorAll('[role=dialog] .mq-confirm-actions button')].at(-1);" },
      { what: 'the confirming button of "Mark a task done"' });
    await waitFor('the proposal line', () =>
      driver.execute("return [...document.querySelectorAll('[role=dialog] p, [role=dialog] [role=status]')].some((e) => e.textContent.startsWith('A proposal was opened for T-GOV-1'));"), 30000);
    const recorded = JSON.parse(git(`${gov}.git`, 'show', 'gov/done-T-GOV-1:model/state.json'));
    const status = recorded.features[0].tasks.find((task) => task.id === 'T-GOV-1').status;
    expect(status === 'done', `T-GOV-1 on gov/done-T-GOV-1 is ${status}`);
    // The window shows it done only once the proposal is merged and the governance worktree is
    // refreshed: the merge as the forge would make it, then the panel's own refresh.
    git(`${gov}.git`, 'update-ref', 'refs/heads/main', 'refs/heads/gov/done-T-GOV-1');
    await pressText('[role=dialog] .actions button', 'git refresh governance');
    await waitFor('governance_changed in the page', async () => (await events('governance_changed')).length > 0, 20000);
    await waitFor('the task gone from the list', () =>
      driver.execute("return [...document.querySelectorAll('[role=dialog] [role=status]')].some((e) => e.textContent.startsWith('F-PAY still has pending tasks, but none of them is governance'));"), 15000);
    await screenshotBothThemes('pending-governance-after-done');
    await closeDialog('Pending governance of Architect Payments');
  });

  check('the governance refresh dialog merges what origin/main gained into the governance worktree', async () => {
    const { gov, governanceWorktree } = await project();
    // Another clone's push, as a colleague's would be: on top of whatever origin/main holds now.
    git(gov, 'fetch', '-q', 'origin');
    git(gov, 'merge', '-q', '--ff-only', 'origin/main');
    writeFileSync(path.join(gov, 'DECISIONS.md'), 'payments go through one provider\n');
    git(gov, 'add', 'DECISIONS.md');
    git(gov, 'commit', '-q', '-m', 'a decision');
    git(gov, 'push', '-q', 'origin', 'main');
    await openThreadMenu('Architect Payments', 'git refresh governance');
    const title = 'git refresh governance — Architect Payments';
    await waitFor('the refresh dialog', async () => (await dialogTitles()).includes(title), 5000);
    await waitFor('the refreshed line in the dialog', () =>
      driver.execute(
        `const dialog = [...document.querySelectorAll('[role=dialog]')].find((e) => e.getAttribute('aria-label') === arguments[0]);
         return Boolean(dialog) && [...dialog.querySelectorAll('[role=status]')].some((e) => e.textContent.startsWith('The governance worktree was refreshed with origin/main'));`,
        [title]), 30000);
    expect(existsSync(path.join(governanceWorktree, 'DECISIONS.md')), `origin/main did not reach ${governanceWorktree}`);
    await closeDialog(title);
  });

  check('Propose pressed in the dialog of a launched development pushes its branch and opens the proposal', async () => {
    const { app, gov } = await project();
    const row = '.project-tree .mq-thread-rail[title="Payments"]';
    // A development shows its buttons once it is selected by a click on its name.
    await driver.press(`${row} .mq-tree-label`);
    await driver.pressInRow(row, `${row} [aria-label="Push and propose Payments"]`);
    await waitFor('the propose dialog', async () => (await dialogTitles()).includes('Propose Payments'), 5000);
    // One governed repository: the dialog chooses it, and asks only for the title.
    await waitFor('the title field', () => exists('[role=dialog] input[aria-label="Title"]'), 5000);
    await driver.type('[role=dialog] input[aria-label="Title"]', 'Take payments');
    await waitFor('the propose button', () =>
      driver.execute("const b = [...document.querySelectorAll('[role=dialog] button')].find((e) => e.textContent.trim() === 'Push and propose'); return Boolean(b && !b.disabled);"), 5000);
    await pressText('[role=dialog] button', 'Push and propose');
    await waitFor('the proposal done', () =>
      driver.execute("return [...document.querySelectorAll('[role=dialog] p')].some((e) => e.textContent.startsWith('Pushed and proposed.'));"), 30000);
    expect(git(`${app}.git`, 'branch', '--list', 'feat/pay') !== '', 'feat/pay did not reach the origin of app');
    expect(git(`${gov}.git`, 'branch', '--list', 'gov/pay') !== '', 'gov/pay did not reach the origin of gov');
    const calls = readFileSync(ghLog, 'utf8').trim().split('\n').map((line) => JSON.parse(line).argv);
    expect(calls.some((argv) => argv[0] === 'pr' && argv[1] === 'create'), `gh calls: ${JSON.stringify(calls)}`);
    await closeDialog('Propose Payments');
  });

  check('the file tree keeps an opened folder across a change of thread', async () => {
    await project();
    const select = async (name) => {
      await driver.press(threadLabel(await threadRow(name)), { what: `the row of ${name}` });
    };
    const fileRow = (label) =>
      driver.execute(
        "return [...document.querySelectorAll('.file-tree [role=treeitem] .mq-tree-label')].some((e) => e.textContent === arguments[0]);",
        [label],
      );
    await select('Architect Payments');
    // Both threads work in the development's roots: gov and app.
    await openInTree('gov');
    await openInTree('model');
    await waitFor('the model file', () => fileRow('state.json'), 10000);
    await select('Developer Payments');
    await waitFor('the developer\'s thread active', () =>
      driver.execute("return document.querySelector('.project-tree [aria-selected=true] .mq-tree-label')?.textContent === 'Developer Payments';"), 5000);
    expect(await fileRow('state.json'), 'the opened folder closed on the change of thread');
    await select('Architect Payments');
    await waitFor('the model file again, without opening anything', () => fileRow('state.json'), 5000);
    await screenshotBothThemes('file-tree-kept');
  });

  check('a role thread shows the task its development works on in the artifact region', async () => {
    await project();
    const id = await threadRow('Architect Payments');
    await driver.press(`.project-tree [data-thread-id="${id}"] .mq-tree-label`);
    const region = '.artifact-region:not([data-collapsed]) .artifact-panel';
    const shown = await waitFor('the role thread\'s task', () =>
      driver.execute('const panel = document.querySelector(arguments[0]); return panel ? panel.textContent : null;', [region]), 15000);
    await screenshotBothThemes('role-thread-artifact');
    // T-DEV-1 names its specification, which the fixture leaves unwritten: the panel found the task.
    expect(shown.includes('specs/payments/charge-the-card-at-checkout.md') && !shown.includes('No task of the governance model'),
      `the artifact region: ${shown}`);
  });

  // Where the pointer finds each root button of the output bar's chooser, the chooser's place
  // against the bar, what holds the focus, and how wide the stage is.
  const MEASURE_CHOOSER = `
    const bar = document.querySelector('.output-bar');
    const chooser = bar?.querySelector('.root-chooser');
    if (!chooser) return null;
    const edge = bar.getBoundingClientRect();
    const buttons = [...chooser.querySelectorAll('button[title^="/"]')].map((button) => {
      const box = button.getBoundingClientRect();
      const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return {
        text: button.textContent, left: Math.round(box.left), right: Math.round(box.right),
        found: Boolean(hit && button.contains(hit)), hit: hit && hit !== button ? String(hit.className || hit.tagName) : null,
      };
    });
    return {
      stage: Math.round(document.querySelector('main.stage').getBoundingClientRect().width),
      bar: [Math.round(edge.left), Math.round(edge.right)], scrolled: Math.round(bar.scrollLeft), buttons,
      focused: document.activeElement === chooser.querySelector('button[title^="/"]'),
    };`;

  check('root chooser: a role thread with its specification shown gets every root of Build › Build in… in sight, focused, in both themes', async () => {
    await project();
    const [width, height] = await driver.execute('return [window.innerWidth, window.innerHeight];');
    expect(width === 1100 && height === 720, `the window is ${width}×${height}, not its default size`);
    const id = await threadRow('Architect Payments');
    await driver.press(`.project-tree [data-thread-id="${id}"] .mq-tree-label`);
    await waitFor('the specification in the artifact region', () => exists('.artifact-region:not([data-collapsed]) .artifact-panel'), 15000);
    await driver.press('button[aria-label="show the output"]', { ifShown: true });
    const seen = [];
    await bodyThenCleanUp(async () => {
      for (const dark of [false, true]) {
        const theme = dark ? 'dark' : 'light';
        await chooseTheme(dark ? 2 : 1);
        await driver.press('#menu-trigger-Build');
        await pressText('[role=menuitem]', 'Build in…', { within: 5000 });
        const shown = await waitFor('the root chooser', () => driver.execute(MEASURE_CHOOSER), 5000, 100);
        // The bar is scrolled by then; one frame more for the screenshot to show it.
        await driver.executeAsync('requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)));');
        await saveScreenshot(`root-chooser-${theme}`);
        const measured = (await driver.execute(MEASURE_CHOOSER)) ?? shown;
        await driver.press('.output-bar .root-chooser button[aria-label="cancel"]');
        await waitFor('the chooser to close', async () => !(await exists('.output-bar .root-chooser')), 5000, 100);
        const after = await driver.execute("return Math.round(document.querySelector('.output-bar').scrollLeft);");
        await saveScreenshot(`root-chooser-closed-${theme}`);
        seen.push({ theme, ...measured, after });
      }
    }, async () => {
      await chooseTheme(1);
    });
    console.log(`  ${JSON.stringify(seen)}`);
    for (const look of seen) {
      expect(look.stage <= 260, `${look.theme}: the stage is ${look.stage} px wide, not squeezed beside the specification`);
      expect(look.buttons.length >= 2 && look.buttons.every((button) => button.found && button.left >= look.bar[0] && button.right <= look.bar[1]),
        `${look.theme}: root buttons out of sight: ${JSON.stringify(look)}`);
      expect(look.focused, `${look.theme}: the first root button has no focus: ${JSON.stringify(look)}`);
      expect(look.after === 0, `${look.theme}: the bar stays scrolled by ${look.after} px once the chooser closed`);
    }
  });

  check('strips: beside a specification, a plain mouse wheel over the stage’s tabs scrolls them sideways and their edges show what is hidden', async () => {
    await project();
    const id = await threadRow('Architect Payments');
    await driver.press(`.project-tree [data-thread-id="${id}"] .mq-tree-label`);
    await waitFor('the specification in the artifact region', () => exists('.artifact-region:not([data-collapsed]) .artifact-panel'), 15000);
    const strip = () => driver.execute(`
      const strip = document.querySelector('.tab-strip');
      return { left: Math.round(strip.scrollLeft), range: strip.scrollWidth - strip.clientWidth,
               before: strip.hasAttribute('data-more-before'), after: strip.hasAttribute('data-more-after') };`);
    await driver.execute("document.querySelector('.tab-strip').scrollLeft = 0; return true;");
    const before = await waitFor('the strip at its start', () => strip().then((now) => now.left === 0 && now.range > 0 && now), 5000, 100);
    const element = await driver.find('.tab-strip');
    await driver.request('POST', driver.s('/actions'), {
      actions: [{ type: 'wheel', id: 'wheel', actions: [{ type: 'scroll', origin: { 'element-6066-11e4-a52e-4f735466cecf': element }, x: 0, y: 0, deltaX: 0, deltaY: 120 }] }],
    });
    await driver.request('DELETE', driver.s('/actions'));
    let after = await strip();
    // The edge marks follow the scroll event, a moment after the scroll itself.
    for (const end = Date.now() + 3000; (after.left === 0 || !after.before) && Date.now() < end; after = await strip()) await sleep(100);
    await saveScreenshot('strip-wheeled-light');
    console.log(`  ${JSON.stringify({ before, after })}`);
    expect(before.after && !before.before, `the strip at its start marks no hidden tabs past its end: ${JSON.stringify(before)}`);
    expect(after.left > 0 && after.before, `a wheel over the stage's tabs left them at ${JSON.stringify(after)}`);
  });

  check('in the folder view, a project with a development but no threads of its own keeps its No folder group', async () => {
    await project();
    await focusProject(driver, waitFor, 'e2e-eta', 'Eta');
    await pressText('.project-pill button', 'flat', { within: 5000 });
    const folder = '.project-tree .tree-group[data-kind=project][data-drop-project="e2e-eta"] .tree-group[data-kind=folder]';
    await waitFor('the No folder group', () => exists(folder), 5000);
    expect(!(await exists(`${folder} [data-thread-id]`)), 'the No folder group holds a thread');
    await screenshotBothThemes('no-folder-group');
    await pressText('.project-pill button', 'folders');
    await waitFor('the flat view again', async () => !(await exists(folder)), 5000);
  });

  check('the create-thread dialog with a ticked governed repository makes a thread with that root', async () => {
    const { app, gov, profile } = await project();
    try {
      await driver.press('.rail-aside .drawer-toggle');
      await waitFor('the new-thread dialog', () => exists('[role=dialog] .create-thread'), 5000);
      await waitFor('the depth levels', () => exists('.create-thread .spec-level input[type=radio]'), 10000);
      await driver.type('.create-thread input[placeholder="Multi Currency"]', 'Ledger');
      await choose('.create-thread label:nth-of-type(3) select', profile);
      await choose('.create-thread fieldset + label select', 'e2e-eta');
      // The project's outside folder "gov" is the governance root; its model offers "app".
      const pick = (selector, text, within) => driver.press({
        script: 'return [...document.querySelectorAll(args[0])].find((e) => e.textContent.includes(args[1]));',
        args: [selector, text],
      }, { what: `"${text}" in ${selector}`, within });
      await pick('.create-thread .mq-checklist-item label.mq-check', 'gov', 5000);
      await pick('.create-thread .repos.governed label.mq-check', 'app', 15000);
      await screenshotBothThemes('create-thread-governed');
      await pressText('.create-thread button, [role=dialog] button', 'create thread');
      await waitFor('the dialog to close', async () => !(await exists('[role=dialog] .create-thread')), 30000);
    } catch (error) {
      await driver.press('[role=dialog] button.close[aria-label="close"]', { ifShown: true }).catch(() => false);
      throw error;
    } finally {
      rmSync(plan, { force: true });
    }
    const listed = await invoke('threads_list');
    const thread = listed.value.find((candidate) => candidate.name === 'Ledger');
    const repos = (thread?.roots ?? []).map((entry) => [entry.repo, entry.role]);
    expect(JSON.stringify(repos) === JSON.stringify([[gov, 'governance'], [app, 'governed']]), `the thread's roots: ${JSON.stringify(thread?.roots)}`);
    const closed = await invoke('project_close', { id: 'e2e-eta', confirmLive: false });
    expect(closed.ok, `project_close: ${JSON.stringify(closed.value)}`);
  });
}
