// End-to-end check of the rail's rows while a project opens: the focus moves to the new project
// and its launch offer is asked anew, and nothing of that may move the rows already shown (a click
// made meanwhile must land on the row it aimed at). Screenshots come before the verdict.
import { focusProject, pageHelpers, prepareProject, projectRow } from './projectScreens.mjs';
import { bodyThenCleanUp } from './webdriver.mjs';

// Records, every frame, the top of each project row shown, until told to stop.
const WATCH_ROWS = `
  const seen = {};
  window.__e2eRowWatch = { seen, running: true };
  const frame = () => {
    for (const row of document.querySelectorAll('.project-tree .tree-group[data-kind=project] > .tree-node')) {
      const id = row.parentElement.getAttribute('data-drop-project');
      const top = row.getBoundingClientRect().top;
      const range = seen[id] ?? (seen[id] = { min: top, max: top });
      range.min = Math.min(range.min, top);
      range.max = Math.max(range.max, top);
    }
    if (window.__e2eRowWatch?.running) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  return true;`;

export function railRowChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home }) {
  const { exists, paintTheme: setTheme } = pageHelpers(driver);

  check('the rail: opening a project moves none of the rows already shown, whatever its note says', async () => {
    // Neither project has a governance repository, so the note of each says so: the case where
    // the note went with the old offer and came back with the new one, seconds apart.
    const first = prepareProject(home, 'steady-first', { id: 'e2e-steady-first', name: 'Steady first', description: '', externals: [] });
    const second = prepareProject(home, 'steady-second', { id: 'e2e-steady-second', name: 'Steady second', description: '', externals: [] });
    const note = '.rail .rail-head-note';
    await bodyThenCleanUp(async () => {
      expect((await invoke('project_open', { root: first })).ok, 'project_open of the first project');
      await focusProject(driver, waitFor, 'e2e-steady-first', 'Steady first');
      await waitFor('the note of the first project', () => exists(note), 15000);
      await driver.execute(WATCH_ROWS);
      expect((await invoke('project_open', { root: second })).ok, 'project_open of the second project');
      // The window hands the focus to the project it opened; its offer answers later.
      await waitFor('the focus on the second project', () => driver.execute(
        "return document.querySelector(arguments[0])?.getAttribute('aria-current') === 'true';", [projectRow('e2e-steady-second')]), 15000);
      await waitFor('the note of the second project', () => exists(note), 15000);
      await driver.executeAsync('requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)));');
      const seen = await driver.execute(
        `window.__e2eRowWatch.running = false;
         const order = [...document.querySelectorAll('.project-tree .tree-group[data-kind=project]')].map((group) => group.getAttribute('data-drop-project'));
         return { seen: window.__e2eRowWatch.seen, order };`);
      await saveScreenshot('rail-rows-project-opened-light');
      await setTheme(true);
      await saveScreenshot('rail-rows-project-opened-dark');
      await setTheme(false);
      // The rows above the new one stay where they were; the new row may push those below it.
      const above = seen.order.slice(0, seen.order.indexOf('e2e-steady-second'));
      expect(above.includes('e2e-steady-first'), `the rows in order: ${JSON.stringify(seen.order)}`);
      const moved = above.filter((id) => seen.seen[id] && seen.seen[id].max - seen.seen[id].min > 0.5);
      expect(moved.length === 0, `rows moved while the project opened: ${JSON.stringify(moved.map((id) => ({ id, ...seen.seen[id] })))}`);
    }, async () => {
      await driver.execute('if (window.__e2eRowWatch) window.__e2eRowWatch.running = false; return true;').catch(() => false);
      await invoke('project_close', { id: 'e2e-steady-second', confirmLive: false });
      await invoke('project_close', { id: 'e2e-steady-first', confirmLive: false });
    });
  });
}
