// End-to-end checks of the application tasks panel in the window at its default size, in the
// light and the dark theme: every task's title keeps a readable width inside its row, long texts
// wrap whole, the state select shows the state's name, actions hidden at rest take no room, a
// task the tool server writes arrives with its title, and the Add task dialog takes typing at once.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { pageHelpers, prepareProject } from './projectScreens.mjs';

const toolServer = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../build/mcp/morvaquentis-mcp');
const LONG_TASK = 'Write the guide for new users, with the screens they meet first and what each one of them is for';
const AGENT_TASK = 'Check the export of invoices';

// What each row of the panel shows, measured as drawn.
const MEASURE = `
  const panel = document.querySelector('.tasks-panel');
  const list = panel.querySelector('.tasks-tab');
  const rem = parseFloat(getComputedStyle(document.documentElement).fontSize);
  const canvas = document.createElement('canvas').getContext('2d');
  const rows = [...panel.querySelectorAll('.task-row')].map((row) => {
    const box = row.getBoundingClientRect();
    const body = row.querySelector('.mq-row-body').getBoundingClientRect();
    const label = row.querySelector('.mq-check-label');
    const select = row.querySelector('.state select');
    const style = getComputedStyle(select);
    canvas.font = style.font;
    const room = select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const state = select.selectedOptions[0].textContent;
    const edit = row.querySelector('.task-action[aria-label^="Edit "]').getBoundingClientRect();
    return {
      text: label.textContent,
      title: Math.round(body.width),
      readable: body.width >= 10 * rem - 1,
      inside: box.left >= panel.getBoundingClientRect().left - 0.5 && box.right <= list.getBoundingClientRect().right + 0.5,
      whole: label.scrollWidth <= label.clientWidth + 1 && label.scrollHeight <= label.clientHeight + 1,
      lines: Math.round(label.getBoundingClientRect().height / parseFloat(getComputedStyle(label).lineHeight)),
      state: { shown: room + 0.5 >= canvas.measureText(state).width, width: Math.round(select.getBoundingClientRect().width), state },
      restingActions: row.matches(':hover, :focus-within') ? 0 : edit.width,
    };
  });
  return { rows, scrolls: list.scrollWidth > list.clientWidth + 1 };`;

export function realSizeTaskChecks({ check, driver, invoke, waitFor, expect, saveScreenshot, home }) {
  const { exists, clickText } = pageHelpers(driver);
  const toggle = 'footer .status-toggle[aria-label="application tasks"]';

  async function setTheme(dark) {
    await driver.click('#menu-trigger-View');
    expect(await clickText('[role=menuitem]', 'View settings…'), 'no View settings entry');
    await waitFor('the view settings', () => exists('[role=dialog][aria-label="View settings"]'), 5000);
    await driver.click(`.view-theme .mq-btn:nth-child(${dark ? 2 : 1})`);
    await waitFor('the theme', async () =>
      (await driver.execute("return document.documentElement.getAttribute('data-theme');")) === (dark ? 'dark' : null), 5000);
    await driver.click('[role=dialog] .close');
    await waitFor('the settings to close', async () => !(await exists('[role=dialog]')), 5000);
  }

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

  async function tour(theme, problems) {
    await driver.executeAsync('requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)));');
    await saveScreenshot(`real-size-tasks-${theme}`);
    const { rows, scrolls } = await driver.execute(MEASURE);
    if (scrolls) problems.push(`${theme}: the list scrolls sideways`);
    for (const row of rows) {
      const what = `${theme}: "${row.text}"`;
      if (!row.readable) problems.push(`${what} has a ${row.title} px title`);
      if (!row.inside) problems.push(`${what} runs past the panel`);
      if (!row.whole) problems.push(`${what} is cut`);
      if (!row.state.shown) problems.push(`${what}: the state "${row.state.state}" has a ${row.state.width} px select`);
      if (row.restingActions > 0) problems.push(`${what}: a hidden action takes ${Math.round(row.restingActions)} px at rest`);
    }
    const long = rows.find((row) => row.text === LONG_TASK);
    if (!long || long.lines < 2) problems.push(`${theme}: the long task does not wrap (${long?.lines} lines)`);
    if (!rows.some((row) => row.text === AGENT_TASK)) problems.push(`${theme}: the tool server's task is missing`);

    // What the user types on opening the Add task dialog lands in its title.
    await driver.click('.tasks-panel .new-task button');
    await waitFor('the task editor', () => exists('[role=dialog] .task-editor'), 5000);
    await typeKeys('Plan');
    await saveScreenshot(`real-size-add-task-${theme}`);
    const typed = await driver.execute("return document.getElementById('task-title').value;");
    if (typed !== 'Plan') problems.push(`${theme}: typing into the Add task dialog gave the title "${typed}"`);
    expect(await clickText('.task-editor .actions button', 'cancel'), 'no cancel button');
    await waitFor('the editor to close', async () => !(await exists('[role=dialog]')), 5000);
  }

  check('the application tasks at the default window size: readable titles, states shown, typing into Add task', async () => {
    const size = await driver.execute('return [window.innerWidth, window.innerHeight];');
    expect(size[0] <= 1100 && size[1] <= 720, `the window is ${size.join('×')}`);
    const root = prepareProject(home, 'real-size', { id: 'e2e-real-size', name: 'Real size', description: '', externals: [] });
    expect((await invoke('project_open', { root })).ok, 'project_open');
    const group = '.project-tree .tree-group[data-drop-project="e2e-real-size"] > .tree-node';
    await waitFor('the project in the tree', () => exists(group), 10000);
    await driver.click(group);
    try {
      const added = await invoke('task_add', { text: LONG_TASK, project: root, priority: 'high' });
      expect(added.ok, `task_add: ${JSON.stringify(added.value)}`);
      const planned = added.value.find((task) => task.text === LONG_TASK);
      expect((await invoke('task_state', { taskId: planned.id, state: 'implementing' })).ok, 'task_state');
      addThroughToolServer(AGENT_TASK, root);
      await driver.click(toggle);
      await waitFor('the tool server’s task in the panel', () =>
        driver.execute("return [...document.querySelectorAll('.tasks-panel .task-row .text')].some((e) => e.textContent === arguments[0]);", [AGENT_TASK]), 10000, 200);
      const problems = [];
      await tour('light', problems);
      await setTheme(true);
      try {
        await tour('dark', problems);
      } finally {
        await setTheme(false);
      }
      expect(problems.length === 0, problems.join('; '));
    } finally {
      if (await exists(`${toggle}.active`)) await driver.click(toggle);
      await invoke('project_close', { id: 'e2e-real-size', confirmLive: false });
    }
  });
}
