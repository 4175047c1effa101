// End-to-end checks that a press reaches what is drawn under it: in each of the stage's tabs (the
// tasks, git, a file, a diff, the requests), at the window's default size and at 900×600, in both
// themes, every control in sight is what the pointer finds at its centre; and the file tab's own
// switch and save work from the pointer. Every press here is WebDriver's, never a click run inside
// the page, which would reach a control whatever lies over it. Screenshots come before any verdict.
import { execFileSync } from 'node:child_process';
import { readFileSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { gitEnv, makeLocalRepository, themeSwitch, threadOnRepository, windowMaximizer, windowResizer } from './projectScreens.mjs';

// Names an element for a failure: its tag, classes and label or text.
const DESCRIBE = `
  const describe = (e) => {
    if (!e) return 'nothing';
    const classes = typeof e.className === 'string' && e.className.trim() ? '.' + e.className.trim().split(/\\s+/).join('.') : '';
    const name = (e.getAttribute('aria-label') || e.textContent || '').trim().replace(/\\s+/g, ' ').slice(0, 40);
    return e.tagName.toLowerCase() + classes + (name ? ' "' + name + '"' : '');
  };
  // Whether a press at (x, y) reaches the control: itself, what it holds, or a label of it.
  const reaches = (control, x, y) => {
    const hit = document.elementFromPoint(x, y);
    const ok = hit !== null && (control.contains(hit) || [...(control.labels ?? [])].some((label) => label.contains(hit)));
    return { ok, hit: describe(hit) };
  };`;

// Every control of the stage a user can see (not faded out, not scrolled out of its box), with
// what a press at its centre reaches instead, where that is not the control.
const UNREACHED = `${DESCRIBE}
  const stage = document.querySelector('main.stage');
  const controls = stage.querySelectorAll(
    'button, input, select, textarea, a[href], [role=button], [role=tab], [role=switch], [role=checkbox], [role=radio]');
  const seen = (control) => {
    const box = control.getBoundingClientRect();
    if (box.width < 1 || box.height < 1) return null;
    const style = getComputedStyle(control);
    if (style.visibility !== 'visible' || style.pointerEvents === 'none') return null;
    const x = box.left + box.width / 2, y = box.top + box.height / 2;
    if (x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) return null;
    for (let e = control; e; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (s.opacity === '0') return null;
      if (e !== control && (s.overflowX !== 'visible' || s.overflowY !== 'visible')) {
        const b = e.getBoundingClientRect();
        if (x < b.left || x >= b.right || y < b.top || y >= b.bottom) return null;
      }
    }
    return { x, y };
  };
  const unreached = [];
  let count = 0;
  for (const control of controls) {
    const at = seen(control);
    if (!at) continue;
    count += 1;
    const { ok, hit } = reaches(control, at.x, at.y);
    if (!ok) unreached.push(describe(control) + ' at (' + Math.round(at.x) + ', ' + Math.round(at.y) + ') lies under ' + hit);
  }
  return { count, unreached };`;

export function pressReachChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home }) {
  const maximized = windowMaximizer({ driver, invoke, waitFor });
  const resizeTo = windowResizer({ driver, waitFor });
  const setTheme = themeSwitch({ driver, expect, waitFor });
  const visible = (selector) => driver.execute(
    `const e = document.querySelector(arguments[0]);
     return e !== null && e.getClientRects().length > 0 && getComputedStyle(e).visibility === 'visible';`, [selector]);

  // Presses the control that `selector` (and, if given, its label or text) names with the
  // pointer, once a press at its centre would reach it; fails naming what covers it.
  const press = (selector, label, double = false) => driver.press(label === undefined ? selector : {
    script: "return [...document.querySelectorAll(target.selector)].find((e) => e.getAttribute('aria-label') === target.label || e.textContent.trim() === target.label);",
    selector, label,
  }, { what: label === undefined ? selector : `"${label}" in ${selector}`, double });
  const viewMenu = async (entry) => {
    await press('#menu-trigger-View');
    await waitFor(`"${entry}" in the View menu`, () => visible('[role=menu] [role=menuitem]'), 5000);
    await press('[role=menuitem]', entry);
  };

  // A project over a repository with a README (the file tab shows it as a document) and a thread
  // on it whose notes.txt is changed (the git view lists it, its diff opens). Made on first use.
  let fixture = null;
  let made = null;
  const thread = async () => {
    if (fixture) return fixture;
    made ??= await makeThread();
    await openViews(made);
    fixture = made;
    return fixture;
  };
  async function makeThread() {
    const repo = path.join(realpathSync(home), 'reach-repos', 'handbook');
    const env = gitEnv(home);
    const git = (cwd, ...args) => execFileSync('git', ['-C', cwd, ...args], { encoding: 'utf8', env }).trim();
    makeLocalRepository(git, repo, { 'README.md': '# Handbook\n\nHow we work.\n', 'notes.txt': 'notes\n' });
    const thread = await threadOnRepository({ invoke, expect, home }, {
      folder: 'reach', projectId: 'e2e-reach', projectName: 'Reach', repo, name: 'Handbook work',
    });
    const worktree = thread.roots[0].worktree;
    writeFileSync(path.join(worktree, 'notes.txt'), 'notes\nchanged\n');
    return { row: `.project-tree [data-thread-id="${thread.id}"]`, readme: path.join(worktree, 'README.md') };
  }
  // Selects the thread and opens its views as a user opens them. A view an earlier attempt left
  // open stays open: a folder is pressed only while it is folded.
  async function openViews({ row }) {
    // The window reads the threads again when it regains the focus.
    await driver.execute("window.dispatchEvent(new Event('focus')); return true;");
    await waitFor('the thread row', () => visible(row), 10000);
    await maximized(false);
    await driver.execute("document.querySelector(arguments[0]).scrollIntoView({ block: 'nearest' }); return true;", [row]);
    await press(`${row} .mq-tree-label`);
    await waitFor('the thread selected', () => driver.execute(
      "return document.querySelector(arguments[0]).getAttribute('aria-selected') === 'true';", [row]), 10000);
    await viewMenu('git');
    const change = '.git-tab .change:has(.path[title="notes.txt"])';
    await waitFor('the change in the git view', () => visible(change), 15000);
    await press(change);
    await waitFor('the diff', () => visible('.diff-tab pre'), 10000);
    const inTree = '.file-tree [role=treeitem] .mq-tree-label';
    const listed = (name) => driver.execute(`return [...document.querySelectorAll('${inTree}')].some((e) => e.textContent === arguments[0]);`, [name]);
    await waitFor('the root in the file tree', () => listed('handbook'), 10000);
    if (!(await listed('README.md'))) await press(inTree, 'handbook');
    await waitFor('README.md in the file tree', () => listed('README.md'), 10000);
    await press(inTree, 'README.md', true);
    await waitFor('the file tab', () => visible('.file-tab:not(.is-hidden)'), 10000);
    await viewMenu('requests');
    await waitFor('the requests', () => visible('.requests-tab'), 10000);
  }

  // The stage's tabs: how to bring each forward, and what shows once it is.
  const TABS = [
    { name: 'tasks', tab: ['.tab-strip button', 'tasks of Handbook work'], shown: '.tasks-tab' },
    { name: 'git', tab: ['.tab-strip button', 'git'], shown: '.git-tab .root-status' },
    { name: 'file', tab: ['.tab-strip button', 'README.md'], shown: '.file-tab:not(.is-hidden)' },
    { name: 'diff', tab: ['.tab-strip .mq-tab:has(button[aria-label="close diff notes.txt"]) > button:first-child'], shown: '.diff-tab pre' },
    { name: 'requests', tab: ['.tab-strip button', 'requests'], shown: '.requests-tab' },
  ];
  async function everyTab(size, theme, unreached) {
    for (const { name, tab, shown } of TABS) {
      await press(...tab);
      await waitFor(`the ${name} tab`, () => visible(shown), 10000);
      await driver.executeAsync('requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)));');
      await saveScreenshot(`press-reach-${size}-${theme}-${name}`);
      const found = await driver.execute(UNREACHED);
      expect(found.count > 0, `no control in sight in the ${name} tab`);
      unreached.push(...found.unreached.map((line) => `${size} ${theme}, ${name} tab: ${line}`));
    }
  }

  for (const [width, height] of [[1100, 720], [900, 600]]) {
    const size = `${width}x${height}`;
    check(`press reach: at ${size} a press at the centre of each control of every stage tab reaches it, in both themes`, async () => {
      await thread();
      await resizeTo(width, height);
      const unreached = [];
      // The window goes back to light and its default size whatever happened; the failure
      // reported is the first one.
      let failure = null;
      try {
        await everyTab(size, 'light', unreached);
        await setTheme(true);
        await everyTab(size, 'dark', unreached);
      } catch (error) {
        failure = error;
      }
      for (const undo of [() => setTheme(false), () => resizeTo(1100, 720)]) {
        await undo().catch((error) => {
          failure ??= error;
        });
      }
      if (failure) throw failure;
      expect(unreached.length === 0, `controls a press does not reach:\n  ${unreached.join('\n  ')}`);
    });
  }

  check('press reach: the file tab’s text switch and save work from the pointer', async () => {
    const { readme } = await thread();
    await maximized(false);
    await press(...TABS.find((each) => each.name === 'file').tab);
    await press('.file-tab:not(.is-hidden) .mq-segmented button', 'text');
    const editor = '.file-tab:not(.is-hidden) .mq-editor';
    await waitFor('the text', () => visible(editor), 5000);
    await driver.type(editor, 'Saved from the pointer.');
    await press('.file-tab:not(.is-hidden) .mq-panel-header button', 'save');
    await waitFor('the file saved', () => readFileSync(readme, 'utf8').endsWith('Saved from the pointer.'), 10000);
    await press('.file-tab:not(.is-hidden) .mq-segmented button', 'document');
    await waitFor('the document', async () => !(await visible(editor)), 5000);
  });
}
