// End-to-end checks of runs: a thread's declared build started through the page, its output and
// its exit delivered to the page as events; a chain whose finish reports into the run's output.
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { bodyThenCleanUp } from './webdriver.mjs';

const standins = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'standins');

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

  check('a chain run\'s finish lines and its run_exit with the step reach the page', async () => {
    const base = path.join(realpathSync(home), 'repos');
    const env = { ...process.env, HOME: home, GIT_CONFIG_NOSYSTEM: '1' };
    const git = (dir, ...args) => execFileSync('git', ['-C', dir, ...args], { encoding: 'utf8', env });
    const repository = (name) => {
      const dir = path.join(base, name);
      mkdirSync(dir, { recursive: true });
      git(dir, 'init', '-q', '-b', 'main');
      writeFileSync(path.join(dir, 'README.md'), `${name}\n`);
      git(dir, 'add', 'README.md');
      git(dir, '-c', 'user.name=E2E', '-c', 'user.email=e2e@example.com', 'commit', '-q', '-m', 'first');
      return dir;
    };
    // The governed repository publishes the chain's branch; the governance one has no origin, so
    // the approved chain's publication fails and says so in the run's output.
    const code = repository('chain-code');
    const gov = repository('chain-gov');
    execFileSync('git', ['init', '-q', '--bare', path.join(base, 'chain-code.git')], { env });
    git(code, 'remote', 'add', 'origin', path.join(base, 'chain-code.git'));
    git(code, 'push', '-q', '-u', 'origin', 'main');
    const runner = path.join(home, 'kestrune-e2e');
    writeFileSync(runner, `#!/bin/sh\nexec ${path.join(standins, 'vzk')} "$@"\n`);
    chmodSync(runner, 0o755);
    const before = await invoke('preferences_load');
    expect(before.ok, `preferences_load: ${JSON.stringify(before.value)}`);
    expect((await invoke('preferences_save', { preferences: { kestruneExe: runner } })).ok, 'preferences_save');
    await bodyThenCleanUp(async () => {
      const created = await invoke('thread_create', {
        name: 'Chain run', description: 'chain it', agentProfileId: 'claude',
        repos: [{ repo: gov, role: 'governance' }, { repo: code, role: 'governed' }],
      });
      expect(created.ok, `thread_create: ${JSON.stringify(created.value)}`);
      const thread = created.value;
      expectEqual(await collect('run_output', 'run_exit'), true, 'listen');
      const started = await invoke('run_start', {
        threadId: thread.id, kind: 'vzk', root: '', mode: 'chain', profile: 'a', repo: code,
      });
      expect(started.ok, `run_start: ${JSON.stringify(started.value)}`);
      const { ordinal } = started.value;
      const exit = await waitFor('the chain to finish', async () =>
        (await events('run_exit')).find((e) => e.payload.ordinal === ordinal), 20000);
      const { threadId, kind, code: exitCode, step } = exit.payload;
      expectEqual({ threadId, kind, exitCode, step }, { threadId: thread.id, kind: 'vzk', exitCode: null, step: 3 },
        'run_exit');
      const output = (await events('run_output'))
        .filter((e) => e.payload.ordinal === ordinal).map((e) => e.payload.data).join('');
      expect(output.includes('kestrune duo'), `the runner's output did not arrive: ${JSON.stringify(output)}`);
      const finish = output.lastIndexOf('git error: pushing');
      expect(finish > output.indexOf('kestrune duo') && output.endsWith('\r\n'),
        `the finish's line did not end the output: ${JSON.stringify(output)}`);
    }, async () => {
      await invoke('preferences_save', { preferences: before.value });
    });
  });
}
