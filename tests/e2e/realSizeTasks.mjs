// End-to-end checks of the task lists in the window at its default size, in the light and the
// dark theme: in the application tasks panel and in a thread's tasks tab every task's title keeps
// a readable width inside its row, the state select shows the state's name, actions hidden at
// rest keep their room but take no clicks, and hovering a row leaves its state select where it
// was; in the panel long texts wrap whole, a task the tool server writes arrives
// with its title, and the Add task dialog takes typing at once.
import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync } from 'node:fs';
import path from 'node:path';
import { focusProject, gitEnv, pageHelpers, prepareProject, themeSwitch, threadLabel } from './projectScreens.mjs';
import { PAGE_READY_MS } from './limits.mjs';
import { bodyThenCleanUp } from './webdriver.mjs';

// Long enough to wrap, and with a word longer than the panel is wide.
const LONG_TASK = 'Write the guide for new users of TheApplicationTasksPanelAndItsNeighbouringStylesheets, with the screens they meet first';
const AGENT_TASK = 'Check the export of invoices';
const THREAD = 'Release notes';

// What each row of a task list shows, measured as drawn: the application panel's list, or else
// the stage's tasks tab.
const MEASURE = `
  const list = [...document.querySelectorAll('.tasks-tab')].find((e) => !e.hidden && Boolean(e.closest('.tasks-panel')) === arguments[0]);
  const edge = list.getBoundingClientRect();
  const rem = parseFloat(getComputedStyle(document.documentElement).fontSize);
  const canvas = document.createElement('canvas').getContext('2d');
  const rows = [...list.querySelectorAll('.task-row')].map((row) => {
    const box = row.getBoundingClientRect();
    const bodyElement = row.querySelector('.mq-row-body');
    const body = bodyElement.getBoundingClientRect();
    const label = row.querySelector('.mq-check-label');
    const select = row.querySelector('.state select');
    const style = getComputedStyle(select);
    canvas.font = style.font;
    const room = select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const state = select.selectedOptions[0].textContent;
    const edit = row.querySelector('.task-action[aria-label^="Edit "]');
    const spot = edit.getBoundingClientRect();
    const under = document.elementFromPoint(spot.left + spot.width / 2, spot.top + spot.height / 2);
    return {
      text: label.textContent,
      title: Math.round(body.width),
      readable: body.width >= 10 * rem - 1,
      inside: box.left >= edge.left - 0.5 && box.right <= edge.right + 0.5,
      whole: [label, bodyElement].every((e) => e.scrollWidth <= e.clientWidth + 1 && e.scrollHeight <= e.clientHeight + 1),
      lines: Math.round(label.getBoundingClientRect().height / parseFloat(getComputedStyle(label).lineHeight)),
      state: { shown: room + 0.5 >= canvas.measureText(state).width, width: Math.round(select.getBoundingClientRect().width), state },
      // At rest an action is unseen but keeps its room, and a click there does not reach it.
      resting: row.matches(':hover, :focus-within') ? null : { room: spot.width, seen: getComputedStyle(edit).visibility !== 'hidden', clicked: Boolean(under && edit.contains(under)) },
    };
  });
  return { rows, scrolls: list.scrollWidth > list.clientWidth + 1 };`;

