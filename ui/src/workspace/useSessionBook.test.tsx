import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { sessionBookInput } from './testing';
import { useSessionBook, type SessionBookInput } from './useSessionBook';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

function setup(overrides: Partial<SessionBookInput> = {}) {
  const input = sessionBookInput(overrides);
  return { input, hook: renderHook((props: SessionBookInput) => useSessionBook(props), { initialProps: input }) };
}

describe('stopping a session', () => {
  it.each([
    ['a launch that succeeds is stopped once it ends', null, [{ threadId: 't1' }]],
    ['a launch that fails is not stopped', 'spawn failed', []],
  ])('%s', async (_name, launchError, kills) => {
    const { hook } = setup({ launching: { t1: true } });
    act(() => hook.result.current.askStop('t1'));
    act(() => hook.result.current.confirmStop());
    expect(bridge.callsOf('session_kill')).toEqual([]);
    await act(async () => hook.result.current.terminalCallbacks.onLaunch('t1', launchError));
    expect(bridge.callsOf('session_kill')).toEqual(kills);
  });

  it('stops a thread without a session at once, without asking', async () => {
    const { hook } = setup({ withoutSession: { t1: true } });
    await act(async () => hook.result.current.askStop('t1'));
    expect(hook.result.current.stopDialog).toBeNull();
    expect(bridge.callsOf('session_kill')).toEqual([{ threadId: 't1' }]);
  });

  it('ignores a session that is not there, and keeps any other failure as the stop error', async () => {
    bridge.reject('session_kill', { kind: 'sessionNotFound', message: 'no session', data: {} });
    const { hook } = setup({ withoutSession: { t1: true, t2: true } });
    await act(async () => hook.result.current.askStop('t1'));
    expect(hook.result.current.stopErrors).toEqual({});
    bridge.reject('session_kill', 'lock poisoned');
    await act(async () => hook.result.current.askStop('t2'));
    expect(hook.result.current.stopErrors).toEqual({ t2: 'lock poisoned' });
  });
});

describe('restarting a session', () => {
  it('cuts the request history where the restart happened', async () => {
    const { hook } = setup({ entryCount: () => 3 });
    const restart = vi.fn(() => Promise.resolve());
    act(() => hook.result.current.handleOf('t1')({ restart }));
    act(() => hook.result.current.askRestart('t1', 'codex'));
    await act(() => hook.result.current.confirmRestart());
    expect(restart).toHaveBeenCalledWith('codex');
    expect(hook.result.current.cuts).toEqual({ t1: [3] });
  });

  it('shows a failed restart as the launch notice', async () => {
    const { hook } = setup();
    act(() => hook.result.current.handleOf('t1')({ restart: () => Promise.reject(new Error('profile gone')) }));
    act(() => hook.result.current.askRestart('t1', 'codex'));
    await act(() => hook.result.current.confirmRestart());
    expect(hook.result.current.notices).toEqual({ t1: 'profile gone' });
    expect(hook.result.current.cuts).toEqual({});
  });
});
