import { act, configure, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { commitOf, statusOf } from './testData';
import { useGit } from './useGit';

// The machine may be busy: give renders time before a query gives up.
configure({ asyncUtilTimeout: 5000 });

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge();
  bridge.answer('git_status', (args: Record<string, unknown>) => statusOf(String(args.root)));
  bridge.answer('git_log', () => [commitOf('b', ['a'], ['main']), commitOf('a', [])]);
});

afterEach(() => {
  vi.useRealTimers();
  removeFakeBridge();
});

const statusCalls = (root: string) => bridge.callsOf('git_status').filter((args) => args.root === root).length;
const lastWatch = () => bridge.callsOf('git_watch').at(-1)?.roots;

async function mounted(roots: readonly string[]) {
  const view = renderHook(({ list }) => useGit(list), { initialProps: { list: roots } });
  await waitFor(() => expect(Object.keys(view.result.current.statusByRoot)).toHaveLength(roots.length));
  return view;
}

describe('useGit', { timeout: 20_000 }, () => {
  it('watches and loads every root, stops watching when hidden and reloads when shown again', async () => {
    const roots = ['/r/one', '/r/two'];
    const view = await mounted(roots);
    expect(lastWatch()).toEqual(roots);
    expect(view.result.current.logByRoot['/r/one']).toHaveLength(2);
    expect(bridge.callsOf('git_log')[0]).toEqual({ root: '/r/one', limit: 100 });

    view.rerender({ list: [] });
    await waitFor(() => expect(lastWatch()).toEqual([]));

    view.rerender({ list: roots });
    await waitFor(() => expect(statusCalls('/r/two')).toBe(2));
    expect(lastWatch()).toEqual(roots);
  });

  it('turns twenty change reports during a load into exactly one further load', async () => {
    await mounted(['/r/one']);
    const held = bridge.hold('git_status');
    act(() => {
      bridge.emit('git_status_changed', { root: '/r/one' });
    });
    expect(held.pending()).toBe(1);
    act(() => {
      for (let i = 0; i < 20; i += 1) bridge.emit('git_status_changed', { root: '/r/one' });
    });
    await act(async () => held.resolve(statusOf('/r/one')));
    await waitFor(() => expect(held.pending()).toBe(1));
    await act(async () => held.resolve(statusOf('/r/one')));
    expect(statusCalls('/r/one')).toBe(3);
  });

  it('ignores change reports of roots it does not show', async () => {
    await mounted(['/r/one']);
    act(() => {
      bridge.emit('git_status_changed', { root: '/elsewhere' });
      bridge.emit('git_status_changed', { nothing: true });
    });
    expect(bridge.callsOf('git_status')).toHaveLength(1);
  });

  it('reloads on focus only when the last load ended at least a second ago', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(10_000);
    await mounted(['/r/one']);
    vi.setSystemTime(10_999);
    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    expect(statusCalls('/r/one')).toBe(1);
    vi.setSystemTime(11_000);
    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    await waitFor(() => expect(statusCalls('/r/one')).toBe(2));
  });

  it('keeps the previous status and log when a load fails', async () => {
    const view = await mounted(['/r/one']);
    const before = view.result.current.statusByRoot['/r/one'];
    bridge.reject('git_log', { kind: 'gitError', message: 'git error: reading the history', data: { 0: 'x' } });
    bridge.answer('git_status', statusOf('/r/one', { branch: 'other' }));
    act(() => view.result.current.refresh('/r/one'));
    await waitFor(() => expect(view.result.current.inFlight['/r/one']).toBe(false));
    expect(view.result.current.statusByRoot['/r/one']).toBe(before);
    expect(view.result.current.logByRoot['/r/one']).toHaveLength(2);
  });

  it('keeps a drift report until the view goes away, whatever the status says later', async () => {
    const view = await mounted(['/r/one']);
    act(() => {
      bridge.emit('branch_drift', { root: '/r/one', expected: 'feature/x', actual: 'main' });
    });
    act(() => view.result.current.refresh('/r/one'));
    await waitFor(() => expect(view.result.current.inFlight['/r/one']).toBe(false));
    expect(view.result.current.drift['/r/one']).toEqual({ root: '/r/one', expected: 'feature/x', actual: 'main' });
  });

  it('follows the chosen revision and grows the log limit', async () => {
    const view = await mounted(['/r/one']);
    act(() => view.result.current.setRev('/r/one', 'origin/dev'));
    await waitFor(() => expect(bridge.callsOf('git_log').at(-1)).toEqual({ root: '/r/one', limit: 100, rev: 'origin/dev' }));
    expect(view.result.current.revByRoot).toEqual({ '/r/one': 'origin/dev' });
    act(() => view.result.current.setRev('/r/one', null));
    await waitFor(() => expect(bridge.callsOf('git_log').at(-1)).toEqual({ root: '/r/one', limit: 100 }));
    expect(view.result.current.revByRoot).toEqual({});
    act(() => view.result.current.loadMore('/r/one'));
    await waitFor(() => expect(bridge.callsOf('git_log').at(-1)).toEqual({ root: '/r/one', limit: 200 }));
  });

  it('keeps watching the roots of a view when another view closes', async () => {
    const tab = await mounted(['/r/one']);
    await mounted(['/r/two']);
    await waitFor(() => expect(lastWatch()).toEqual(['/r/one', '/r/two']));
    tab.unmount();
    await waitFor(() => expect(lastWatch()).toEqual(['/r/two']));
    act(() => {
      bridge.emit('git_status_changed', { root: '/r/two' });
    });
    await waitFor(() => expect(statusCalls('/r/two')).toBe(2));
  });
});
