import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { OUTPUT_BUFFER_LIMIT, useRuns, type RunStore } from './useRuns';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

const settle = () => act(async () => undefined);
const sink = () => ({ write: vi.fn(), clear: vi.fn() });
const thread = { id: 't1', roots: [{ repo: '/r/app', worktree: '/w/app', role: 'governed' }] };

async function mounted(dismissed?: unknown) {
  const hook = renderHook(() => useRuns([], dismissed));
  await settle();
  return hook;
}

describe('useRuns', () => {
  it('keeps at most 200 pending pieces, the oldest dropped, and hands them to the pane that registers', async () => {
    const { result } = await mounted();
    act(() => {
      for (let n = 0; n <= OUTPUT_BUFFER_LIMIT; n += 1) bridge.emit('run_output', { ordinal: 7, threadId: 't1', data: `${n};` });
    });
    const pane = sink();
    act(() => result.current.registerSink(7, pane));
    expect(pane.write).toHaveBeenCalledTimes(OUTPUT_BUFFER_LIMIT);
    expect(pane.write.mock.calls[0]?.[0]).toBe('1;');
    act(() => void bridge.emit('run_output', { ordinal: 7, threadId: 't1', data: 'live' }));
    expect(pane.write).toHaveBeenLastCalledWith('live');
  });

  it('drops the output of a closed run tab, closed now or in an earlier execution', async () => {
    bridge.answer('runs_list', [
      { threadId: 't1', kind: 'vzk', ordinal: 3, exitCode: 0 },
      { threadId: 't1', kind: 'vzk', ordinal: 4, exitCode: 12 },
    ]);
    const { result } = await mounted([4, 'x', Number.NaN]);
    expect([...result.current.restoredRuns]).toEqual([3, 4]);
    act(() => result.current.closeRunTab(3));
    expect(result.current.dismissedRuns).toEqual([3, 4]);
    const pane = sink();
    act(() => {
      result.current.registerThreadSink('t1', pane);
      bridge.emit('run_output', { ordinal: 3, threadId: 't1', data: 'late' });
      bridge.emit('run_output', { ordinal: 4, threadId: 't1', data: 'late' });
    });
    expect(pane.write).not.toHaveBeenCalled();
  });

  it('replaces the thread’s old build with a new one, never sending a size or a repository', async () => {
    bridge.answer('runs_list', [
      { threadId: 't1', kind: 'build', ordinal: 1, exitCode: 0 },
      { threadId: 't1', kind: 'vzk', ordinal: 2, exitCode: 0 },
    ]);
    bridge.answer('run_start', { threadId: 't1', kind: 'build', ordinal: 5 });
    const { result } = await mounted();
    const pane = sink();
    act(() => result.current.registerThreadSink('t1', pane));
    await act(async () => result.current.trigger(thread, 'build'));
    expect(bridge.callsOf('run_start')).toEqual([{ threadId: 't1', kind: 'build', root: '/w/app' }]);
    expect(pane.clear).toHaveBeenCalled();
    expect(result.current.runs.map((run) => run.ordinal)).toEqual([2, 5]);
    await act(async () => result.current.trigger(thread, 'build'));
    expect(bridge.callsOf('run_kill')).toEqual([{ threadId: 't1', kind: 'build' }]);
    act(() => void bridge.emit('run_exit', { ordinal: 5, code: null }));
    expect(result.current.runs.find((run) => run.ordinal === 5)?.exitCode).toBeNull();
  });

  it('counts each build, run or test start of a thread for the panel to show, but not a chain-runner run', async () => {
    bridge.answer('run_start', { threadId: 't1', kind: 'test', ordinal: 6 });
    const { result } = await mounted();
    expect(result.current.outputStarted).toBeNull();
    await act(async () => result.current.trigger(thread, 'test'));
    expect(result.current.outputStarted).toEqual({ threadId: 't1', count: 1 });
    await act(async () => result.current.adopt('t2', 'run', () => Promise.resolve({ threadId: 't2', kind: 'run', ordinal: 7 })));
    expect(result.current.outputStarted).toEqual({ threadId: 't2', count: 2 });
    await act(async () => result.current.startChain('t1', '/r/app', undefined));
    expect(result.current.outputStarted).toEqual({ threadId: 't2', count: 2 });
  });

  it('opens the commands editor for an undeclared command instead of an error', async () => {
    bridge.reject('run_start', { kind: 'commandUndeclared', message: 'nothing declared', data: {} });
    const { result } = await mounted();
    await act(async () => result.current.trigger(thread, 'run'));
    expect(result.current.editing).toEqual({ repo: '/r/app' });
    expect(result.current.error).toBeNull();
  });

  it('asks for a root among several, and interrupts a live chain-runner run instead of killing it', async () => {
    bridge.answer('runs_list', [{ threadId: 't1', kind: 'vzk', ordinal: 9 }]);
    const { result } = await mounted();
    const two = { id: 't1', roots: [...thread.roots, { repo: '/r/b', worktree: '/w/b', role: 'governed' }] };
    await act(async () => result.current.trigger(two, 'build'));
    expect(result.current.choosing).toEqual({ threadId: 't1', kind: 'build' });
    expect(bridge.callsOf('run_start')).toEqual([]);
    await act(async () => result.current.trigger(two, 'vzk'));
    expect(bridge.callsOf('run_interrupt')).toEqual([{ threadId: 't1', kind: 'vzk' }]);
    expect(bridge.callsOf('run_kill')).toEqual([]);
  });

  // A command that ends at once can have its run_exit arrive before run_start answers.
  it.each([
    { road: 'a build', kind: 'build', exit: { code: 0 }, ended: { exitCode: 0 } },
    { road: 'a build killed by a signal', kind: 'build', exit: { code: null }, ended: { exitCode: null } },
    { road: 'a chain-runner run', kind: 'vzk', exit: { code: 12, step: 2 }, ended: { exitCode: 12, step: 2 } },
  ] as const)('takes $road whose exit came before the start’s answer as ended', async ({ kind, exit, ended }) => {
    const held = bridge.hold('run_start');
    const { result } = await mounted();
    let started: Promise<unknown> = Promise.resolve();
    act(() => {
      started = kind === 'vzk' ? result.current.startChain('t1', '/r/app', undefined) : result.current.trigger(thread, kind);
    });
    act(() => void bridge.emit('run_exit', { ordinal: 8, threadId: 't1', kind, ...exit }));
    await act(async () => {
      held.resolve({ threadId: 't1', kind, ordinal: 8 });
      await started;
    });
    expect(result.current.runs).toEqual([{ threadId: 't1', kind, ordinal: 8, ...ended }]);
  });

  it('gives an adopted start’s failure to its caller, not to the store', async () => {
    const { result } = await mounted();
    let answer: string | undefined;
    await act(async () => {
      answer = await result.current.adopt('t1', 'vzk', () => Promise.reject('refused'));
    });
    expect(answer).toBe('refused');
    expect(result.current.error).toBeNull();
  });
});