export function realSizeTaskChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home, binary }) {
  // The tool server of the same build as the program under test: <build>/src/<app or shell>/<program>
  // beside <build>/mcp/morvaquentis-mcp.
  const toolServer = path.resolve(path.dirname(binary), '../../mcp/morvaquentis-mcp');
  const { exists, pressText } = pageHelpers(driver);
  const toggle = 'footer .status-toggle[aria-label="application tasks"]';

  const setTheme = themeSwitch({ driver, expect, waitFor });

  // The tool server adds a task the way an agent does, straight into the general list.
  const addThroughToolServer = (title, project) => {
    const call = { jsonrpc: '2.0', id: 1, method: 'tools/call', params: { name: 'create_task', arguments: { title, project, priority: 'medium' } } };
    const answer = execFileSync(toolServer, [], {
      input: `${JSON.stringify(call)}\n`,
      encoding: 'utf8',
      env: { ...process.env, HOME: home, QUILLARET_HOME: path.join(home, 'quillaret') },
    });
    expect(JSON.parse(answer).result?.structuredContent?.ok === true, `create_task: ${answer}`);
  };

  // Keys pressed as a user presses them, into whatever holds the focus.
  const typeKeys = (text) =>
    driver.request('POST', driver.s('/actions'), {
      actions: [{ type: 'key', id: 'keyboard', actions: [...text].flatMap((key) => [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }]) }],
    });

  // Measures one list after a screenshot of it; returns its rows.
  async function measure(where, panel, problems) {
    await driver.executeAsync('requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)));');
    await saveScreenshot(`real-size-${where}`);
    const { rows, scrolls } = await driver.execute(MEASURE, [panel]);
    if (scrolls) problems.push(`${where}: the list scrolls sideways`);
    for (const row of rows) {
      const what = `${where}: "${row.text}"`;
      if (!row.readable) problems.push(`${what} has a ${row.title} px title`);
      if (!row.inside) problems.push(`${what} runs past its list`);
      if (panel && !row.whole) problems.push(`${what} is cut`);
      if (!row.state.shown) problems.push(`${what}: the state "${row.state.state}" has a ${row.state.width} px select`);
      if (row.resting && (row.resting.room <= 0 || row.resting.seen || row.resting.clicked)) problems.push(`${what}: an action at rest ${JSON.stringify(row.resting)}`);
    }
    if (!rows.some((row) => row.text === LONG_TASK)) problems.push(`${where}: the long task is missing`);
    return rows;
  }

  // The pointer rests away from the list, then goes over a row's text: the row's state select
  // stays where it was, so a click aimed at it never lands on a button that hovering showed.
  async function hoverKeepsState(where, panel, problems) {
    const pointer = (actions) => driver.request('POST', driver.s('/actions'), {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
    }).then(() => driver.request('DELETE', driver.s('/actions')));
    const selectBox = () => driver.execute(
      `const list = [...document.querySelectorAll('.tasks-tab')].find((e) => !e.hidden && Boolean(e.closest('.tasks-panel')) === arguments[0]);
       const row = list.querySelector('.task-row');
       const box = row.querySelector('.state select').getBoundingClientRect();
       return { left: box.left, top: box.top, width: box.width, height: box.height, hovered: row.matches(':hover'),
                actions: [...row.querySelectorAll('.task-action')].map((e) => getComputedStyle(e).visibility) };`, [panel]);
    await driver.execute('document.activeElement?.blur(); return true;');
    await pointer([{ type: 'pointerMove', origin: 'viewport', x: 2, y: 300 }]);
    const before = await selectBox();
    const text = await driver.execute(
      `const list = [...document.querySelectorAll('.tasks-tab')].find((e) => !e.hidden && Boolean(e.closest('.tasks-panel')) === arguments[0]);
       const box = list.querySelector('.task-row .text').getBoundingClientRect();
       return { x: Math.round(box.left + Math.min(20, box.width / 2)), y: Math.round(box.top + box.height / 2) };`, [panel]);
    await pointer([{ type: 'pointerMove', origin: 'viewport', x: text.x, y: text.y, duration: 100 }]);
    const after = await selectBox();
    await saveScreenshot(`real-size-${where}-hovered`);
    if (before.hovered || !after.hovered) problems.push(`${where}: the hover did not take (${before.hovered} → ${after.hovered})`);
    if (!after.actions.every((v) => v === 'visible')) problems.push(`${where}: the hovered row's actions are ${after.actions.join(', ')}`);
    const moved = ['left', 'top', 'width', 'height'].filter((side) => Math.abs(before[side] - after[side]) > 0.5);
    if (moved.length > 0) problems.push(`${where}: hovering the row moved its state select from ${JSON.stringify(before)} to ${JSON.stringify(after)}`);
    await pointer([{ type: 'pointerMove', origin: 'viewport', x: 2, y: 300 }]);
  }

  async function tour(theme, problems) {
    await measure(`thread-tasks-${theme}`, false, problems);
    await hoverKeepsState(`thread-tasks-${theme}`, false, problems);
    await driver.press(toggle);
    await waitFor('the tool server’s task in the panel', () =>
      driver.execute("return [...document.querySelectorAll('.tasks-panel .task-row .text')].some((e) => e.textContent === arguments[0]);", [AGENT_TASK]), 10000, 200);
    const rows = await measure(`tasks-${theme}`, true, problems);
    await hoverKeepsState(`tasks-${theme}`, true, problems);
    const long = rows.find((row) => row.text === LONG_TASK);
    if (long && long.lines < 2) problems.push(`${theme}: the long task does not wrap`);

    // What the user types on opening the Add task dialog lands in its title.
    await bodyThenCleanUp(async () => {
      await driver.press('.tasks-panel .new-task button');
      await waitFor('the task editor', () => exists('[role=dialog] .task-editor'), 5000);
      await typeKeys('Plan');
      await saveScreenshot(`real-size-add-task-${theme}`);
      const typed = await driver.execute("return document.getElementById('task-title').value;");
      if (typed !== 'Plan') problems.push(`${theme}: typing into the Add task dialog gave the title "${typed}"`);
    }, async () => {
      await pressText('.task-editor .actions button', 'cancel', { ifShown: true });
      await waitFor('the editor to close', async () => !(await exists('[role=dialog]')), 5000);
    }).catch((error) => problems.push(`${theme}: the Add task dialog: ${error.message}`));
    await driver.press(toggle);
  }

  // A thread of the project with two tasks in its register, its tasks tab shown on the stage.
  async function threadWithTasks(repo) {
    const profiles = await invoke('profiles_list');
    const created = await invoke('thread_create', {
      name: THREAD, description: '', agentProfileId: profiles.value[0].id,
      repos: [{ repo, role: 'governance' }], branch: null, specLevel: null, projectId: 'e2e-real-size',
    });
    expect(created.ok, `thread_create: ${JSON.stringify(created.value)}`);
    const threadId = created.value.id;
    for (const [text, priority] of [[LONG_TASK, 'high'], ['Tag the release', undefined]]) {
      const added = await invoke('thread_task_add', { threadId, text, priority });
      expect(added.ok, `thread_task_add: ${JSON.stringify(added.value)}`);
    }
    await driver.execute("window.dispatchEvent(new Event('focus')); return true;");
    await driver.press(threadLabel(threadId), { what: 'the thread\'s row' });
    // Found by its accessible name, which gives the thread's id until the window has the thread's
    // name; on a narrow stage the tab may lie past the strip's visible end.
    await driver.press({
      script: "return [...document.querySelectorAll('.tab-strip button.mq-tab')].find((b) => args[0].includes(b.getAttribute('aria-label')));",
      args: [[`tasks of ${THREAD}`, `tasks of ${threadId}`]],
    }, { what: 'the tasks tab', within: 20000 });
    await waitFor('the register', () => driver.execute(
      "return [...document.querySelectorAll('.tasks-tab .task-row .text')].some((e) => !e.closest('.tasks-panel') && e.getBoundingClientRect().width > 0);"), 10000, 200);
  }

  check('the application tasks at the default window size: readable titles, states shown, typing into Add task', async () => {
    // Run alone, this check may find the start-up splash still over the window.
    await waitFor('the splash to go', () => driver.execute("return document.getElementById('splash') === null"), PAGE_READY_MS, 200);
    const size = await driver.execute('return [window.innerWidth, window.innerHeight];');
    expect(size[0] <= 1100 && size[1] <= 720, `the window is ${size.join('×')}`);
    const repo = path.join(realpathSync(home), 'real-size-repos', 'notes');
    mkdirSync(repo, { recursive: true });
    const git = (...args) => execFileSync('git', ['-C', repo, ...args], { encoding: 'utf8', env: gitEnv(home) });
    git('init', '-q', '-b', 'main');
    git('-c', 'user.name=E2E', '-c', 'user.email=e2e@example.com', 'commit', '-q', '--allow-empty', '-m', 'first');
    const root = prepareProject(home, 'real-size', { id: 'e2e-real-size', name: 'Real size', description: '', externals: [{ path: repo }] });
    expect((await invoke('project_open', { root })).ok, 'project_open');
    await bodyThenCleanUp(async () => {
      await focusProject(driver, waitFor, 'e2e-real-size', 'Real size');
      const added = await invoke('task_add', { text: LONG_TASK, project: root, priority: 'high' });
      expect(added.ok, `task_add: ${JSON.stringify(added.value)}`);
      const planned = added.value.find((task) => task.text === LONG_TASK);
      expect((await invoke('task_state', { taskId: planned.id, state: 'implementing' })).ok, 'task_state');
      addThroughToolServer(AGENT_TASK, root);
      await threadWithTasks(repo);
      const problems = [];
      await tour('light', problems);
      await setTheme(true);
      await bodyThenCleanUp(() => tour('dark', problems), () => setTheme(false));
      expect(problems.length === 0, problems.join('; '));
    }, async () => {
      if (await exists(`${toggle}.active`)) await driver.press(toggle);
      await invoke('project_close', { id: 'e2e-real-size', confirmLive: false });
    });
  });
}
