// End-to-end checks of what a new user reads first, in the real window: the stage tab of a
// thread with a long name, the git view's buttons, the delivery switch and its captions, task
// check boxes, a radio group, the delete confirmation, the branch menu, a Markdown link and the
// selected tabs' lines, in the light and the dark theme.
// Screenshots are taken before any verdict, so a failing run still shows what it saw.
import { execFileSync } from 'node:child_process';
import { realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { gitEnv, makeLocalRepository, pageHelpers, themeSwitch, threadLabel, threadOnRepository } from './projectScreens.mjs';
import { bodyThenCleanUp } from './webdriver.mjs';

const LONG_NAME = 'Checkout flow with a rather long name that runs past its tab';

// WCAG contrast of two colours as getComputedStyle gives them ("rgb(…)" or "rgba(…)").
export function contrast(a, b) {
  const luminance = (text) => {
    const [r, g, b] = text.match(/[\d.]+/g).slice(0, 3).map((v) => {
      const c = Number(v) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (high + 0.05) / (low + 0.05);
}

// The colours a selector is drawn with: its text or accent, and the first opaque background
// behind it.
const COLOURS = `
  const [selector, pseudo] = arguments;
  const element = document.querySelector(selector);
  if (!element) return null;
  const style = getComputedStyle(element, pseudo);
  let behind = 'rgb(255, 255, 255)';
  for (let at = pseudo ? element : element.parentElement; at; at = at.parentElement) {
    const fill = getComputedStyle(at).backgroundColor;
    if (fill && fill !== 'transparent' && !/rgba\\(.*, 0\\)$/.test(fill)) { behind = fill; break; }
  }
  return { color: style.color, accent: style.accentColor, fill: style.backgroundColor, line: style.boxShadow, behind };`;

export function readabilityChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home }) {
  const { exists, pressText, openInTree, openFileInTree } = pageHelpers(driver);
  const state = { thread: null, problems: [] };
  const note = (ok, what) => {
    if (!ok) state.problems.push(what);
  };
  const colours = (selector, pseudo = null) => driver.execute(COLOURS, [selector, pseudo]);
  // A line drawn with a box shadow, as a selected tab's, against the tab's own fill.
  const lineContrast = async (selector) => {
    const tab = await colours(selector);
    const line = tab.line.match(/rgba?\([^)]*\)/)[0];
    return { line, ratio: contrast(line, tab.fill) };
  };

  const setTheme = themeSwitch({ driver, expect, waitFor });

  // Visits each screen in the current theme: screenshots always, measurements in the light one.
  async function tour(theme) {
    const light = theme === 'light';
    // The git view, with the file written in the worktree waiting to be added.
    await driver.press('#menu-trigger-View');
    await pressText('[role=menuitem]', 'git');
    await waitFor('the change in the git view', () =>
      driver.execute(`return [...document.querySelectorAll('.git-tab .change .path')]
        .some((e) => e.textContent === 'notes.md' && e.getBoundingClientRect().width > 0);`), 10000, 100);
    // One frame more, so that the screenshot has the view drawn.
    await driver.executeAsync('requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)));');
    await saveScreenshot(`reading-git-${theme}`);
    if (light) {
      const link = await colours('.git-tab .mq-btn--link');
      const ratio = contrast(link.color, link.behind);
      note(ratio >= 4.5, `the git view's link buttons: ${link.color} on ${link.behind}, contrast ${ratio.toFixed(2)}`);
    }
    // The branch menu, its shown branch marked.
    await driver.press('.git-tab .branch-pick');
    await waitFor('the branch menu', () => exists('.git-tab .branch-menu button[aria-current="true"]'), 5000);
    await saveScreenshot(`reading-branch-menu-${theme}`);
    if (light) {
      const shown = await colours('.git-tab .branch-menu button[aria-current="true"]');
      const ratio = contrast(shown.color, shown.behind);
      note(ratio >= 4.5, `the branch menu's shown branch: ${shown.color} on ${shown.behind}, contrast ${ratio.toFixed(2)}`);
      // The thread's long branch name keeps to its button's one line instead of spilling over the next entry.
      const fits = await driver.execute(`const button = [...document.querySelectorAll('.git-tab .branch-menu button')]
        .find((b) => b.textContent.includes('rather-long'));
      if (!button) return 'no button';
      const box = button.getBoundingClientRect();
      const text = document.createRange();
      text.selectNodeContents(button);
      const drawn = text.getBoundingClientRect();
      return drawn.top >= box.top - 1 && drawn.bottom <= box.bottom + 1
        ? 'fits' : 'spills to ' + Math.round(drawn.height) + ' px in a ' + Math.round(box.height) + ' px button';`);
      note(fits === 'fits', `the branch menu's long branch name: ${fits}`);
    }
    await driver.press('.git-tab .branch-pick');

    // The thread's tasks with the delivery switch turned on, which shows its captions.
    await pressText('.tab-strip button.mq-tab', LONG_NAME);
    await waitFor('the delivery switch', () => exists('section.delivery .mq-switch'), 5000);
    if (!(await exists('section.delivery .mq-switch[aria-checked="true"]'))) await driver.press('section.delivery .mq-switch');
    await waitFor('the captions of the switch', () => exists('section.delivery .mq-caption'), 5000);
    await saveScreenshot(`reading-switch-${theme}`);
    if (light) {
      const placed = await driver.execute(`
        const label = document.querySelector('section.delivery .mq-check').getBoundingClientRect();
        const captions = [...document.querySelectorAll('section.delivery .mq-caption')].map((e) => e.getBoundingClientRect());
        return captions.every((c) => c.top >= label.bottom - 0.5)
          && captions.every((c, i) => i === 0 || c.top >= captions[i - 1].bottom - 0.5);`);
      note(placed, 'the delivery switch and its captions share a line');
      const knob = await colours('section.delivery .mq-switch', '::after');
      const ratio = contrast(knob.fill, knob.behind);
      note(ratio >= 3, `the switch's knob: ${knob.fill} on ${knob.behind}, contrast ${ratio.toFixed(2)}`);
      for (const [what, selector] of [['the stage', '.tab-strip .mq-tab.active'], ['the bottom panel', '.mq-tabs > .mq-tab[aria-selected="true"]']]) {
        if (!(await exists(selector))) continue;
        const { line, ratio: lineRatio } = await lineContrast(selector);
        note(lineRatio >= 3, `${what}'s selected tab line: ${line}, contrast ${lineRatio.toFixed(2)}`);
      }
    }

    // The note in the worktree, drawn as a Markdown document with its link.
    const noteShown = () => driver.execute(
      "return [...document.querySelectorAll('.file-tree [role=treeitem] .mq-tree-label')].some((e) => e.textContent === 'notes.md');");
    if (!(await noteShown())) await openInTree('checkout');
    await openFileInTree('notes.md');
    await waitFor('the note drawn', () => exists('.md-link'), 10000);
    await saveScreenshot(`reading-markdown-${theme}`);
    if (light) {
      const link = await colours('.md-link');
      const ratio = contrast(link.color, link.behind);
      note(ratio >= 4.5, `a Markdown link: ${link.color} on ${link.behind}, contrast ${ratio.toFixed(2)}`);
    }

    // The application tasks, one of them done.
    await driver.press('.status-toggle:not(.active)');
    await waitFor('the task check boxes', () => exists('.tasks-panel input.mq-check-input:checked'), 5000);
    await saveScreenshot(`reading-checkbox-${theme}`);
    if (light) {
      const box = await colours('.tasks-panel input.mq-check-input:checked');
      const ratio = contrast(box.accent, box.behind);
      note(ratio >= 3, `a checked box: ${box.accent} on ${box.behind}, contrast ${ratio.toFixed(2)}`);
    }
    await driver.press('.status-toggle.active');

    // The create-thread dialog and its radio group of depth levels.
    await driver.press('.rail-aside .drawer-toggle');
    await bodyThenCleanUp(async () => {
      await waitFor('the depth levels', () => exists('.create-thread .spec-level input[type=radio]:checked'), 10000);
      await saveScreenshot(`reading-radio-${theme}`);
      if (light) {
        const radio = await colours('.create-thread .spec-level input[type=radio]:checked');
        const ratio = contrast(radio.accent, radio.behind);
        note(ratio >= 3, `a chosen radio: ${radio.accent} on ${radio.behind}, contrast ${ratio.toFixed(2)}`);
      }
    }, () => pressText('.create-thread .actions button', 'cancel'));

    // The delete confirmation of the thread, whose worktree holds a file not committed.
    const row = `.project-tree [data-thread-id="${state.thread.id}"]`;
    await driver.pressInRow(row, `${row} .thread-delete button`);
    await bodyThenCleanUp(async () => {
      await waitFor('the confirmation', () => exists('[role=alertdialog] .mq-alert .mq-confirm-paths'), 10000);
      await saveScreenshot(`reading-delete-${theme}`);
      if (light) {
        const stacked = await driver.execute(`
          const alert = document.querySelector('[role=alertdialog] .mq-alert');
          const sentence = alert.querySelector('strong').getBoundingClientRect();
          const paths = alert.querySelector('.mq-confirm-paths').getBoundingClientRect();
          return paths.top >= sentence.bottom - 0.5 && paths.width >= alert.clientWidth * 0.8;`);
        note(stacked, 'the delete confirmation does not stack its sentence and its paths');
      }
    }, () => pressText('[role=alertdialog] .mq-confirm-actions button', 'cancel'));
  }

  check('a new user’s thread: its stage tab keeps a long name to one line beside its icon, clear of restart and stop', async () => {
    const repo = path.join(realpathSync(home), 'reading-repos', 'checkout');
    const env = gitEnv(home);
    const git = (cwd, ...args) => execFileSync('git', ['-C', cwd, ...args], { encoding: 'utf8', env }).trim();
    makeLocalRepository(git, repo, { 'README.md': 'checkout\n' });
    state.thread = await threadOnRepository({ invoke, expect, home }, {
      folder: 'reading', projectId: 'e2e-reading', projectName: 'Reading', repo, name: LONG_NAME,
    });
    writeFileSync(path.join(state.thread.roots[0].worktree, 'notes.md'), 'to do: read [the guide](https://example.com/guide)\n');
    await driver.execute("window.dispatchEvent(new Event('focus')); return true;");
    await driver.press(threadLabel(state.thread.id), { what: 'the thread\'s row' });
    await waitFor('the stage tab', () => exists('.tab-strip > span.mq-tab .restart'), 10000);
    await saveScreenshot('reading-stage-tab-light');
    const tab = await driver.execute(`
      const tab = document.querySelector('.tab-strip > span.mq-tab');
      const box = (e) => e.getBoundingClientRect();
      const icon = box(tab.querySelector('button > svg'));
      const label = tab.querySelector('.mq-tab-label');
      const text = box(label);
      return {
        width: box(tab).width,
        beside: icon.right <= text.left && Math.abs((icon.top + icon.bottom) / 2 - (text.top + text.bottom) / 2) <= 2,
        oneLine: label.getClientRects().length === 1 && text.height < 24,
        cut: label.scrollWidth > label.clientWidth,
        clear: text.right <= box(tab.querySelector('.restart')).left && box(tab.querySelector('.stop')).right <= box(tab).right + 0.5,
      };`);
    expect(tab.width <= 240 && tab.beside && tab.oneLine && tab.cut && tab.clear, `the session tab: ${JSON.stringify(tab)}`);
  });

  check('a new user’s screens read in both themes: git view, switch, check boxes, radios, delete confirmation', async () => {
    expect(state.thread, 'no thread was created');
    const added = await invoke('task_add', { text: 'read the notes' });
    expect(added.ok, `task_add: ${JSON.stringify(added.value)}`);
    await invoke('task_add', { text: 'write the tests' });
    const done = await invoke('task_done', { taskId: added.value.find((task) => task.text === 'read the notes').id, done: true });
    expect(done.ok, `task_done: ${JSON.stringify(done.value)}`);
    state.problems = [];
    await tour('light');
    await setTheme(true);
    await bodyThenCleanUp(() => tour('dark'), () => setTheme(false));
    expect(state.problems.length === 0, state.problems.join('; '));
  });
}
