import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { useRequestEntries } from './useRequestEntries';

// `request_history_load` as the native history store writes it.
const history = (threadId: string, text: string) => ({
  sessions: [
    {
      sessionId: 's1',
      entries: [{ threadId, sessionId: 's1', seq: 4, at: '2026-05-01T10:00:00Z', via: 'manual', text, v: 1 }],
    },
  ],
});

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(removeFakeBridge);

const settle = () => act(async () => undefined);

describe('useRequestEntries', () => {
  it('keeps one thread’s failed read from holding back the others', async () => {
    bridge.answer('request_history_load', (args: Record<string, unknown>) => {
      if (args.threadId === 'broken') throw { kind: 'io', message: 'history unreadable' };
      return history(String(args.threadId), `order of ${String(args.threadId)}`);
    });
    const { result, rerender } = renderHook(({ ids }) => useRequestEntries(ids), { initialProps: { ids: ['t1'] } });
    await settle();
    act(() => result.current.record('broken', 'user', 'typed before'));
    rerender({ ids: ['t1', 'broken', 't2'] });
    await settle();
    expect(['t1', 'broken', 't2'].map((id) => result.current.entries(id).map((entry) => [entry.path, entry.text]))).toEqual([
      [['taskOrder', 'order of t1']],
      [['user', 'typed before']],
      [['taskOrder', 'order of t2']],
    ]);
  });
});
