// End-to-end check of a run: a thread's declared build started through the page, its output and
// its exit delivered to the page as events.
import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';

export function runChecks({ check, invoke, collect, events, waitFor, expect, expectEqual, home }) {
  check('a build started through the page delivers run_output and run_exit', async () => {
    const repo = path.join(realpathSync(home), 'repos', 'runs-app');
    const env = { ...process.env, HOME: home, GIT_CONFIG_NOSYSTEM: '1' };
    const git = (...args) => execFileSync('git', ['-C', repo, ...args], { encoding: 'utf8', env });
    mkdirSync(repo, { recursive: true });
    git('init', '-q', '-b', 'main');
    writeFileSync(path.join(repo, 'README.md'), 'app\n');
    git('add', 'README.md');
    git('-c', 'user.name=E2E', '-c', 'user.email=e2e@example.com', 'commit', '-q', '-m', 'first');

    const created = await invoke('thread_create', {
      name: 'Run build', description: '', agentProfileId: 'claude',
      repos: [{ repo, role: 'governed' }],
    });
    expect(created.ok, `thread_create: ${JSON.stringify(created.value)}`);
    const thread = created.value;
    const saved = await invoke('commands_save', {
      entry: { repo, build: { command: 'sh', args: ['-c', 'echo e2e-building; exit 3'] } },
    });
    expect(saved.ok, `commands_save: ${JSON.stringify(saved.value)}`);

    expectEqual(await collect('run_output', 'run_exit'), true, 'listen');
    const started = await invoke('run_start', { threadId: thread.id, kind: 'build', root: thread.roots[0].worktree });
    expect(started.ok, `run_start: ${JSON.stringify(started.value)}`);
    const { ordinal } = started.value;
    const exit = await waitFor('the run to end', async () =>
      (await events('run_exit')).find((e) => e.payload.ordinal === ordinal), 10000);
    const { threadId, kind, code } = exit.payload;
    expectEqual({ threadId, kind, code }, { threadId: thread.id, kind: 'build', code: 3 }, 'run_exit');
    const output = (await events('run_output'))
      .filter((e) => e.payload.ordinal === ordinal).map((e) => e.payload.data).join('');
    expect(output.includes('e2e-building'), `the build's output did not arrive: ${JSON.stringify(output)}`);
    const listed = await invoke('runs_list', { threadId: thread.id });
    expectEqual(listed.value.map((r) => r.exitCode), [3], 'runs_list');
  });
}
