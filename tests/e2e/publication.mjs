// End-to-end check of a publication: a governance root's branch pushed through the page, its
// steps and its one finished event delivered to the page.
import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';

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
