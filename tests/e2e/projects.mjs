// End-to-end check of the projects road: opening a project folder through the bridge answers the
// project and the page hears that projects changed.
import { mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';

export function projectChecks({ check, invoke, collect, events, waitFor, expect, expectEqual, home }) {
  check('opening a project answers it and the page hears projects_changed', async () => {
    const root = path.join(realpathSync(home), 'projects', 'shop');
    mkdirSync(path.join(root, '.morvaquentis'), { recursive: true });
    writeFileSync(path.join(root, '.morvaquentis', 'project.json'), JSON.stringify({ id: 'e2e-shop', name: 'Shop' }));

    expectEqual(await collect('projects_changed'), true, 'listen');
    const opened = await invoke('project_open', { root });
    expect(opened.ok, `project_open: ${JSON.stringify(opened.value)}`);
    expectEqual([opened.value.id, opened.value.name, opened.value.root, opened.value.open], ['e2e-shop', 'Shop', root, true],
      'the opened project');
    const heard = await waitFor('projects_changed', async () =>
      (await events('projects_changed')).find((e) => e.payload.projectIds.includes('e2e-shop')), 5000, 50);
    expectEqual(heard.payload, { projectIds: ['e2e-shop'] }, 'payload');
    const listed = await invoke('projects_list');
    expect(listed.ok && listed.value.some((p) => p.id === 'e2e-shop'), `projects_list: ${JSON.stringify(listed.value)}`);
  });
}
