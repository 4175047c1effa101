import { act, renderHook } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';
import { useSessionBook } from '../workspace/useSessionBook';
import { useSessionEndedMessage } from './useSessionEndedMessage';
import { toggled } from './useSessionLife';

beforeEach(() => {
  installFakeBridge();
});
afterEach(() => removeFakeBridge());

// The status bar's message and the threads without a session as the window keeps them, fed by
// the workspace's session book as the terminals report.
function mount() {
  return renderHook(() => {
    const [message, setMessage] = useState('');
    const [withoutSession, setWithoutSession] = useState<Record<string, true>>({});
    const [threads, setThreads] = useState([{ id: 'a' }, { id: 'b' }]);
    const onSessionExit = useSessionEndedMessage(setMessage, withoutSession, threads);
    const book = useSessionBook({
      launching: {},
      withoutSession,
      onLaunching: () => undefined,
      onWithoutSession: (id, on) => setWithoutSession((current) => toggled(current, id, on)),
      onStoppedConsumed: () => undefined,
      onSessionExit,
      onError: setMessage,
      entryCount: () => 0,
    });
    const exit = (threadId: string, code: number | null) => book.terminalCallbacks.onExit(threadId, code);
    const start = (threadId: string) => book.terminalCallbacks.onLaunch(threadId, null);
    const remove = (threadId: string) => setThreads((held) => held.filter((thread) => thread.id !== threadId));
    return { message, setMessage, exit, start, remove };
  });
}

describe('the status bar word that a session ended', () => {
  it.each([
    ['that thread starts again', (h: Hooks) => h.start('a'), ''],
    ['another thread starts', (h: Hooks) => h.start('b'), 'session ended'],
    ['another message took its place', (h: Hooks) => (h.setMessage('saved'), h.start('a')), 'saved'],
    ['that thread is deleted', (h: Hooks) => h.remove('a'), ''],
    ['another thread is deleted', (h: Hooks) => h.remove('b'), 'session ended'],
    ['another message took its place and that thread is deleted', (h: Hooks) => (h.setMessage('saved'), h.remove('a')), 'saved'],
  ])('after %s', (_name, then, shown) => {
    const { result } = mount();
    act(() => result.current.exit('b', null));
    act(() => result.current.exit('a', null));
    expect(result.current.message).toBe('session ended');
    act(() => then(result.current));
    expect(result.current.message).toBe(shown);
  });

  it('goes with the exit code too', () => {
    const { result } = mount();
    act(() => result.current.exit('a', 3));
    expect(result.current.message).not.toBe('');
    act(() => result.current.start('a'));
    expect(result.current.message).toBe('');
  });
});

type Hooks = ReturnType<typeof mount>['result']['current'];
