import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import type { Task } from './types';
import { useThreadTasks } from './useThreadTasks';

const task = (id: string, rest: Partial<Task> = {}): Task => ({ id, text: `t${id}`, description: 'd', done: false, state: 'pending', by: 'user', at: '', ...rest });

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

describe('useThreadTasks', () => {
  it('drops the answer of a thread that is no longer the one shown', async () => {
    const held = bridge.hold('thread_tasks_load');
    const { result, rerender } = renderHook(({ id }) => useThreadTasks(id, {}), { initialProps: { id: 'a' } });
    rerender({ id: 'b' });
    await act(async () => held.resolve([task('1', { text: 'of a' })]));
    expect(result.current.tasks).toEqual([]);
    expect(result.current.loading).toBe(true);
    await act(async () => held.resolve([task('2', { text: 'of b' })]));
    expect(result.current.tasks.map((t) => t.text)).toEqual(['of b']);
    expect(result.current.loading).toBe(false);
  });

  it('sends an edit of the priority alone as edit, then priority', async () => {
    bridge.answer('thread_tasks_load', [task('4', { priority: 'high' })]);
    bridge.answer('thread_task_edit', [task('4', { priority: 'high' })]);
    bridge.answer('thread_task_priority', [task('4')]);
    const { result } = renderHook(() => useThreadTasks('a', {}));
    await waitFor(() => expect(result.current.tasks).toHaveLength(1));
    await act(() => result.current.edit('4', 't4', 'd', null));
    expect(bridge.calls.filter((call) => call.command.startsWith('thread_task_')).map((call) => [call.command, call.args])).toEqual([
      ['thread_task_edit', { threadId: 'a', taskId: '4', text: 't4', description: 'd' }],
      ['thread_task_priority', { threadId: 'a', taskId: '4', priority: null }],
    ]);
    expect(result.current.tasks[0]?.priority).toBeUndefined();
  });

  it('raises a failed priority after a saved edit with its own text', async () => {
    bridge.answer('thread_task_edit', []);
    bridge.reject('thread_task_priority', 'priority refused');
    const { result } = renderHook(() => useThreadTasks('a', {}));
    await expect(act(() => result.current.edit('4', 't', '', 'low'))).rejects.toThrow(
      'The text and the description were saved, but the priority was not: priority refused',
    );
  });

  it('reloads on a change of its own thread only', async () => {
    bridge.answer('thread_tasks_load', []);
    renderHook(() => useThreadTasks('a', {}));
    await waitFor(() => expect(bridge.callsOf('thread_tasks_load')).toHaveLength(1));
    await act(async () => {
      bridge.emit('thread_tasks_changed', { threadId: 'b' });
      bridge.emit('thread_tasks_changed', { threadId: 'a' });
    });
    expect(bridge.callsOf('thread_tasks_load')).toEqual([{ threadId: 'a' }, { threadId: 'a' }]);
  });

  it('does not send to an ended session', async () => {
    const { result } = renderHook(() => useThreadTasks('a', { ended: true }));
    expect(result.current.sendBlocked).toBe('there is no session to send to in this thread');
    expect(await result.current.send(task('1'))).toBe(false);
    expect(bridge.callsOf('session_write')).toEqual([]);
  });
});
