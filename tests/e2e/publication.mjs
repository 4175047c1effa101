// End-to-end checks of a publication: a governance root's branch pushed through the page, its
// steps and its one finished event delivered to the page; and the publication bar of a thread's
// governance root pushing its branch and saying so.
import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { threadLabel } from './projectScreens.mjs';

export function publicationChecks({ check, invoke, collect, events, waitFor, expect, expectEqual, home }) {
  check('a publication started through the page delivers its steps and one publication_finished', async () => {
    const base = path.join(realpathSync(home), 'repos');
    const root = path.join(base, 'published-engineering');
    const origin = path.join(base, 'published-origin.git');
    const env = { ...process.env, HOME: home, GIT_CONFIG_NOSYSTEM: '1' };
    const git = (...args) => execFileSync('git', args, { encoding: 'utf8', env });
    mkdirSync(root, { recursive: true });
    git('init', '-q', '--bare', '-b', 'main', origin);
    git('-C', root, 'init', '-q', '-b', 'main');
    // The engine stand-in governs a folder that holds its state file.
    mkdirSync(path.join(root, 'model'));
    writeFileSync(path.join(root, 'model', 'state.json'), '{}');
    git('-C', root, 'add', '-A');
    git('-C', root, '-c', 'user.name=E2E', '-c', 'user.email=e2e@example.com', 'commit', '-q', '-m', 'first');
    git('-C', root, 'remote', 'add', 'origin', origin);
    git('-C', root, 'checkout', '-q', '-b', 'feature');

    const topology = await invoke('root_topology', { root });
    expect(topology.ok, `root_topology: ${JSON.stringify(topology.value)}`);
    expectEqual(topology.value.residence, 'github', 'residence');

    expectEqual(await collect('publication_step', 'publication_output', 'publication_finished'), true, 'listen');
    const started = await invoke('publication_start', { root });
    expect(started.ok, `publication_start: ${JSON.stringify(started.value)}`);
    const { operationId } = started.value;
    const mine = async (name) => (await events(name)).filter((e) => e.payload.operationId === operationId);
    await waitFor('the publication to finish', async () => (await mine('publication_finished')).length === 1, 15000);
    const steps = (await mine('publication_step')).map((e) => `${e.payload.step} ${e.payload.outcome}`);
    expectEqual(steps, ['stage skipped', 'commit skipped', 'push started', 'push ok'], 'steps');
    const [finished] = await mine('publication_finished');
    expectEqual({ ok: finished.payload.ok, root: finished.payload.root }, { ok: true, root }, 'publication_finished');
    expectEqual(git('-C', origin, 'rev-parse', 'feature'), git('-C', root, 'rev-parse', 'HEAD'), 'pushed');
    // Nothing more arrives for that publication.
    await new Promise((resolve) => setTimeout(resolve, 300));
    expectEqual((await mine('publication_finished')).length, 1, 'finished events');
  });
}

export function publicationBarChecks({ check, driver, invoke, waitFor, expect, expectEqual, home }) {
  check('the publication bar pushes a clean feature branch to its origin and shows "Published."', async () => {
    const base = path.join(realpathSync(home), 'publish-bar');
    const repo = path.join(base, 'engineering');
    const origin = path.join(base, 'engineering-origin.git');
    const env = { ...process.env, HOME: home, GIT_CONFIG_NOSYSTEM: '1' };
    const git = (...args) => execFileSync('git', args, { encoding: 'utf8', env }).trim();
    mkdirSync(path.join(repo, 'model'), { recursive: true });
    git('init', '-q', '--bare', '-b', 'main', origin);
    git('-C', repo, 'init', '-q', '-b', 'main');
    // The engine stand-in governs a folder that holds its state file.
    writeFileSync(path.join(repo, 'model', 'state.json'), '{}');
    git('-C', repo, 'add', '-A');
    git('-C', repo, '-c', 'user.name=E2E', '-c', 'user.email=e2e@example.com', 'commit', '-q', '-m', 'first');
    git('-C', repo, 'remote', 'add', 'origin', origin);
    git('-C', repo, 'push', '-q', 'origin', 'main');

    const created = await invoke('thread_create', {
      name: 'Publish bar', description: '', agentProfileId: 'claude',
      repos: [{ repo, role: 'governance' }], branch: null, specLevel: null, projectId: null,
    });
    expect(created.ok, `thread_create: ${JSON.stringify(created.value)}`);
    const thread = created.value;
    const worktree = thread.roots[0].worktree;
    const branch = git('-C', worktree, 'rev-parse', '--abbrev-ref', 'HEAD');
    // The page reads the thread list again when the window gets the focus.
    await driver.execute("window.dispatchEvent(new Event('focus')); return true;");
    await driver.press(threadLabel(thread.id), { what: 'the thread\'s row', within: 15000 });
    await waitFor('the thread selected in the tree', () => driver.execute(
      `return document.querySelector('[data-thread-id="' + arguments[0] + '"]')?.getAttribute('aria-selected') === 'true';`, [thread.id]), 15000);
    // The bar reads the thread's git state first, which a loaded machine slows down.
    await driver.press({ selector: '.publish-row button', text: 'push' }, { within: 30000 });
    // "publishing…" while it runs, then the verdict.
    const published = await waitFor('the verdict of the bar', async () => {
      const said = await driver.execute(
        "return [...document.querySelectorAll('.publish-row [role=status]')].map((b) => b.textContent).join(' | ');");
      return said.includes('Published.') || said.includes('failed') ? said : null;
    }, 60000, 100);
    expect(published.includes('Published.'), `the bar says ${published}`);
    expectEqual(git('-C', origin, 'rev-parse', branch), git('-C', worktree, 'rev-parse', 'HEAD'), 'pushed');
    expectEqual(git('-C', worktree, 'rev-parse', '--abbrev-ref', `${branch}@{upstream}`), `origin/${branch}`, 'upstream');
    // The checks after this one find the output hidden, as it was.
    await driver.press('button[aria-label="hide the output"]', { ifShown: true });
  });
}
