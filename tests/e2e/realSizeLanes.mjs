// End-to-end check of the commit log's lane graph in the real window at its default size, in
// the light and the dark theme: on a history whose branches part and meet again, every line
// leaving the bottom of a row goes on from the same place at the top of the next one, with no
// gap between the rows' graphs, and each lane in its own colour; and on a history made within one
// second, which git lists parent first, the rows come children first and the lines meet the same.
// Screenshots are taken before any verdict, so a failing run still shows what it saw.
import { realpathSync } from 'node:fs';
import path from 'node:path';
import { datedGit, pageHelpers, themeSwitch, threadOnRepository } from './projectScreens.mjs';
import { bodyThenCleanUp } from './webdriver.mjs';

// Where each shown row's graph sits in the page and where its lines cross its top and bottom edges.
const GRAPH_ENDS = `
  const shown = [...document.querySelectorAll('.git-tab .git-log svg.git-graph')].filter((svg) => svg.getBoundingClientRect().width > 0);
  return shown.map((svg) => {
    const box = svg.getBoundingClientRect();
    const height = Number(svg.getAttribute('height'));
    const tops = [];
    const bottoms = [];
    for (const line of svg.querySelectorAll('line')) {
      const at = (name) => Number(line.getAttribute(name));
      if (at('y1') === 0) tops.push(box.left + at('x1'));
      if (at('y2') === height) bottoms.push(box.left + at('x2'));
    }
    const unique = (values) => [...new Set(values.map((v) => Math.round(v)))].sort((a, b) => a - b);
    const dot = getComputedStyle(svg.querySelector('circle:not(.ring)')).fill;
    return { top: box.top, bottom: box.bottom, tops: unique(tops), bottoms: unique(bottoms), dot };
  });`;

export function realSizeLaneChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home }) {
  const { pressText } = pageHelpers(driver);

  const setTheme = themeSwitch({ driver, expect, waitFor });

  // main: start, base, cart; feature/pay: pay on base; then the merge. Distinct dates keep git
  // log's order fixed: merge, pay, cart, base, start, so the pay lane closes beside the main line.
  // With oneSecond, every commit carries the same date, as a commit and the merge that takes it
  // made within a second do, and main gains no cart: git log then lists base (the merge's first
  // parent) above pay, its child.
  function makeHistory(repo, { oneSecond = false } = {}) {
    const { git, commit } = datedGit(home, repo, { oneDate: oneSecond });
    git('init', '-q', '-b', 'main');
    git('config', 'user.name', 'E2E');
    git('config', 'user.email', 'e2e@example.com');
    commit('README.md', 'start');
    commit('base.ts', 'base');
    git('checkout', '-q', '-b', 'feature/pay');
    git('checkout', '-q', 'main');
    if (!oneSecond) commit('cart.ts', 'cart');
    git('checkout', '-q', 'feature/pay');
    commit('pay.ts', 'pay');
    git('checkout', '-q', 'main');
    git('merge', '-q', '--no-ff', '-m', 'merge the payments', 'feature/pay');
  }

  async function lanesIn(theme, { shot = 'lanes-git-log', count = 5, subjects = null } = {}) {
    // One frame more, so that the screenshot has the graph drawn.
    await driver.executeAsync('requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)));');
    await saveScreenshot(`${shot}-${theme}`);
    const rows = await driver.execute(GRAPH_ENDS);
    const problems = [];
    if (rows.length !== count) problems.push(`${rows.length} rows in the log`);
    if (subjects) {
      const shown = await driver.execute("return [...document.querySelectorAll('.git-tab .git-log .summary')].filter((e) => e.getBoundingClientRect().width > 0).map((e) => e.textContent);");
      if (JSON.stringify(shown) !== JSON.stringify(subjects)) problems.push(`the rows read ${JSON.stringify(shown)}`);
    }
    if (rows[0]?.tops.length) problems.push(`a line rises above the newest commit at ${rows[0].tops}`);
    if (rows.at(-1)?.bottoms.length) problems.push(`a line runs on below the root commit at ${rows.at(-1).bottoms}`);
    for (let index = 1; index < rows.length; index += 1) {
      const [above, below] = [rows[index - 1], rows[index]];
      if (Math.abs(below.top - above.bottom) > 0.5) problems.push(`a gap of ${below.top - above.bottom} px above row ${index}`);
      if (JSON.stringify(above.bottoms) !== JSON.stringify(below.tops)) {
        problems.push(`row ${index - 1} ends its lines at ${above.bottoms}, row ${index} starts them at ${below.tops}`);
      }
    }
    // The merged branch's lane takes its own colour, not the main line's.
    if (rows[0] && rows[1] && rows[0].dot === rows[1].dot) problems.push(`both lanes are drawn in ${rows[0].dot}`);
    expect(problems.length === 0, `the lane graph in ${theme}: ${problems.join('; ')}`);
  }

  // A project with the repository as its one external, and a thread on it whose git view is open.
  async function gitViewOf(repo, id, name, count) {
    const thread = await threadOnRepository({ invoke, expect, home }, { folder: id, projectId: `e2e-${id}`, projectName: name, repo, name });
    // The window reads the thread catalog again when it regains the focus.
    await driver.execute("window.dispatchEvent(new Event('focus')); return true;");
    const row = `.project-tree [data-thread-id="${thread.id}"]`;
    await driver.press(`${row} .mq-tree-label`, { what: 'the thread\'s row' });
    await driver.press('#menu-trigger-View');
    await pressText('[role=menuitem]', 'git');
    await waitFor('the history in the git log', () =>
      driver.execute(GRAPH_ENDS).then((rows) => rows.length === count), 10000, 100);
  }

  async function inBothThemes(options) {
    await lanesIn('light', options);
    await setTheme(true);
    await bodyThenCleanUp(() => lanesIn('dark', options), () => setTheme(false));
  }

  check('the git log’s lane graph at the default size: each row’s lines meet the next, in light and dark', async () => {
    const repo = path.join(realpathSync(home), 'lane-repos', 'shop');
    makeHistory(repo);
    await gitViewOf(repo, 'lanes', 'Lanes', 5);
    await inBothThemes();
  });

  check('the git log’s lane graph of commits made in one second: children above their parents, every line meets', async () => {
    const repo = path.join(realpathSync(home), 'lane-repos', 'till');
    makeHistory(repo, { oneSecond: true });
    await gitViewOf(repo, 'lanes-second', 'Lanes in a second', 4);
    await inBothThemes({ shot: 'lanes-one-second', count: 4, subjects: ['merge the payments', 'pay', 'base', 'start'] });
  });
}
