// End-to-end check of orphan worktrees through the bridge: a project with two slots that no
// record names is listed, one slot is removed, and its progress and finished events reach the
// page in that order.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';

export function orphanChecks({ check, invoke, collect, events, waitFor, expect, expectEqual, home }) {
  check('orphan worktrees: a listed slot is removed, its progress then its end reaching the page', async () => {
    const root = path.join(realpathSync(home), 'repos', 'attic');
    const env = { ...process.env, HOME: home, GIT_CONFIG_NOSYSTEM: '1' };
    const git = (...args) => execFileSync('git', ['-C', root, ...args], { env });
    mkdirSync(path.join(root, '.morvaquentis'), { recursive: true });
    writeFileSync(path.join(root, '.morvaquentis', 'project.json'), JSON.stringify({ id: 'attic', name: 'attic' }));
    git('init', '-q', '-b', 'main');
    writeFileSync(path.join(root, '.gitignore'), '.worktrees/\n.morvaquentis/\n');
    git('add', '.gitignore');
    git('-c', 'user.name=E2E', '-c', 'user.email=e2e@example.com', 'commit', '-q', '-m', 'first');
    const slot = (name) => path.join(root, '.worktrees', 'attic', name);
    git('worktree', 'add', '-q', slot('one'), '-b', 'one');
    git('worktree', 'add', '-q', slot('two'), '-b', 'two');
    const opened = await invoke('project_open', { root });
    expect(opened.ok, `project_open: ${JSON.stringify(opened.value)}`);

    const listed = await invoke('worktrees_orphans_list', { projectId: 'attic' });
    expect(listed.ok, `worktrees_orphans_list: ${JSON.stringify(listed.value)}`);
    expectEqual(listed.value.worktrees.map((w) => [w.path, w.class, w.removable]),
      [[slot('one'), 'unowned', true], [slot('two'), 'unowned', true]], 'the listed slots');

    expectEqual(await collect('worktrees_orphans_progress', 'worktrees_orphans_finished'), true, 'listen');
    expectEqual(await invoke('worktrees_orphans_remove', {
      projectId: 'attic', paths: [slot('one')], confirmDirty: false, confirmUnmerged: false, confirmStopSessions: false,
    }), { ok: true, value: null }, 'worktrees_orphans_remove');
    const finished = await waitFor('worktrees_orphans_finished', async () =>
      (await events('worktrees_orphans_finished')).find((e) => e.payload.projectId === 'attic'), 15000, 50);
    const { projectId, ok, removed, leftBehind, refusal } = finished.payload;
    expectEqual({ projectId, ok, removed, leftBehind, refusal },
      { projectId: 'attic', ok: true, removed: [slot('one')], leftBehind: [], refusal: null }, 'the finished payload');
    const progress = (await events('worktrees_orphans_progress')).filter((e) => e.payload.projectId === 'attic');
    expectEqual(progress.map(({ payload: { phase, done, total, path: at } }) => ({ phase, done, total, at })),
      [{ phase: 'removing', done: 0, total: 1, at: slot('one') }], 'the progress payloads');
    expect(progress[0].at <= finished.at, 'the progress came after the end');
    expect(!existsSync(slot('one')), `${slot('one')} is still there`);
    expect(existsSync(slot('two')), `${slot('two')} is gone too`);
  });
}
