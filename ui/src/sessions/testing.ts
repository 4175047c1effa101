// A stand-in for xterm.js and its add-ons in tests: a terminal that records what it was given,
// and a fit add-on that fits to a fixed size.
import { vi } from 'vitest';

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
  private dataListener: ((data: string) => void) | null = null;
  constructor(options: Record<string, unknown>) {
    this.options = { ...options };
    FakeTerminal.last = this;
    FakeTerminal.all.push(this);
  }
  loadAddon(addon: { activate(term: FakeTerminal): void }) {
    addon.activate(this);
  }
  open() {}
  write(data: string) {
    this.written.push(data);
  }
  onData(listener: (data: string) => void) {
    this.dataListener = listener;
    return { dispose: () => (this.dataListener = null) };
  }
  onWriteParsed() {
    return { dispose: () => undefined };
  }
  type(data: string) {
    this.dataListener?.(data);
  }
  focus() {
    this.focused += 1;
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
