import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { blinkWhileActive, CURSOR_BLINK_MS } from './cursorBlink';

// Just what the blink watch uses of a terminal: its options, its input and output events and
// its text area.
function fakeTerminal() {
  const listeners = { data: new Set<() => void>(), parsed: new Set<() => void>() };
  const subscribe = (set: Set<() => void>) => (listener: () => void) => {
    set.add(listener);
    return { dispose: () => set.delete(listener) };
  };
  const textarea = document.createElement('textarea');
  document.body.append(textarea);
  return {
    options: { cursorBlink: true } as { cursorBlink?: boolean },
    onData: subscribe(listeners.data),
    onWriteParsed: subscribe(listeners.parsed),
    textarea,
    key: () => listeners.data.forEach((listener) => listener()),
    output: () => listeners.parsed.forEach((listener) => listener()),
    focus: () => textarea.focus(),
    blur: () => textarea.blur(),
  };
}
type Fake = ReturnType<typeof fakeTerminal>;

describe('blinkWhileActive', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    document.body.innerHTML = '';
  });

  const start = (term: Fake) => blinkWhileActive(term as unknown as Parameters<typeof blinkWhileActive>[0]);

  it.each<[string, (term: Fake) => void]>([
    ['a key', (term) => term.key()],
    ['output', (term) => term.output()],
    ['the focus', (term) => term.focus()],
  ])('blinks after %s and holds steady once quiet for ten seconds', (_name, wake) => {
    const term = fakeTerminal();
    start(term);
    expect(term.options.cursorBlink).toBe(false);
    wake(term);
    expect(term.options.cursorBlink).toBe(true);
    vi.advanceTimersByTime(CURSOR_BLINK_MS - 1);
    expect(term.options.cursorBlink).toBe(true);
    vi.advanceTimersByTime(1);
    expect(term.options.cursorBlink).toBe(false);
    // Holds steady without anything new, and blinks again at the next one.
    vi.advanceTimersByTime(10 * CURSOR_BLINK_MS);
    expect(term.options.cursorBlink).toBe(false);
    term.blur();
    wake(term);
    expect(term.options.cursorBlink).toBe(true);
  });

  it('counts the quiet from the last key, not the first', () => {
    const term = fakeTerminal();
    start(term);
    term.key();
    vi.advanceTimersByTime(6000);
    term.output();
    vi.advanceTimersByTime(6000);
    expect(term.options.cursorBlink).toBe(true);
    vi.advanceTimersByTime(CURSOR_BLINK_MS - 6000);
    expect(term.options.cursorBlink).toBe(false);
  });

  it('blinks from the start in a terminal that opens with the focus', () => {
    const term = fakeTerminal();
    term.focus();
    start(term);
    expect(term.options.cursorBlink).toBe(true);
    vi.advanceTimersByTime(CURSOR_BLINK_MS);
    expect(term.options.cursorBlink).toBe(false);
  });

  it('leaves no timer and no listener behind once disposed', () => {
    const term = fakeTerminal();
    const watch = start(term);
    term.key();
    watch.dispose();
    expect(vi.getTimerCount()).toBe(0);
    term.options.cursorBlink = false;
    term.key();
    term.output();
    term.blur();
    term.focus();
    expect(term.options.cursorBlink).toBe(false);
  });
});
