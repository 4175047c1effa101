import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { feature, model, task } from '../governance/testing/records';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { useArtifacts } from './useArtifacts';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  bridge.answer('fs_read', { content: '# Charge the card\n' });
});
afterEach(() => removeFakeBridge());

const settle = () => act(async () => undefined);
const WORKTREE = '/p/.worktrees/gov/gov-pay';
const governance = (status: string) => model({ features: [feature({ id: 'F-PAY', tasks: [task({ id: 'T-PAY-1', branch: 'feat/pay', spec: 'specs/pay.md', status })] })] });
const header = (found: ReturnType<typeof useArtifacts>) =>
  found.artifacts.map((artifact) => (artifact.kind === 'document' ? `${artifact.task} · ${artifact.feature} · ${artifact.status}` : artifact.kind));

describe('the artifact region of the active thread', () => {
  it.each([
    ['a change of its governance worktree reads the task again', WORKTREE, 2, 'T-PAY-1 · F-PAY · done'],
    ['a change of another worktree leaves it', '/p/.worktrees/gov/other', 1, 'T-PAY-1 · F-PAY · todo'],
    ['a change without a root leaves it', undefined, 1, 'T-PAY-1 · F-PAY · todo'],
  ])('%s', async (_name, root, reads, shown) => {
    bridge.answer('governance_model', governance('todo'));
    const { result } = renderHook(() => useArtifacts(WORKTREE, ['feat/pay']));
    await settle();
    expect(header(result.current)).toEqual(['T-PAY-1 · F-PAY · todo']);
    bridge.answer('governance_model', governance('done'));
    await act(async () => void bridge.emit('governance_changed', root === undefined ? {} : { root }));
    await settle();
    expect(bridge.callsOf('governance_model')).toHaveLength(reads);
    expect(header(result.current)).toEqual([shown]);
    expect(result.current.loaded).toBe(true);
  });

  it('keeps the task shown while it is read again', async () => {
    bridge.answer('governance_model', governance('todo'));
    const { result } = renderHook(() => useArtifacts(WORKTREE, ['feat/pay']));
    await settle();
    const held = bridge.hold('governance_model');
    act(() => void bridge.emit('governance_changed', { root: WORKTREE }));
    await settle();
    expect(held.pending()).toBe(1);
    expect(header(result.current)).toEqual(['T-PAY-1 · F-PAY · todo']);
    expect(result.current.loaded).toBe(true);
    await act(async () => held.resolve(governance('done')));
    await settle();
    expect(header(result.current)).toEqual(['T-PAY-1 · F-PAY · done']);
  });

  // The native side tells of governance changes only in the folders the window watches.
  const watching = () => bridge.callsOf('git_watch').at(-1)?.roots ?? [];
  it.each([
    ['a region that shows the task watches its governance worktree', true, governance('todo'), [WORKTREE]],
    ['a closed region watches nothing', false, governance('todo'), []],
    ['a worktree without a model shows nothing and watches nothing', true, null, []],
  ])('%s', async (_name, shown, read, watched) => {
    bridge.answer('governance_model', read);
    const { unmount } = renderHook(() => useArtifacts(WORKTREE, ['feat/pay'], shown));
    await settle();
    expect(watching()).toEqual(watched);
    unmount();
    await settle();
    expect(watching()).toEqual([]);
  });

  it('stops watching when the region closes, and reads the task again when it opens', async () => {
    bridge.answer('governance_model', governance('todo'));
    const { result, rerender, unmount } = renderHook(({ shown }) => useArtifacts(WORKTREE, ['feat/pay'], shown), { initialProps: { shown: true } });
    await settle();
    expect(watching()).toEqual([WORKTREE]);
    rerender({ shown: false });
    await settle();
    expect(watching()).toEqual([]);
    // Marked done while nobody listened.
    bridge.answer('governance_model', governance('done'));
    rerender({ shown: true });
    await settle();
    expect(watching()).toEqual([WORKTREE]);
    expect(header(result.current)).toEqual(['T-PAY-1 · F-PAY · done']);
    unmount();
    await settle();
  });
});
