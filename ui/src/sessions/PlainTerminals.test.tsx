import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeBridge } from '../test/fakeBridge';
import { ConsoleTerminal, ThreadTerminal } from './PlainTerminals';
import { FakeTerminal, setUpTerminalTest, tearDownTerminalTest } from './testing';

vi.mock('@xterm/xterm', async () => (await import('./testing')).xtermModule());
vi.mock('@xterm/addon-fit', async () => (await import('./testing')).fitModule());
vi.mock('@xterm/xterm/css/xterm.css', () => ({}));

let bridge: FakeBridge;
beforeEach(() => {
  bridge = setUpTerminalTest();
});
afterEach(() => tearDownTerminalTest());

const look = { fontFamily: 'mono', fontSize: 13 };
const subject = { kind: 'project' as const, projectId: 'p1' };

describe('the console view', () => {
  it('writes its own output that came before the start answer, in order, and no other console’s', async () => {
    const held = bridge.hold('console_start');
    const onStarted = vi.fn();
    render(<ConsoleTerminal subject={subject} hidden={false} {...look} onStarted={onStarted} />);
    await act(async () => undefined);
    await act(async () => {
      bridge.emit('console_output', { consoleId: 'c1', data: 'one ' });
      bridge.emit('console_output', { consoleId: 'c2', data: 'other' });
      bridge.emit('console_output', { consoleId: 'c1', data: 'two' });
    });
    await act(async () => held.resolve({ consoleId: 'c1', folder: '/p' }));
    expect(FakeTerminal.last?.written).toEqual(['one ', 'two']);
    expect(onStarted).toHaveBeenCalledWith({ consoleId: 'c1', folder: '/p' });
  });

  it('kills a console whose tab closed while it started', async () => {
    const held = bridge.hold('console_start');
    const view = render(<ConsoleTerminal subject={subject} hidden={false} {...look} onStarted={vi.fn()} />);
    await act(async () => undefined);
    view.unmount();
    await act(async () => held.resolve({ consoleId: 'c9', folder: '/p' }));
    expect(bridge.callsOf('console_kill')).toEqual([{ consoleId: 'c9' }]);
  });
});

describe('the thread terminal view', () => {
  it('shows why it could not start, as for a thread without a chain-runner run', async () => {
    bridge.reject('terminal_start', { kind: 'terminalNoRun', message: 'this thread has no Kestrune run to open a terminal in', data: {} });
    const view = render(<ThreadTerminal threadId="t1" hidden={false} {...look} />);
    await act(async () => undefined);
    expect(view.getByRole('alert')).toHaveTextContent(/./);
    expect(bridge.callsOf('terminal_start')).toEqual([{ threadId: 't1', size: { cols: 100, rows: 30 } }]);
  });

  it.each([
    ['starts a new shell on a key once the shell has ended', 'sessionNotFound', 2],
    ['starts nothing when a write fails otherwise', 'ioError', 1],
  ])('%s', async (_name, kind, starts) => {
    render(<ThreadTerminal threadId="t1" hidden={false} {...look} />);
    await act(async () => undefined);
    bridge.reject('terminal_write', { kind, message: 'no', data: {} });
    await act(async () => FakeTerminal.last?.type('x'));
    expect(bridge.callsOf('terminal_write')).toEqual([{ threadId: 't1', data: 'x' }]);
    expect(bridge.callsOf('terminal_start')).toHaveLength(starts);
  });
});
