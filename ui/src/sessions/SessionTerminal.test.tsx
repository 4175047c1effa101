import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeBridge } from '../test/fakeBridge';
import { SessionTerminal } from './SessionTerminal';
import { FakeTerminal, FIT_SIZE, sessionTerminalProps as props, setUpTerminalTest, tearDownTerminalTest } from './testing';

vi.mock('@xterm/xterm', async () => (await import('./testing')).xtermModule());
vi.mock('@xterm/addon-fit', async () => (await import('./testing')).fitModule());
vi.mock('@xterm/addon-webgl', async () => (await import('./testing')).webglModule());
vi.mock('@xterm/xterm/css/xterm.css', () => ({}));

let bridge: FakeBridge;
beforeEach(() => {
  bridge = setUpTerminalTest();
});
afterEach(() => tearDownTerminalTest());

const settle = () => act(async () => undefined);

describe('SessionTerminal', () => {
  it('starts the session at the fitted size once all three subscriptions are in place', async () => {
    const release = bridge.holdListen('session_launch_failed');
    const given = props();
    render(<SessionTerminal {...given} />);
    await settle();
    expect(bridge.callsOf('session_start')).toEqual([]);
    expect(given.onLaunching).toHaveBeenCalledWith('t1', true);
    await act(async () => release());
    expect(bridge.callsOf('session_start')).toEqual([{ threadId: 't1', size: FIT_SIZE }]);
    expect(given.onLaunch).toHaveBeenCalledWith('t1', null);
  });

  it('attaches to a session that already runs, without a notice, and draws its output', async () => {
    bridge.reject('session_start', { kind: 'sessionExists', message: 'session exists: t1', data: { '0': 't1' } });
    const given = props();
    render(<SessionTerminal {...given} />);
    await settle();
    expect(given.onLaunch).toHaveBeenCalledWith('t1', null);
    await act(async () => {
      bridge.emit('session_output', { threadId: 'other', data: 'not mine' });
      bridge.emit('session_output', { threadId: 't1', data: 'hello', sentAt: 1 });
    });
    expect(FakeTerminal.last?.written).toEqual(['hello']);
    expect(given.onAlive).toHaveBeenCalledTimes(1);
  });

  it('reports another start failure as the launch notice, and a launch failure without code', async () => {
    bridge.reject('session_start', { kind: 'rootMissing', message: 'nothing can be started in /x', data: {} });
    const given = props();
    render(<SessionTerminal {...given} />);
    await settle();
    expect(given.onLaunch).toHaveBeenLastCalledWith('t1', 'nothing can be started in /x');
    await act(async () => {
      bridge.emit('session_launch_failed', { threadId: 't1', code: null });
    });
    expect(given.onLaunch).toHaveBeenLastCalledWith('t1', 'The agent never started.');
  });

  it('starts nothing for a thread on the stop list', async () => {
    const given = props({ stoppedAtLoad: { t1: true } });
    render(<SessionTerminal {...given} />);
    await settle();
    expect(given.onSkipped).toHaveBeenCalledWith('t1');
    expect(bridge.callsOf('session_start')).toEqual([]);
  });

  it('sends no resize while the stage is collapsed, and one when it expands', async () => {
    const given = props({ frozen: true });
    const view = render(<SessionTerminal {...given} />);
    await settle();
    const term = FakeTerminal.last as FakeTerminal;
    term.cols = 10;
    view.rerender(<SessionTerminal {...given} frozen={true} hidden={true} />);
    view.rerender(<SessionTerminal {...given} frozen={true} hidden={false} />);
    expect(bridge.callsOf('session_resize')).toEqual([]);
    view.rerender(<SessionTerminal {...given} frozen={false} />);
    expect(bridge.callsOf('session_resize')).toEqual([{ threadId: 't1', ...FIT_SIZE }]);
  });

  it('types a submitted line with its prompt and reports a failed write', async () => {
    bridge.reject('session_write', 'the terminal did not take the input');
    const given = props();
    render(<SessionTerminal {...given} />);
    await settle();
    await act(async () => FakeTerminal.last?.type('ls\r'));
    expect(bridge.callsOf('session_write')).toEqual([{ threadId: 't1', data: 'ls\r', prompt: { text: 'ls', via: 'user' } }]);
    expect(given.onError).toHaveBeenCalledWith('the terminal did not take the input');
  });

  it('ignores a start answer that comes after it went away', async () => {
    const held = bridge.hold('session_start');
    const given = props();
    const view = render(<SessionTerminal {...given} />);
    await settle();
    view.unmount();
    expect(given.onLaunching).toHaveBeenLastCalledWith('t1', false);
    await act(async () => held.resolve({ sessionId: 's' }));
    expect(given.onLaunch).not.toHaveBeenCalled();
    expect(FakeTerminal.last?.disposed).toBe(true);
  });
});
