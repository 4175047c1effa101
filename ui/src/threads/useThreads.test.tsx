import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Thread } from './types';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { useEngineStatus } from './useEngineStatus';
import { useGovernanceModel } from './useGovernanceModel';
import { useThreads } from './useThreads';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeBridge();
});

const thread = (id: string, extra: Partial<Thread> = {}): Thread => ({ id, name: id, roots: [], state: 'not_started', ...extra });
const settle = () => act(async () => undefined);

async function mounted(threads: Thread[]) {
  bridge.answer('threads_list', threads);
  const hook = renderHook(() => useThreads());
  await settle();
  return hook;
}

describe('useThreads', () => {
  it('is ready after a failed first load and shows its text', async () => {
    bridge.reject('threads_list', 'the catalog is gone');
    const { result } = renderHook(() => useThreads());
    await settle();
    expect(result.current).toMatchObject({ ready: true, threads: [], error: 'the catalog is gone' });
  });

  it('reloads once for three focus events within the quiet time, and keeps an equal list', async () => {
    vi.useFakeTimers();
    bridge.answer('threads_list', [thread('a')]);
    bridge.answer('catalog_reload', [thread('a')]);
    const { result } = renderHook(() => useThreads());
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    const held = result.current.threads;
    await act(async () => {
      for (let i = 0; i < 3; i += 1) {
        window.dispatchEvent(new Event('focus'));
        await vi.advanceTimersByTimeAsync(100);
      }
      await vi.advanceTimersByTimeAsync(300);
    });
    expect(bridge.callsOf('catalog_reload')).toHaveLength(1);
    expect(result.current.threads).toBe(held);
    expect(bridge.callsOf('catalog_problems')).toHaveLength(2);
  });

  it('reloads on catalog_changed and replaces a changed list', async () => {
    const { result } = await mounted([thread('a')]);
    bridge.answer('catalog_reload', [thread('a'), thread('b')]);
    await act(async () => {
      bridge.emit('catalog_changed', { threadIds: ['b'] });
    });
    expect(result.current.threads.map((t) => t.id)).toEqual(['a', 'b']);
  });

  it('patches only the record whose state changed', async () => {
    const { result } = await mounted([thread('a'), thread('b')]);
    const [first, second] = result.current.threads;
    const list = result.current.threads;
    act(() => {
      bridge.emit('thread_state_changed', { threadId: 'zz', state: 'done' });
      bridge.emit('thread_state_changed', { threadId: 'a', state: 'not_started' });
    });
    expect(result.current.threads).toBe(list);
    act(() => {
      bridge.emit('thread_state_changed', { threadId: 'b', state: 'progress' });
    });
    expect(result.current.threads[0]).toBe(first);
    expect(result.current.threads[1]).not.toBe(second);
    expect(result.current.threads[1]?.state).toBe('progress');
  });

  it('drops a thread when its deletion finished well and clears the selection that named it', async () => {
    const { result } = await mounted([thread('a'), thread('b')]);
    act(() => result.current.setActiveId('a'));
    act(() => {
      bridge.emit('thread_delete_finished', { id: 'a', ok: false, leftBehind: [] });
    });
    expect(result.current.threads.map((t) => t.id)).toEqual(['a', 'b']);
    expect(result.current.activeId).toBe('a');
    act(() => {
      bridge.emit('thread_delete_finished', { id: 'a', ok: true, leftBehind: [] });
    });
    expect(result.current.threads.map((t) => t.id)).toEqual(['b']);
    expect(result.current.activeId).toBeNull();
  });

  it('drops the threads of a deleted development, and nothing for an empty list', async () => {
    const { result } = await mounted([thread('a'), thread('b')]);
    const list = result.current.threads;
    act(() => {
      bridge.emit('development_delete_finished', { id: 'd', ok: true, leftBehind: [], threadIds: [] });
    });
    expect(result.current.threads).toBe(list);
    act(() => {
      bridge.emit('development_delete_finished', { id: 'd', ok: true, leftBehind: [], threadIds: ['b'] });
    });
    expect(result.current.threads.map((t) => t.id)).toEqual(['a']);
  });

  it('appends and selects a created thread; sends absent options as null', async () => {
    const { result } = await mounted([thread('a')]);
    bridge.answer('thread_create', thread('new'));
    await act(async () => {
      await result.current.create({ name: 'New', description: '', agentProfileId: 'p', repos: [] });
    });
    expect(bridge.callsOf('thread_create')[0]).toMatchObject({ branch: null, specLevel: null, projectId: null });
    expect(result.current.threads.map((t) => t.id)).toEqual(['a', 'new']);
    expect(result.current.activeId).toBe('new');
  });

  it('keeps a created thread and its selection when a listing asked before it answers after it', async () => {
    const { result } = await mounted([thread('a')]);
    const listing = bridge.hold('catalog_reload');
    await act(async () => {
      bridge.emit('catalog_changed', { threadIds: [] });
    });
    bridge.answer('thread_create', thread('new'));
    await act(async () => {
      await result.current.create({ name: 'New', description: '', agentProfileId: 'p', repos: [] });
    });
    await act(async () => {
      listing.resolve([thread('a')]);
    });
    expect(result.current.threads.map((t) => t.id)).toEqual(['a', 'new']);
    expect(result.current.activeId).toBe('new');
    // The listing is asked again, and its answer is shown.
    expect(listing.pending()).toBe(1);
    await act(async () => {
      listing.resolve([thread('a'), thread('new', { name: 'New' })]);
    });
    expect(result.current.threads.map((t) => t.name)).toEqual(['a', 'New']);
    expect(result.current.activeId).toBe('new');
  });

  it('keeps only dirty and not merged entries of the checks', async () => {
    const { result } = await mounted([]);
    bridge.answer('thread_dirty_check', [
      { root: '/w/1', dirty: true },
      { root: '/w/2', dirty: false },
    ]);
    bridge.answer('thread_merge_check', [
      { repo: '/r/1', merged: true, ahead: 0 },
      { repo: '/r/2', merged: false, ahead: 2 },
    ]);
    await expect(result.current.dirtyRoots('a')).resolves.toEqual([{ root: '/w/1', dirty: true }]);
    await expect(result.current.unmergedRoots('a')).resolves.toEqual([{ repo: '/r/2', merged: false, ahead: 2 }]);
  });
});

