// End-to-end check that the git view fits its stage in the real window, at the default size and at
// 900×600, in the light and the dark theme: every button of a root's header and every author and
// age of the log lie inside the stage, and a subject too long for the room left is cut with an
// ellipsis. Every press goes through WebDriver, as a user's pointer would. Screenshots are taken
// before any verdict, so a failing run still shows what it saw.
import { realpathSync } from 'node:fs';
import path from 'node:path';
import { datedGit, threadOnRepository, windowResizer } from './projectScreens.mjs';

const LONG_SUBJECT =
  'Take the refunds of the payment provider through the same queue as the payments, so that a refund that fails is retried with the rest';

// What lies outside the stage, across it: header buttons, authors and ages; and whether the long
// subject is cut. Only the sides count: the log scrolls down inside the git tab.
const MEASURE = `
  const stage = document.querySelector('main.stage').getBoundingClientRect();
  const problems = [];
  const outside = (element, what) => {
    const box = element.getBoundingClientRect();
    if (box.width === 0) problems.push(what + ' is not shown');
    else if (box.left < stage.left - 0.5 || box.right > stage.right + 0.5) {
      problems.push(what + ' lies at ' + Math.round(box.left) + '–' + Math.round(box.right) + ', the stage at ' + Math.round(stage.left) + '–' + Math.round(stage.right));
    }
  };
  const header = document.querySelector('.git-tab .root-status > .mq-panel-header');
  if (!header) return { problems: ['no root header'] };
  for (const button of header.querySelectorAll('button')) outside(button, 'the header button "' + (button.getAttribute('aria-label') || button.textContent.trim()) + '"');
  const rows = [...document.querySelectorAll('.git-tab .git-log tbody tr')];
  rows.forEach((row, index) => {
    outside(row.querySelector('.author'), 'the author of row ' + index);
    outside(row.querySelector('.when'), 'the age of row ' + index);
  });
  const long = [...document.querySelectorAll('.git-tab .git-log .summary')].find((e) => e.textContent === arguments[0]);
  if (!long) problems.push('no row with the long subject');
  else if (long.scrollWidth <= long.clientWidth || getComputedStyle(long).textOverflow !== 'ellipsis') problems.push('the long subject is not cut with an ellipsis');
  return { problems, rows: rows.length };`;

export function gitLogFitChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home }) {
  const resizeTo = windowResizer({ driver, waitFor });
  const painted = () => driver.executeAsync('requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)));');
  const pressMenuItem = (text) => driver.press({ selector: '[role=menuitem]', text });
  const exists = (selector) => driver.execute('return document.querySelector(arguments[0]) !== null;', [selector]);

  // Through View › View settings…, as a user picks the theme.
  async function chooseTheme(dark) {
    const settings = '[role=dialog][aria-label="View settings"]';
    await driver.press('#menu-trigger-View');
    await pressMenuItem('View settings…');
    await waitFor('the view settings', () => exists(settings), 10000, 100);
    await driver.press(`${settings} .view-theme .mq-btn:nth-child(${dark ? 2 : 1})`);
    await waitFor('the theme', async () =>
      (await driver.execute("return document.documentElement.getAttribute('data-theme');")) === (dark ? 'dark' : null), 10000, 100);
    await driver.press(`${settings} button.close`);
    await waitFor('the view settings to close', async () => !(await exists(settings)), 10000, 100);
  }

  // A history with a branch, a merge and one subject longer than any stage is wide.
  function makeHistory(repo) {
    const { git, commit } = datedGit(home, repo);
    git('init', '-q', '-b', 'main');
    git('config', 'user.name', 'Alexandra Montgomery-Castellanos');
    git('config', 'user.email', 'e2e@example.com');
    commit('README.md', 'start');
    commit('pay.ts', LONG_SUBJECT);
    git('checkout', '-q', '-b', 'feature/refunds');
    commit('refund.ts', 'refunds');
    git('checkout', '-q', 'main');
    git('merge', '-q', '--no-ff', '-m', 'merge the refunds', 'feature/refunds');
  }

  async function measure(tag, theme) {
    await painted();
    await saveScreenshot(`git-log-fit-${tag}-${theme}`);
    const found = await driver.execute(MEASURE, [LONG_SUBJECT]);
    return found.problems.map((problem) => `${tag}, ${theme}: ${problem}`);
  }

  check('the git view fits its stage: header buttons, authors and ages inside it, a long subject cut, at the default size and at 900×600, in both themes', async () => {
    const repo = path.join(realpathSync(home), 'fit-repos', 'storefront-payments-and-refunds');
    makeHistory(repo);
    const thread = await threadOnRepository({ invoke, expect, home }, {
      folder: 'git-log-fit', projectId: 'e2e-git-log-fit', projectName: 'Log fit', repo, name: 'Storefront payments and refunds',
    });
    // The window reads the thread catalog again when it regains the focus.
    await driver.execute("window.dispatchEvent(new Event('focus')); return true;");
    const row = `.project-tree [data-thread-id="${thread.id}"]`;
    await waitFor('the thread in the tree', () => exists(row), 10000, 100);
    await driver.press(row);
    await driver.press('#menu-trigger-View');
    await pressMenuItem('git');
    await waitFor('the history in the git log', () =>
      driver.execute("return document.querySelectorAll('.git-tab .git-log tbody tr').length;").then((count) => count === 4), 10000, 100);

    const problems = [];
    // The first failure is the one reported; putting the window back only adds its own when all
    // else went well.
    let failure = null;
    try {
      for (const [width, height] of [[1100, 720], [900, 600]]) {
        await resizeTo(width, height);
        const tag = `${width}x${height}`;
        problems.push(...await measure(tag, 'light'));
        await chooseTheme(true);
        problems.push(...await measure(tag, 'dark'));
        await chooseTheme(false);
      }
    } catch (error) {
      failure = error;
    }
    const dark = await driver.execute("return document.documentElement.getAttribute('data-theme') === 'dark';").catch(() => false);
    // The window as the groups after this one expect it: light, at its default size, without this project.
    await (dark ? chooseTheme(false) : Promise.resolve())
      .then(() => resizeTo(1100, 720))
      .then(() => invoke('project_close', { id: 'e2e-git-log-fit', confirmLive: false }))
      .then((closed) => expect(closed.ok, `project_close: ${JSON.stringify(closed.value)}`))
      .catch((error) => {
        failure ??= error;
      });
    if (failure) throw failure;
    expect(problems.length === 0, problems.join('; '));
  });
}
