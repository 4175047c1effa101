// End-to-end checks of the window at its real size (1100×720): the workspace widths through a
// shrink and a maximize, the application tasks panel beside the workspace, a menu title clicked
// after the pointer opened its menu, the new-thread dialog's error in sight, and the engine badge
// going away once the engine answers again. Screenshots come before any verdict.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { gitEnv, makeLocalRepository, pageHelpers, prepareProject, themeSwitch, windowMaximizer } from './projectScreens.mjs';
import { PAGE_READY_MS } from './limits.mjs';
import { mainWindowId } from './windows.mjs';
import { bodyThenCleanUp } from './webdriver.mjs';

// Drawn widths of the four regions, where the rightmost one ends and where the tasks panel starts.
const WIDTHS = `
  const box = (selector) => document.querySelector(selector).getBoundingClientRect();
  const artifact = box('.artifact-region');
  const panel = document.querySelector('.tasks-panel');
  return {
    rail: Math.round(box('nav.rail').width), tree: Math.round(box('.tree-panel').width),
    stage: Math.round(box('main.stage').width), artifact: Math.round(artifact.width),
    folded: document.querySelector('.artifact-region[data-collapsed]') !== null,
    artifactRight: Math.round(artifact.right), window: window.innerWidth,
    panelLeft: panel ? Math.round(panel.getBoundingClientRect().left) : null,
  };`;