describe('a chain-runner run’s output waits for its own tab', () => {
  // The first block of a chain comes before the answer of its start, so before its tab exists;
  // the thread's pane beside it shows the thread's builds, runs and tests.
  it.each([
    ['a chain’s block, the thread’s pane already there', { kind: 'vzk', ordinal: 8 }, 'before', [], ['first']],
    ['a chain’s block, the thread’s pane registering after it', { kind: 'vzk', ordinal: 8 }, 'after', [], ['first']],
    ['a block without a kind of a chain the list knows', { ordinal: 7 }, 'before', [], ['first']],
    ['a build’s block, the thread’s pane already there', { kind: 'build', ordinal: 8 }, 'before', ['first'], []],
    ['a build’s block, the thread’s pane registering after it', { kind: 'build', ordinal: 8 }, 'after', ['first'], []],
  ] as const)('%s', async (_name, block, threadPane, inThreadPane, inTab) => {
    bridge.answer('runs_list', [{ threadId: 't1', kind: 'vzk', ordinal: 7 }]);
    const { result } = await mounted();
    const pane = sink();
    const tab = sink();
    if (threadPane === 'before') act(() => result.current.registerThreadSink('t1', pane));
    act(() => void bridge.emit('run_output', { threadId: 't1', data: 'first', ...block }));
    if (threadPane === 'after') act(() => result.current.registerThreadSink('t1', pane));
    act(() => result.current.registerSink(block.ordinal, tab));
    expect(pane.write.mock.calls.map(([text]) => text)).toEqual(inThreadPane);
    expect(tab.write.mock.calls.map(([text]) => text)).toEqual(inTab);
  });

  it.each([
    ['a chain from its confirmation', (store: RunStore) => store.startChain('t1', '/r/app', undefined), { threadId: 't1', ordinal: 8, count: 1 }],
    ['a run of the chain runner', (store: RunStore) => store.trigger(thread, 'vzk', undefined, 'fresh'), { threadId: 't1', ordinal: 8, count: 1 }],
    ['a task’s chain', (store: RunStore) => store.adopt('t1', 'vzk', () => Promise.resolve({ threadId: 't1', kind: 'vzk', ordinal: 8 })), { threadId: 't1', ordinal: 8, count: 1 }],
    ['a build', (store: RunStore) => store.trigger(thread, 'build'), null],
  ] as const)('names the run whose tab to bring forward after %s', async (_name, begin, named) => {
    bridge.answer('run_start', (args: Record<string, unknown>) => ({ threadId: 't1', kind: args.kind, ordinal: 8 }));
    const { result } = await mounted();
    await act(async () => void (await begin(result.current)));
    expect(result.current.chainStarted).toEqual(named);
  });
});
