// What every terminal that takes input does with the hidden text area that takes it: its caret
// stops blinking once the terminal is quiet, and what the user drops on it reaches its program.
import { act, render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeBridge } from '../test/fakeBridge';
import { CURSOR_BLINK_MS } from './cursorBlink';
import { ConsoleTerminal, ThreadTerminal } from './PlainTerminals';
import { SessionTerminal } from './SessionTerminal';
import { FakeTerminal, sessionTerminalProps, setUpTerminalTest, tearDownTerminalTest } from './testing';

vi.mock('@xterm/xterm', async () => (await import('./testing')).xtermModule());
vi.mock('@xterm/addon-fit', async () => (await import('./testing')).fitModule());
vi.mock('@xterm/addon-webgl', async () => (await import('./testing')).webglModule());
vi.mock('@xterm/xterm/css/xterm.css', () => ({}));

let bridge: FakeBridge;
beforeEach(() => {
  vi.useFakeTimers();
  bridge = setUpTerminalTest();
});
afterEach(() => {
  tearDownTerminalTest();
  vi.useRealTimers();
});

const look = { fontFamily: 'mono', fontSize: 13 };

const terminals: [string, () => ReactElement, string][] = [
  ['the agent terminal', () => <SessionTerminal {...sessionTerminalProps(look)} />, 'session_write'],
  ['the thread terminal', () => <ThreadTerminal threadId="t1" hidden={false} {...look} />, 'terminal_write'],
  ['a console', () => <ConsoleTerminal subject={{ kind: 'project', projectId: 'p1' }} hidden={false} {...look} onStarted={vi.fn()} />, 'console_write'],
];

async function mount(view: () => ReactElement) {
  bridge.answer('console_start', { consoleId: 'c1', folder: '/p' });
  render(view());
  await act(async () => undefined);
  const term = FakeTerminal.last as FakeTerminal;
  const textarea = term.textarea as HTMLTextAreaElement;
  return { term, textarea, blinking: () => ({ cursor: term.options.cursorBlink, caret: !textarea.readOnly }) };
}

function drop(target: HTMLElement, text: string) {
  const event = new Event('drop', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'dataTransfer', { value: { types: ['text/plain'], getData: () => text } });
  target.dispatchEvent(event);
}

describe('a terminal that takes input', () => {
  it.each(terminals)('%s holds its cursor and caret steady after ten quiet seconds', async (_name, view) => {
    const { term, textarea, blinking } = await mount(view);
    await act(async () => term.write('output'));
    expect(blinking()).toEqual({ cursor: true, caret: true });
    await act(async () => vi.advanceTimersByTime(CURSOR_BLINK_MS));
    expect(blinking()).toEqual({ cursor: false, caret: false });
    // A press, as before a middle-click paste, opens the text area again.
    textarea.dispatchEvent(new MouseEvent('mousedown', { button: 1, bubbles: true }));
    expect(blinking()).toEqual({ cursor: true, caret: true });
  });

  it.each(terminals)('%s sends text dropped on it after ten quiet seconds', async (_name, view, command) => {
    const { term } = await mount(view);
    await act(async () => vi.advanceTimersByTime(CURSOR_BLINK_MS));
    await act(async () => {
      drop(term.element as HTMLElement, 'echo dropped');
      vi.advanceTimersByTime(100);
    });
    expect(bridge.callsOf(command).map((call) => (call as { data: string }).data)).toEqual(['echo dropped']);
  });
});
