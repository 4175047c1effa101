// A stand-in for xterm.js and its add-ons in tests: a terminal that records what it was given,
// and a fit add-on that fits to a fixed size.
import { vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import type { SessionTerminalProps } from './SessionTerminal';

export const FIT_SIZE = { cols: 100, rows: 30 };

export class FakeTerminal {
  static last: FakeTerminal | null = null;
  static all: FakeTerminal[] = [];
  cols = 80;
  rows = 24;
  options: Record<string, unknown>;
  written: string[] = [];
  disposed = false;
  focused = 0;
  textarea: HTMLTextAreaElement | undefined = undefined;
  element: HTMLElement | undefined = undefined;
  pasted: string[] = [];
  private dataListeners = new Set<(data: string) => void>();
  private parsedListeners = new Set<() => void>();
  constructor(options: Record<string, unknown>) {
    this.options = { ...options };
    FakeTerminal.last = this;
    FakeTerminal.all.push(this);
  }
  loadAddon(addon: { activate(term: FakeTerminal): void }) {
    addon.activate(this);
  }
  /** Like xterm.js: an element in the host with the hidden text area that takes the input. */
  open(host: HTMLElement) {
    this.element = document.createElement('div');
    this.element.className = 'xterm';
    this.textarea = document.createElement('textarea');
    this.element.append(this.textarea);
    host.append(this.element);
  }
  write(data: string) {
    this.written.push(data);
    for (const listener of this.parsedListeners) listener();
  }
  paste(data: string) {
    this.pasted.push(data);
    this.type(data);
  }
  onData(listener: (data: string) => void) {
    this.dataListeners.add(listener);
    return { dispose: () => this.dataListeners.delete(listener) };
  }
  onWriteParsed(listener: () => void) {
    this.parsedListeners.add(listener);
    return { dispose: () => this.parsedListeners.delete(listener) };
  }
  type(data: string) {
    for (const listener of this.dataListeners) listener(data);
  }
  focus() {
    this.focused += 1;
    this.textarea?.focus();
  }
  dispose() {
    this.disposed = true;
  }
}

export class FakeFit {
  private term: FakeTerminal | null = null;
  activate(term: FakeTerminal) {
    this.term = term;
  }
  fit() {
    if (!this.term) return;
    this.term.cols = FIT_SIZE.cols;
    this.term.rows = FIT_SIZE.rows;
  }
  dispose() {}
}

/** Module factories for vi.mock. */
export const xtermModule = () => ({ Terminal: FakeTerminal });
export const fitModule = () => ({ FitAddon: FakeFit });
export const webglModule = () => ({
  WebglAddon: vi.fn(() => {
    throw new Error('WebGL2 is not available');
  }),
});

/** Every element reports a size, so that terminals fit. */
export function giveElementsSize(): () => void {
  const width = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'clientWidth');
  const height = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'clientHeight');
  Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => 800 });
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => 400 });
  return () => {
    if (width) Object.defineProperty(HTMLElement.prototype, 'clientWidth', width);
    if (height) Object.defineProperty(HTMLElement.prototype, 'clientHeight', height);
  };
}

let restoreSize: (() => void) | null = null;

/**
 * What every test of a terminal view starts from: the fake bridge (returned), elements with a size
 * so that terminals fit, and no terminal of an earlier test. For a `beforeEach`.
 */
export function setUpTerminalTest(): FakeBridge {
  const bridge = installFakeBridge();
  restoreSize = giveElementsSize();
  FakeTerminal.all = [];
  return bridge;
}

/** Takes away what `setUpTerminalTest` put in place. For an `afterEach`. */
export function tearDownTerminalTest() {
  restoreSize?.();
  restoreSize = null;
  removeFakeBridge();
}

/** An agent terminal of thread t1, shown, whose callbacks only record their calls. */
export function sessionTerminalProps(overrides: Partial<SessionTerminalProps> = {}): SessionTerminalProps {
  return {
    threadId: 't1',
    hidden: false,
    fontFamily: 'mono',
    fontSize: 13,
    stoppedAtLoad: {},
    onLaunching: vi.fn(),
    onLaunch: vi.fn(),
    onAlive: vi.fn(),
    onExit: vi.fn(),
    onSkipped: vi.fn(),
    onError: vi.fn(),
    ...overrides,
  };
}
