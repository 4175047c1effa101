// End-to-end checks of the git road that the git views take, in the real window on a
// temporary repository: the repository watcher's report reaching the page, status, staging,
// committing, the log with a merge, and a commit's patch.
import { execFileSync } from 'node:child_process';
import { realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { gitEnv, makeLocalRepository } from './projectScreens.mjs';

export function gitChecks({ check, invoke, collect, events, driver, waitFor, expect, expectEqual, home }) {
  // The watcher matches changes by the path as given, so the repository's real path is used.
  const repo = path.join(realpathSync(home), 'repos', 'shop');
  const env = gitEnv(home);
  const gitIn = (cwd, ...args) => execFileSync('git', ['-C', cwd, ...args], { encoding: 'utf8', env }).trim();
  const git = (...args) => gitIn(repo, ...args);
  const answer = async (name, args) => {
    const result = await invoke(name, args);
    expect(result.ok, `${name}: ${JSON.stringify(result.value)}`);
    return result.value;
  };
  const pageNow = () => driver.execute('return performance.now();');

  check('a file changed on disk reaches the page as a status change within about a second', async () => {
    makeLocalRepository(gitIn, repo, { 'README.md': 'shop\n' });

    expectEqual(await collect('git_status_changed'), true, 'listen');
    expectEqual(await invoke('git_watch', { roots: [repo] }), { ok: true, value: null }, 'git_watch');
    const before = await pageNow();
    writeFileSync(path.join(repo, 'cart.ts'), 'export const cart = [];\n');
    const report = await waitFor('the status change', async () =>
      (await events('git_status_changed')).find((e) => e.at > before && e.payload.root === repo), 5000, 50);
    const late = report.at - before;
    // About half a second on a quiet machine (400 ms of quiet, then the next 100 ms tick); the
    // bound leaves room for a loaded CI machine while still catching a debounce that never settles.
    expect(late < 3000, `the change was reported after ${Math.round(late)} ms`);

    const status = await answer('git_status', { root: repo });
    expectEqual(status.branch, 'main', 'branch');
    expectEqual(status.unstaged, [{ path: 'cart.ts', state: 'untracked' }], 'unstaged');
    expectEqual(status.staged, [], 'staged');
  });

  check('staging and committing put the commit at the head of the log', async () => {
    expectEqual(await invoke('git_add', { root: repo, path: 'cart.ts' }), { ok: true, value: null }, 'git_add');
    const staged = await answer('git_status', { root: repo });
    expectEqual(staged.staged, [{ path: 'cart.ts', state: 'added' }], 'staged after the add');
    const created = await answer('git_commit', { root: repo, message: 'add the cart' });
    expectEqual(created.sha, git('rev-parse', 'HEAD'), 'the new commit');
    const log = await answer('git_log', { root: repo, limit: 100 });
    expectEqual(log.map((commit) => commit.summary), ['add the cart', 'first'], 'log subjects');
    expectEqual(log[0].parents, [git('rev-parse', 'HEAD~1')], 'parents');
    const clean = await answer('git_status', { root: repo });
    expectEqual([clean.staged, clean.unstaged], [[], []], 'status after the commit');
  });

  check('a merge shows in the log with both parents and its patch can be read', async () => {
    git('checkout', '-q', '-b', 'feature/pay');
    writeFileSync(path.join(repo, 'pay.ts'), 'export const pay = () => 0;\n');
    git('add', 'pay.ts');
    git('commit', '-q', '-m', 'pay');
    git('checkout', '-q', 'main');
    writeFileSync(path.join(repo, 'README.md'), 'shop\n\nA small shop.\n');
    git('commit', '-q', '-am', 'describe the shop');
    git('merge', '-q', '--no-ff', '-m', 'merge the payments', 'feature/pay');

    const log = await answer('git_log', { root: repo, limit: 100 });
    const [merge] = log;
    expectEqual(merge.summary, 'merge the payments', 'head of the log');
    expectEqual(merge.parents, [git('rev-parse', 'HEAD^1'), git('rev-parse', 'HEAD^2')], 'merge parents');
    expect(log.some((commit) => commit.summary === 'pay'), 'the merged branch is in the log');
    const side = await answer('git_log', { root: repo, limit: 100, rev: 'feature/pay' });
    expectEqual(side[0].summary, 'pay', 'log of the other branch');

    const first = log.find((commit) => commit.summary === 'pay');
    const patch = await answer('git_commit_diff', { root: repo, sha: first.sha });
    expect(patch.diff.includes('+export const pay = () => 0;'), `patch: ${patch.diff}`);
    expectEqual(await invoke('git_watch', { roots: [] }), { ok: true, value: null }, 'git_watch []');
  });
}
