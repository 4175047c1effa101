// End-to-end check of the governance model's road in the real window: a watched governance
// root, an edit of its model files reaching the page, and the model read again from the engine
// (the quillaret stand-in, first on the program's PATH).
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';

export function governanceChecks({ check, invoke, collect, events, waitFor, expect, expectEqual, home, engineLog }) {
  // The watcher matches changes by the path as given, so the root's real path is used.
  const root = path.join(realpathSync(home), 'repos', 'shop-engineering');
  const modelRuns = () => readFileSync(engineLog, 'utf8').split('\n').filter((line) => line.includes('"argv": ["model"')).length;
  const model = async () => {
    const result = await invoke('governance_model', { root });
    expect(result.ok, `governance_model: ${JSON.stringify(result.value)}`);
    return result.value;
  };

  check('an edit under features/ reaches the page as governance_changed and the model is read again', async () => {
    mkdirSync(path.join(root, 'model'), { recursive: true });
    execFileSync('git', ['init', '-q', root], { env: { ...process.env, HOME: home } });
    writeFileSync(path.join(root, 'model', 'state.json'),
      JSON.stringify({ project: { name: 'shop' }, features: [{ id: 'F1', status: 'open', tasks: [{ id: 'T1' }] }] }));

    expectEqual(await collect('governance_changed'), true, 'listen');
    expectEqual(await invoke('git_watch', { roots: [root] }), { ok: true, value: null }, 'git_watch');
    const first = await model();
    expectEqual([first.project.name, first.features.map((f) => f.id)], ['shop', ['F1']], 'the model');
    await model();
    expectEqual(modelRuns(), 1, 'engine runs after a cache hit');

    mkdirSync(path.join(root, 'features'), { recursive: true });
    writeFileSync(path.join(root, 'features', 'F1.md'), '# F1\n');
    await waitFor('the governance change', async () =>
      (await events('governance_changed')).find((e) => e.payload.root === root), 5000, 50);
    await model();
    expectEqual(modelRuns(), 2, 'engine runs after the change');
  });
}
