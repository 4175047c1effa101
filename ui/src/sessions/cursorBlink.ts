// A terminal's cursor blinks while the terminal is in use and holds steady once it has been quiet
// for a while, as GTK's own text cursors do: every blink repaints the page, so a cursor blinking
// in a window left alone keeps it busy for nothing.
import type { IDisposable, Terminal } from '@xterm/xterm';

/** How long after the last key, output or focus the cursor keeps blinking (GTK's default). */
export const CURSOR_BLINK_MS = 10_000;

export type BlinkingTerminal = Pick<Terminal, 'options' | 'onData' | 'onWriteParsed' | 'textarea'>;

/**
 * Turns the terminal's cursor blink on at each key, output or focus and off once none has come
 * for `quietMs`. A terminal without the focus starts steady. Disposing stops the watching.
 */
export function blinkWhileActive(term: BlinkingTerminal, quietMs = CURSOR_BLINK_MS): IDisposable {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let lastActive = 0;
  // One timer for a whole burst: output can arrive thousands of times a second, so activity
  // only moves the deadline and the timer looks again when it fires.
  const settle = () => {
    const left = lastActive + quietMs - Date.now();
    if (left > 0) {
      timer = setTimeout(settle, left);
      return;
    }
    timer = null;
    term.options.cursorBlink = false;
  };
  const wake = () => {
    lastActive = Date.now();
    if (timer !== null) return;
    term.options.cursorBlink = true;
    timer = setTimeout(settle, quietMs);
  };
  const subscriptions = [term.onData(wake), term.onWriteParsed(wake)];
  const textarea = term.textarea;
  textarea?.addEventListener('focus', wake);
  // A terminal opened with the focus already inside it gets no focus event.
  if (textarea && textarea.ownerDocument.activeElement === textarea) wake();
  else term.options.cursorBlink = false;
  return {
    dispose: () => {
      for (const subscription of subscriptions) subscription.dispose();
      textarea?.removeEventListener('focus', wake);
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}