export function realSizeLayoutChecks({ check, driver, invoke, waitFor, sleep, expect, saveScreenshot, home, scenario, standins }) {
  const { exists, pressText, choose } = pageHelpers(driver);
  const widths = () => driver.execute(WIDTHS);
  // The layout follows a resize a frame or two later (longer on a loaded machine): the widths once
  // they satisfy `settled`, or the last reading after a while, for the verdict to show.
  const widthsWhen = async (settled) => {
    let now = await widths();
    for (const end = Date.now() + 10000; !settled(now) && Date.now() < end; now = await widths()) await sleep(100);
    return now;
  };
  // The main window only: a tooltip of the program carries its name too.
  const windowIds = () => [mainWindowId()].filter(Boolean);
  const innerWidth = () => driver.execute('return window.innerWidth;');
  const resizeTo = async (width, height) => {
    // A loaded machine's window manager can miss a request: ask again until the page has the width.
    await waitFor(`the window ${width} px wide`, async () => {
      if ((await innerWidth()) === width) return true;
      for (const id of windowIds()) execFileSync('xdotool', ['windowsize', id, String(width), String(height)]);
      await sleep(500);
      return (await innerWidth()) === width;
    }, 20000, 100);
  };
  const maximized = windowMaximizer({ driver, invoke, waitFor });

  // Over menus and dialogs the view settings cannot be reached: the page gets the attribute they set.
  const bothThemes = async (name) => {
    await driver.executeAsync('requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)));');
    await sleep(250);
    await saveScreenshot(`${name}-light`);
    await driver.execute("document.documentElement.setAttribute('data-theme', 'dark');");
    await sleep(250);
    await saveScreenshot(`${name}-dark`);
    await driver.execute("document.documentElement.removeAttribute('data-theme');");
  };
  const savedLayout = async () => {
    const state = (await invoke('ui_state_load')).value ?? {};
    return { rail: state.panelSizes?.rail, tree: state.panelSizes?.tree, artifact: state.artifactWidth };
  };

  // One project with a code repository for the checks below, made on first use. It also brings
  // the workspace when these checks run alone.
  let fixture = null;
  const project = async () => {
    if (fixture) return fixture;
    const repo = path.join(realpathSync(home), 'realsize-repos', 'shop');
    const env = gitEnv(home);
    const gitIn = (cwd, ...args) => execFileSync('git', ['-C', cwd, ...args], { encoding: 'utf8', env }).trim();
    const git = (...args) => gitIn(repo, ...args);
    makeLocalRepository(gitIn, repo, { 'README.md': 'shop\n' });
    const root = prepareProject(home, 'realsize', { id: 'e2e-realsize', name: 'Realsize', description: '', externals: [{ path: repo }] });
    expect((await invoke('project_open', { root })).ok, 'project_open');
    await waitFor('the workspace', () => exists('.shell .artifact-region'), 10000);
    fixture = { repo, git };
    return fixture;
  };

  check('at the real size the layout gives the chosen widths back after a shrink and a maximize, and saves them', async () => {
    await project();
    await maximized(false);
    expect(!(await exists('.status-toggle.active')), 'the tasks panel is open');
    // The window writes its state once it has restored it.
    const saved = await waitFor('the saved layout', async () => {
      const layout = await savedLayout();
      return Number.isFinite(layout.rail) ? layout : null;
    }, 5000, 100);
    // Fitted to the window: a fresh window fits its layout a frame after it restores it.
    const before = await widthsWhen((now) => now.stage >= 239);
    await bodyThenCleanUp(async () => {
      await resizeTo(760, 600);
      const narrow = await widthsWhen((now) => now.window === 760 && now.artifactRight <= 760);
      // The stage keeps its minimum: the artifact region gives way first, and nothing runs off the window.
      expect(narrow.stage >= 239 && narrow.tree >= 160 && narrow.rail >= 120 && narrow.artifactRight <= 760,
        `the narrow layout: ${JSON.stringify(narrow)}`);
      await sleep(700);
      const kept = await savedLayout();
      expect(JSON.stringify(kept) === JSON.stringify(saved), `the saved layout became ${JSON.stringify(kept)}, was ${JSON.stringify(saved)}`);
    }, async () => {
      await resizeTo(1100, 720);
    });
    const back = await widthsWhen((now) => JSON.stringify(now) === JSON.stringify(before));
    await bothThemes('realsize-layout-back');
    expect(JSON.stringify(back) === JSON.stringify(before), `back at 1100 px: ${JSON.stringify(back)}, before ${JSON.stringify(before)}`);
    await maximized(true);
    await bodyThenCleanUp(async () => {
      // An artifact region with nothing to show for the selected thread stays a strip.
      const artifactOf = (now) => (now.folded ? 24 : saved.artifact);
      const wide = await widthsWhen((now) => now.rail === saved.rail && now.tree === saved.tree && now.artifact === artifactOf(now));
      expect(wide.rail === saved.rail && wide.tree === saved.tree && wide.artifact === artifactOf(wide),
        `maximized: ${JSON.stringify(wide)}, the chosen widths ${JSON.stringify(saved)}`);
    }, async () => {
      await maximized(false);
    });
  });

  check('at the real size the tasks panel takes its room from the artifact region, not the stage', async () => {
    await project();
    await driver.press('.status-toggle');
    await waitFor('the tasks panel', () => exists('.tasks-panel'), 5000);
    await bodyThenCleanUp(async () => {
      const shown = await widthsWhen((now) => now.panelLeft !== null && now.artifactRight <= now.panelLeft && now.stage >= 239);
      await bothThemes('realsize-tasks-panel');
      expect(shown.stage >= 239 && shown.artifact < 360 && shown.artifactRight <= shown.panelLeft,
        `beside the tasks panel: ${JSON.stringify(shown)}`);
    }, async () => {
      await driver.press('.status-toggle.active');
    });
  });

  check('at the real size beside the tasks panel a step that folds the rail changes only the rail, and no divider names a width below its least', async () => {
    await project();
    await maximized(false);
    const saved = await waitFor('the saved layout', async () => {
      const layout = await savedLayout();
      return Number.isFinite(layout.rail) ? layout : null;
    }, 5000, 100);
    const grips = () => driver.execute(`return [...document.querySelectorAll('.divider-grip')].map((grip) => ({
      divider: grip.closest('[data-divider]').dataset.divider,
      now: Number(grip.getAttribute('aria-valuenow')), min: Number(grip.getAttribute('aria-valuemin')) }));`);
    await driver.press('.status-toggle');
    await waitFor('the tasks panel', () => exists('.tasks-panel'), 5000);
    let shownByHand = false;
    await bodyThenCleanUp(async () => {
      // A thread with nothing to show leaves the artifact region folded; shown by hand, the three
      // regions are squeezed as with no thread.
      if ((await widths()).folded) {
        shownByHand = true;
        await driver.press('button[aria-label="mostrar the artifact"]');
      }
      await widthsWhen((now) => now.panelLeft !== null && now.artifactRight <= now.panelLeft && !now.folded && now.rail === 120);
      const narrow = await grips();
      expect(narrow.every((grip) => grip.now >= grip.min), `beside the tasks panel: ${JSON.stringify(narrow)}`);
      await driver.execute(`const grip = document.querySelector('[data-divider=rail] .divider-grip');
        grip.focus();
        grip.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true }));
        return true;`);
      const folded = await widthsWhen((now) => now.rail === 24);
      await bothThemes('realsize-rail-folded-narrow');
      const aria = await grips();
      expect(folded.rail === 24 && aria.every((grip) => grip.now >= grip.min), `folded: ${JSON.stringify(folded)} ${JSON.stringify(aria)}`);
      await sleep(700);
      const state = (await invoke('ui_state_load')).value ?? {};
      const kept = await savedLayout();
      expect(state.panelSizes?.railCollapsed === true && JSON.stringify(kept) === JSON.stringify(saved),
        `saved after the step: ${JSON.stringify(kept)} (rail folded: ${state.panelSizes?.railCollapsed}), was ${JSON.stringify(saved)}`);
    }, async () => {
      await driver.press('.status-toggle.active');
      await driver.press('button[aria-label="mostrar the threads"]', { ifShown: true });
      if (shownByHand) await driver.press('button[aria-label="ocultar the artifact"]');
    });
    const back = await widthsWhen((now) => now.rail === saved.rail && now.tree === saved.tree);
    expect(back.rail === saved.rail && back.tree === saved.tree, `the rail shown again: ${JSON.stringify(back)}, the chosen ${JSON.stringify(saved)}`);
  });

  // The stage of a thread with no specification to show: the artifact region folds to its strip
  // without touching the saved layout, and the stage shows its tabs and the git view's toolbar.
  const STAGE = `
    const box = (element) => element.getBoundingClientRect();
    const stage = box(document.querySelector('main.stage'));
    const strip = box(document.querySelector('.tab-strip'));
    const tab = box(document.querySelector('.tab-strip .mq-tab.active'));
    const actions = document.querySelector('.git-tab .git-actions');
    const toolbar = actions && box(actions);
    return {
      stage: Math.round(stage.width), folded: document.querySelector('.artifact-region[data-collapsed]') !== null,
      tabInside: tab.left >= Math.max(stage.left, strip.left) - 1 && tab.right <= Math.min(stage.right, strip.right) + 1,
      edges: [stage.left, stage.right, strip.left, strip.right, tab.left, tab.right].map(Math.round),
      toolbarInside: toolbar !== null && toolbar.width > 0 && toolbar.left >= stage.left - 0.5 && toolbar.right <= stage.right + 0.5,
    };`;

  check('at the real size a thread without a specification gives the stage its room, its tabs and the git toolbar in sight, in both themes', async () => {
    const { repo } = await project();
    await maximized(false);
    if (await exists('.status-toggle.active')) await driver.press('.status-toggle.active');
    const profiles = await invoke('profiles_list');
    const made = await invoke('thread_create', {
      name: 'Plain notes', description: '', agentProfileId: profiles.value[0].id,
      repos: [{ repo, role: 'governance' }], branch: null, specLevel: null, projectId: 'e2e-realsize',
    });
    expect(made.ok, `thread_create: ${JSON.stringify(made.value)}`);
    const thread = made.value;
    const setTheme = themeSwitch({ driver, expect, waitFor });
    await bodyThenCleanUp(async () => {
      const row = `.project-tree [data-thread-id="${thread.id}"]`;
      // The window reads the threads again when it regains the focus.
      await driver.execute("window.dispatchEvent(new Event('focus')); return true;");
      await waitFor('the thread row', () => exists(row), 10000);
      await driver.press(`${row} .mq-tree-label`);
      const saved = await waitFor('the saved layout', async () => {
        const layout = await savedLayout();
        return Number.isFinite(layout.rail) ? layout : null;
      }, 5000, 100);
      await driver.press('#menu-trigger-View');
      await pressText('[role=menuitem]', 'git');
      await waitFor('the git toolbar', () => exists('.git-tab .git-actions'), 10000);
      const before = await widthsWhen((now) => now.folded && now.window === 1100);
      for (const dark of [false, true]) {
        await setTheme(dark);
        await sleep(250);
        const shown = await driver.execute(STAGE);
        await saveScreenshot(`realsize-empty-artifact-${dark ? 'dark' : 'light'}`);
        expect(shown.folded && shown.stage >= 560 && shown.tabInside && shown.toolbarInside,
          `${dark ? 'dark' : 'light'}: ${JSON.stringify(shown)}`);
      }
      await setTheme(false);
      await sleep(700);
      const state = (await invoke('ui_state_load')).value ?? {};
      expect(JSON.stringify(await savedLayout()) === JSON.stringify(saved) && state.artifactCollapsed !== true,
        `the saved layout became ${JSON.stringify(await savedLayout())}, collapsed ${state.artifactCollapsed}; was ${JSON.stringify(saved)}`);
      await maximized(true);
      try {
        const wide = await widthsWhen((now) => now.rail === saved.rail && now.tree === saved.tree);
        await saveScreenshot('realsize-empty-artifact-maximized-light');
        expect(wide.rail === saved.rail && wide.tree === saved.tree && wide.folded && wide.artifact === 24,
          `maximized: ${JSON.stringify(wide)}, the chosen widths ${JSON.stringify(saved)}`);
      } finally {
        await maximized(false);
      }
      const back = await widthsWhen((now) => JSON.stringify(now) === JSON.stringify(before));
      expect(JSON.stringify(back) === JSON.stringify(before), `restored: ${JSON.stringify(back)}, before ${JSON.stringify(before)}`);
      // Another thread's specification brings the region back at its saved width; here: shown by hand.
      await driver.press('button[aria-label="mostrar the artifact"]');
      const opened = await widthsWhen((now) => !now.folded);
      // The narrower strip keeps its active tab in sight.
      await sleep(250);
      const narrowed = await driver.execute(STAGE);
      await saveScreenshot('realsize-empty-artifact-opened-light');
      expect(!opened.folded && opened.artifact >= 360 && opened.stage >= 239 && narrowed.tabInside,
        `shown by hand: ${JSON.stringify(opened)}, ${JSON.stringify(narrowed)}`);
      expect(JSON.stringify(await savedLayout()) === JSON.stringify(saved), `the saved layout after showing: ${JSON.stringify(await savedLayout())}`);
    }, async () => {
      await setTheme(false).catch(() => undefined);
      await invoke('thread_delete', { id: thread.id, confirmDirty: true, confirmUnmerged: true });
      await waitFor('the thread to go', async () => !(await invoke('threads_list')).value.some((entry) => entry.id === thread.id), 10000, 200);
    });
  });

  // Agents of the fake agent's program that note every size their terminal gives them, and the
  // window reloaded so that they start as at start-up: with no thread selected, then with a thread
  // selected whose artifacts are still being read when the terminals start.
  check('at the real size no agent starts at fewer columns than its stage gives at start-up', async () => {
    const { repo } = await project();
    await maximized(false);
    if (await exists('.status-toggle.active')) await driver.press('.status-toggle.active');
    const sizes = path.join(home, 'agent-sizes.txt');
    rmSync(sizes, { force: true });
    const saved = await invoke('profile_save', {
      profile: { id: 'e2e-size-agent', name: 'Size agent', command: path.join(standins, 'fake-agent'), args: ['--quiet', '--size-file', sizes], resume: { kind: 'none' }, briefing: { kind: 'none' } },
    });
    expect(saved.ok, `profile_save: ${JSON.stringify(saved.value)}`);
    const made = [];
    const makeThread = async (name) => {
      const created = await invoke('thread_create', {
        name, description: '', agentProfileId: 'e2e-size-agent',
        repos: [{ repo, role: 'governance' }], branch: null, specLevel: null, projectId: 'e2e-realsize',
      });
      expect(created.ok, `thread_create: ${JSON.stringify(created.value)}`);
      made.push(created.value);
      return created.value;
    };
    // Every size each agent was given, by its folder.
    const sizesOf = () => {
      const byFolder = {};
      for (const line of (existsSync(sizes) ? readFileSync(sizes, 'utf8') : '').split('\n').filter(Boolean)) {
        const [kind, rows, cols, ...folder] = line.split(' ');
        (byFolder[folder.join(' ')] ??= []).push({ kind, rows: Number(rows), cols: Number(cols) });
      }
      return byFolder;
    };
    const reloadWith = async (activeThread) => {
      const state = (await invoke('ui_state_load')).value ?? {};
      expect((await invoke('ui_state_save', { state: { ...state, activeThread } })).ok, 'ui_state_save');
      await driver.execute('window.__e2eBeforeReload = true; location.reload(); return true;');
      await waitFor('the page again', () => driver.execute(
        "return window.__e2eBeforeReload === undefined && typeof window.__mq === 'object' && document.getElementById('splash') === null"), PAGE_READY_MS, 200);
    };
    const started = async (thread) => {
      const folder = thread.roots[0].worktree;
      await waitFor(`the agent of ${thread.name}`, () => sizesOf()[folder]?.some((size) => size.kind === 'start'), 20000, 200);
      // The layout settles and the terminals refit a moment later, if ever.
      await sleep(3000);
      return { name: thread.name, sizes: sizesOf()[folder], stage: (await widths()).stage, folded: (await widths()).folded };
    };
    const seen = [];
    await bodyThenCleanUp(async () => {
      const first = await makeThread('Sizes one');
      await reloadWith(null);
      seen.push(await started(first));
      const second = await makeThread('Sizes two');
      await reloadWith(first.id);
      const selected = await waitFor('the saved thread selected', () =>
        driver.execute("return document.querySelector('footer .thread')?.textContent.startsWith('Sizes one') ?? false;"), 10000, 200).catch(() => false);
      if (!selected) console.log('  (the saved thread was not selected after the reload)');
      seen.push(await started(second));
      await saveScreenshot('realsize-startup-columns-light');
      console.log(`  agents at start-up: ${JSON.stringify(seen)}`);
      for (const { name, sizes: given, folded } of seen) {
        // Neither thread has anything for the artifact region, and no selection is none either.
        expect(folded, `${name}: the artifact region with nothing to show takes the stage's room`);
        const [start, ...later] = given;
        expect(start.kind === 'start' && later.every((size) => size.cols <= start.cols),
          `${name} started at ${start.cols} columns and was given ${JSON.stringify(later)} later`);
      }
    }, async () => {
      for (const thread of made) await invoke('thread_delete', { id: thread.id, confirmDirty: true, confirmUnmerged: true });
      await waitFor('the threads to go', async () =>
        !(await invoke('threads_list')).value.some((entry) => made.some((thread) => thread.id === entry.id)), 15000, 200);
      await driver.execute("window.dispatchEvent(new Event('focus')); return true;");
    });
  });

  check('at the real size a click on a second menu title after the pointer opened its menu keeps that menu open', async () => {
    await project();
    const origin = async (selector) => ({ 'element-6066-11e4-a52e-4f735466cecf': await driver.find(selector) });
    const press = [{ type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }];
    await driver.request('POST', driver.s('/actions'), {
      actions: [{
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin: await origin('#menu-trigger-File'), x: 0, y: 0 }, ...press,
          { type: 'pointerMove', origin: await origin('#menu-trigger-View'), x: 0, y: 0, duration: 100 }, ...press,
        ],
      }],
    });
    await driver.request('DELETE', driver.s('/actions'));
    await bodyThenCleanUp(async () => {
      // The menu state follows the events a render later, longer on a loaded machine.
      await waitFor('the View menu', () => exists('#menu-panel-View'), 5000).catch(() => false);
      await sleep(200);
      await bothThemes('realsize-menu-after-hover');
      expect(await exists('#menu-panel-View'), 'the View menu closed on the click');
      expect(!(await exists('#menu-panel-File')), 'the File menu stayed open');
    }, async () => {
      await driver.execute("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));");
      await waitFor('the menu to close', async () => !(await exists('.menu-items')), 5000);
    });
  });

  check('at the real size the new-thread dialog shows a failed creation where the user sees it, above its buttons', async () => {
    const { git } = await project();
    // A branch of the thread's name already exists: the creation is refused.
    git('branch', '-f', 'clash');
    const profiles = await invoke('profiles_list');
    await driver.press('.rail-aside .drawer-toggle');
    await waitFor('the new-thread dialog', () => exists('[role=dialog] .create-thread'), 5000);
    await bodyThenCleanUp(async () => {
      await waitFor('the depth levels', () => exists('.create-thread .spec-level input[type=radio]'), 10000);
      await driver.type('.create-thread input[placeholder="Multi Currency"]', 'Clash');
      await choose('.create-thread label:nth-of-type(3) select', profiles.value[0].id);
      await choose('.create-thread fieldset + label select', 'e2e-realsize');
      await waitFor('the outside folder', () => exists('.create-thread input[name="external-root"]'), 5000);
      const outside = '.create-thread .mq-checklist-item label.mq-check';
      await driver.execute("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' });", [outside]);
      await driver.press(outside);
      await waitFor('creation enabled', () =>
        driver.execute("const b = [...document.querySelectorAll('.create-thread .actions button')].at(-1); return b && !b.disabled;"), 10000);
      // From the top of the body, as a user who reads the form before pressing create.
      await driver.execute("document.querySelector('[role=dialog] .dialog-body').scrollTop = 0;");
      await pressText('.create-thread .actions button', 'create thread');
      await waitFor('the error', () => exists('.create-thread [role=alert]'), 10000);
      await sleep(300);
      await bothThemes('realsize-new-thread-error');
      const placed = await driver.execute(`
        const box = (selector) => document.querySelector(selector).getBoundingClientRect();
        const body = box('[role=dialog] .dialog-body');
        const alert = box('.create-thread [role=alert]');
        const actions = box('.create-thread .actions');
        return { bodyTop: Math.round(body.top), alertTop: Math.round(alert.top), alertBottom: Math.round(alert.bottom),
                 actionsTop: Math.round(actions.top), bodyBottom: Math.round(body.bottom), window: window.innerHeight };`);
      expect(placed.alertTop >= placed.bodyTop && placed.alertBottom <= placed.actionsTop + 1 && placed.actionsTop < placed.bodyBottom
        && placed.bodyBottom <= placed.window, `the error in the dialog: ${JSON.stringify(placed)}`);
    }, async () => {
      await pressText('.create-thread .actions button', 'cancel').catch(() => false);
      await waitFor('the dialog to close', async () => !(await exists('[role=dialog] .create-thread')), 5000);
    });
  });

  check('at the real size the engine badge comes when the engine stops answering and goes when it answers again', async () => {
    const focus = () => driver.execute("window.dispatchEvent(new Event('focus'));");
    const refusal = path.join(scenario, 'version.exit');
    writeFileSync(refusal, '1\n');
    await bodyThenCleanUp(async () => {
      await focus();
      await waitFor('the engine badge', () => exists('.status .engine'), 5000, 100);
    }, async () => {
      rmSync(refusal, { force: true });
    });
    await focus();
    await waitFor('the engine badge to go', async () => !(await exists('.status .engine')), 5000, 100);
  });
}
