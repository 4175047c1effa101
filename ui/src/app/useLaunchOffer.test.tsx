import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { useLaunchOffer } from './useLaunchOffer';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

const settle = () => act(async () => undefined);
const set = (id: string) => ({ id, name: id, summary: '', roles: [] });

describe('the launch offer of the focused project', () => {
  type Hook = ReturnType<typeof useLaunchOffer>;
  it.each([
    ['the tree is refreshed', (hook: Hook) => hook.reload(), ['feature', 'fix']],
    ['the governance of its root changes', () => bridge.emit('governance_changed', { root: '/p/gov' }), ['feature', 'fix']],
    ['the governance of another root changes', () => bridge.emit('governance_changed', { root: '/p/other' }), ['feature']],
  ])('is read again when %s', async (_name, change, sets) => {
    bridge.answer('launch_sets', { governanceRoot: '/p/gov', sets: [set('feature')], problems: [] });
    const { result } = renderHook(() => useLaunchOffer('p'));
    await settle();
    expect(result.current.offer?.sets.map((entry) => entry.id)).toEqual(['feature']);

    // A role set added in the governance repository since.
    bridge.answer('launch_sets', { governanceRoot: '/p/gov', sets: [set('feature'), set('fix')], problems: [] });
    act(() => change(result.current));
    // What was offered stays while it is asked again.
    expect(result.current.offer?.sets.map((entry) => entry.id)).toEqual(['feature']);
    await settle();
    expect(result.current.offer?.sets.map((entry) => entry.id)).toEqual(sets);
  });

  it('starts from nothing when the focus moves to another project', async () => {
    bridge.answer('launch_sets', { governanceRoot: '/p/gov', sets: [set('feature')], problems: [] });
    const { result, rerender } = renderHook((projectId: string | null) => useLaunchOffer(projectId), { initialProps: 'p' as string | null });
    await settle();
    bridge.hold('launch_sets');
    rerender('q');
    expect(result.current.offer).toBeNull();
    rerender(null);
    await settle();
    expect(result.current).toMatchObject({ offer: null, error: null });
  });
});
