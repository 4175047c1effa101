import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { blinkWhileActive, CURSOR_BLINK_MS } from './cursorBlink';

// Just what the blink watch uses of a terminal: its options, its input and output events, its
// element and the hidden text area inside it.
function fakeTerminal(options: { cursorBlink?: boolean; disableStdin?: boolean } = { cursorBlink: true }) {
  const listeners = { data: new Set<() => void>(), parsed: new Set<() => void>() };
  const subscribe = (set: Set<() => void>) => (listener: () => void) => {
    set.add(listener);
    return { dispose: () => set.delete(listener) };
  };
  const element = document.createElement('div');
  const textarea = document.createElement('textarea');
  element.append(textarea);
  document.body.append(element);
  return {
    options: { ...options },
    onData: subscribe(listeners.data),
    onWriteParsed: subscribe(listeners.parsed),
    element,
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
    // Steady means no blinking cursor and no caret in the text area, which a read-only one lacks.
    const blinking = () => ({ cursor: term.options.cursorBlink, caret: !term.textarea.readOnly });
    start(term);
    expect(blinking()).toEqual({ cursor: false, caret: false });
    wake(term);
    expect(blinking()).toEqual({ cursor: true, caret: true });
    vi.advanceTimersByTime(CURSOR_BLINK_MS - 1);
    expect(blinking()).toEqual({ cursor: true, caret: true });
    vi.advanceTimersByTime(1);
    expect(blinking()).toEqual({ cursor: false, caret: false });
    // Holds steady without anything new, and blinks again at the next one.
    vi.advanceTimersByTime(10 * CURSOR_BLINK_MS);
    expect(blinking()).toEqual({ cursor: false, caret: false });
    term.blur();
    wake(term);
    expect(blinking()).toEqual({ cursor: true, caret: true });
  });

  it.each<[string, (area: HTMLTextAreaElement) => void]>([
    ['a key', (area) => area.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', bubbles: true }))],
    ['a composition', (area) => area.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true }))],
    ['a paste', (area) => area.dispatchEvent(new Event('paste', { bubbles: true }))],
    // WebKit sends a middle-click paste only to an editable text area: the press must wake it.
    ['a pointer press', (area) => area.dispatchEvent(new Event('pointerdown', { bubbles: true }))],
    ['a middle press', (area) => area.dispatchEvent(new MouseEvent('mousedown', { button: 1, bubbles: true }))],
    ['a drag coming in', (area) => area.dispatchEvent(new Event('dragenter', { bubbles: true }))],
    ['a drop', (area) => area.dispatchEvent(new Event('drop', { bubbles: true }))],
  ])('makes the text area editable before the terminal handles %s', (_name, act) => {
    const term = fakeTerminal();
    term.focus();
    start(term);
    vi.advanceTimersByTime(CURSOR_BLINK_MS);
    expect(term.textarea.readOnly).toBe(true);
    let seen: boolean | null = null;
    const look = () => (seen = term.textarea.readOnly);
    for (const type of ['keydown', 'compositionstart', 'paste', 'pointerdown', 'mousedown', 'dragenter', 'drop']) {
      term.textarea.addEventListener(type, look, true);
    }
    act(term.textarea);
    expect(seen).toBe(false);
    expect(term.options.cursorBlink).toBe(true);
  });

  it('leaves the text area of a terminal that takes no input as the terminal set it', () => {
    const term = fakeTerminal({ cursorBlink: true, disableStdin: true });
    term.textarea.readOnly = true;
    start(term);
    term.output();
    expect(term.textarea.readOnly).toBe(true);
    vi.advanceTimersByTime(CURSOR_BLINK_MS);
    expect(term.options.cursorBlink).toBe(false);
    expect(term.textarea.readOnly).toBe(true);
  });

  it('keeps what the text area holds', () => {
    const term = fakeTerminal();
    start(term);
    term.key();
    term.textarea.value = 'half-typed';
    vi.advanceTimersByTime(CURSOR_BLINK_MS);
    expect(term.textarea.value).toBe('half-typed');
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

  it('leaves no timer, no listener and no read-only text area behind once disposed', () => {
    const steady = fakeTerminal();
    start(steady).dispose();
    expect(steady.textarea.readOnly).toBe(false);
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
    term.textarea.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', bubbles: true }));
    expect(term.options.cursorBlink).toBe(false);
  });
});
