// End-to-end check of the governance model dialog in the real window: a thread of an open project
// whose worktree is a governance root, made active from the tree, shows the engine's features
// (the quillaret stand-in, first on the program's PATH) under Governance › Model and tasks….
import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { prepareProject } from './projectScreens.mjs';

export function governanceDialogChecks({ check, driver, invoke, waitFor, expect, expectEqual, saveScreenshot, home }) {
  const exists = (selector) => driver.execute('return document.querySelector(arguments[0]) !== null;', [selector]);
  const texts = (selector) =>
    driver.execute('return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim());', [selector]);
  const pressMenuItem = (label) => driver.press({ selector: '[role=menuitem]', text: label });

  check('Governance › Model and tasks… shows the engine’s features for the active thread', async () => {
    const repo = path.join(realpathSync(home), 'repos', 'cart-engineering');
    const env = { ...process.env, HOME: home, GIT_CONFIG_NOSYSTEM: '1' };
    const git = (...args) => execFileSync('git', ['-C', repo, ...args], { env });
    mkdirSync(path.join(repo, 'model'), { recursive: true });
    git('init', '-q', '-b', 'main');
    writeFileSync(path.join(repo, 'model', 'state.json'), JSON.stringify({
      project: { name: 'cart' },
      features: [{
        id: 'F-CART', title: 'Shopping cart', status: 'open',
        tasks: [{ id: 'T-CART-1', kind: 'development', status: 'pending', branch: 'feat/cart', summary: 'Keep the cart' }],
      }],
    }));
    git('add', 'model/state.json');
    git('-c', 'user.name=E2E', '-c', 'user.email=e2e@example.com', 'commit', '-q', '-m', 'model');

    const root = prepareProject(home, 'gamma', { id: 'e2e-gamma', name: 'Gamma', description: '', externals: [] });
    const opened = await invoke('project_open', { root });
    expect(opened.ok, `project_open: ${JSON.stringify(opened.value)}`);
    const profiles = await invoke('profiles_list');
    expect(profiles.ok && profiles.value.length > 0, `profiles_list: ${JSON.stringify(profiles.value)}`);
    const created = await invoke('thread_create', {
      name: 'Cart model', description: '', agentProfileId: profiles.value[0].id,
      repos: [{ repo, role: 'governance' }], projectId: 'e2e-gamma',
    });
    expect(created.ok, `thread_create: ${JSON.stringify(created.value)}`);
    // Made outside the page: the page reads the threads again when the window gets the focus.
    await driver.execute("window.dispatchEvent(new Event('focus'));");
    const row = `.project-tree [data-thread-id="${created.value.id}"]`;
    await waitFor('the thread in the tree', () => exists(row), 10000);
    await driver.press(row);

    await driver.press('#menu-trigger-Governance');
    await waitFor('the menu entry enabled', () =>
      driver.execute(
        `const item = [...document.querySelectorAll('[role=menuitem]')].find((e) => e.textContent === arguments[0]);
         return Boolean(item) && item.getAttribute('aria-disabled') !== 'true' && !item.disabled;`,
        ['Model and tasks…']), 5000);
    await pressMenuItem('Model and tasks…');
    await waitFor('the features of the model', async () =>
      (await texts('[role=dialog] .governance .feature .title')).includes('Shopping cart'), 15000);
    expectEqual(await texts('[role=dialog] .governance .feature > summary .id'), ['F-CART'], 'the feature ids');
    expectEqual(await texts('[role=dialog] .governance .feature .task-head .id'), ['T-CART-1'], 'the task ids');
    await saveScreenshot('governance-model');
    await driver.press('[role=dialog] header .close');
    await waitFor('the dialog to close', async () => !(await exists('[role=dialog] .governance')), 5000);
  });
}