describe('useGovernanceModel', () => {
  it('asks nothing without a root', () => {
    const { result } = renderHook(() => useGovernanceModel(null));
    expect(result.current).toMatchObject({ model: null, loading: false, error: null });
    expect(bridge.callsOf('governance_model')).toEqual([]);
  });

  it('drops an answer that a newer request overtook', async () => {
    const held = bridge.hold('governance_model');
    const { result, rerender } = renderHook(({ root }) => useGovernanceModel(root), { initialProps: { root: '/a' } });
    rerender({ root: '/b' });
    await act(async () => held.resolve({ project: 'A' }));
    expect(result.current.loading).toBe(true);
    await act(async () => held.resolve({ project: 'B' }));
    expect(result.current).toMatchObject({ model: { project: 'B' }, loading: false });
  });

  it('shows a failure as text with no model, and reloads on governance_changed for its root only', async () => {
    bridge.reject('governance_model', { kind: 'engineUnavailable', message: 'no engine' });
    const { result } = renderHook(() => useGovernanceModel('/a'));
    await settle();
    expect(result.current.model).toBeNull();
    expect(result.current.error).toBeTruthy();
    await act(async () => {
      bridge.emit('governance_changed', { root: '/other' });
    });
    expect(bridge.callsOf('governance_model')).toHaveLength(1);
    bridge.answer('governance_model', { project: 'A' });
    await act(async () => {
      bridge.emit('governance_changed', { root: '/a' });
    });
    expect(result.current).toMatchObject({ model: { project: 'A' }, error: null });
  });
});

describe('useEngineStatus', () => {
  it('reads a failed question as the engine being absent, with the fixed minimums', async () => {
    bridge.reject('engine_status', { kind: 'notImplemented', message: 'not implemented yet: engine' });
    const { result } = renderHook(() => useEngineStatus());
    expect(result.current.status).toBeNull();
    await settle();
    expect(result.current.status).toEqual({ available: false, version: null, minimum: '0.3.0', testAvailable: false, testMinimum: '0.14.0' });
  });

  it.each([
    ['the window regains the focus', () => window.dispatchEvent(new Event('focus'))],
    ['the owner asks again', (recheck: () => void) => recheck()],
  ])('asks again when %s, so an engine installed meanwhile is seen', async (_name, askAgain) => {
    vi.useFakeTimers();
    bridge.reject('engine_status', { kind: 'notFound', message: 'no engine on the PATH' });
    const { result } = renderHook(() => useEngineStatus());
    await settle();
    expect(result.current.status?.available).toBe(false);
    bridge.answer('engine_status', { available: true, version: '0.4.1', minimum: '0.3.0', testAvailable: true, testMinimum: '0.14.0' });
    act(() => askAgain(result.current.recheck));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(300);
    });
    expect(result.current.status?.available).toBe(true);
  });
});
