// End-to-end checks of threads and profiles through the bridge: a fresh home holds the shipped
// profiles, and a thread made and deleted from the page, whose end reaches the page as
// thread_delete_finished.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const shipped = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../agents');

export function threadChecks({ check, driver, invoke, collect, events, waitFor, expect, expectEqual, home }) {
  check('a fresh home lists the shipped profiles', async () => {
    const listed = await invoke('profiles_list');
    expect(listed.ok, `profiles_list: ${JSON.stringify(listed.value)}`);
    const ids = readdirSync(shipped)
      .filter((name) => name.endsWith('.json'))
      .map((name) => JSON.parse(readFileSync(path.join(shipped, name), 'utf8')).id)
      .sort();
    expect(ids.length > 0, 'nothing is shipped');
    expectEqual(listed.value.map((profile) => profile.id).sort(), ids, 'the listed profiles');
  });

  check('thread_create and thread_delete through the bridge; thread_delete_finished reaches the page', async () => {
    const repo = path.join(realpathSync(home), 'repos', 'notes');
    const env = { ...process.env, HOME: home, GIT_CONFIG_NOSYSTEM: '1' };
    const git = (...args) => execFileSync('git', ['-C', repo, ...args], { env });
    mkdirSync(repo, { recursive: true });
    git('init', '-q', '-b', 'main');
    writeFileSync(path.join(repo, 'notes.md'), 'notes\n');
    git('add', 'notes.md');
    git('-c', 'user.name=E2E', '-c', 'user.email=e2e@example.com', 'commit', '-q', '-m', 'first');

    const created = await invoke('thread_create', {
      name: 'Bridge Notes', description: '', agentProfileId: 'claude-code', repos: [{ repo, role: 'governed' }],
    });
    expect(created.ok, `thread_create: ${JSON.stringify(created.value)}`);
    const thread = created.value;
    const worktree = thread.roots[0].worktree;
    expectEqual([thread.name, thread.branch, existsSync(path.join(worktree, 'notes.md'))], ['Bridge Notes', 'bridge-notes', true],
      'the new thread');
    const listed = await invoke('threads_list');
    expect(listed.ok && listed.value.some((t) => t.id === thread.id), `threads_list: ${JSON.stringify(listed.value)}`);

    expectEqual(await collect('thread_delete_finished'), true, 'listen');
    expectEqual(await invoke('thread_delete', { id: thread.id, confirmDirty: false, confirmUnmerged: false }),
      { ok: true, value: null }, 'thread_delete');
    await waitFor('thread_delete_finished', async () =>
      (await events('thread_delete_finished')).find((e) => e.payload.id === thread.id), 15000, 50);
    // The payload's text as the page holds it: WebDriver's own answer does not keep key order.
    const text = await driver.execute(
      `const found = window.__e2eEvents.find((e) => e.event === 'thread_delete_finished' && e.payload.id === arguments[0]);
       return JSON.stringify(found.payload);`,
      [thread.id],
    );
    expectEqual(text, JSON.stringify({ id: thread.id, ok: true, leftBehind: [] }), 'payload');
    expect(!existsSync(worktree), `the worktree ${worktree} is still there`);
    const after = await invoke('threads_list');
    expect(after.ok && !after.value.some((t) => t.id === thread.id), `threads_list after: ${JSON.stringify(after.value)}`);
  });
}
