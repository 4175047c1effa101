// A terminal's cursor blinks while the terminal is in use and holds steady once it has been quiet
// for a while, as GTK's own text cursors do: every blink repaints the page, so a cursor blinking
// in a window left alone keeps it busy for nothing. The same goes for the caret of the terminal's
// hidden text area, which WebKit blinks for as long as the area has the focus, unseen as it is.
import type { IDisposable, Terminal } from '@xterm/xterm';
import { CARET_QUIET_MS } from '../lib/caretRest';
import { quietTimer } from '../lib/quietTimer';

/** How long after the last key, output or focus the cursor keeps blinking (GTK's default). */
export const CURSOR_BLINK_MS = CARET_QUIET_MS;

export type BlinkingTerminal = Pick<Terminal, 'options' | 'onData' | 'onWriteParsed' | 'textarea' | 'element'>;

/**
 * Turns the terminal's cursor blink on at each key, press, drag, output or focus and off once
 * none has come for `quietMs`; while it is off the hidden text area is read-only, so that it has no caret. A
 * terminal without the focus starts steady. Disposing stops the watching and leaves the text area
 * editable.
 */
export function blinkWhileActive(term: BlinkingTerminal, quietMs = CURSOR_BLINK_MS): IDisposable {
  const textarea = term.textarea;
  // A terminal that takes no input keeps the text area as the terminal set it.
  const ownsTextarea = () => textarea !== undefined && !term.options.disableStdin;
  const hold = (steady: boolean) => {
    term.options.cursorBlink = !steady;
    if (!textarea || !ownsTextarea()) return;
    textarea.readOnly = steady;
    if (!steady) return;
    // WebKit looks at the caret again only when the selection moves, which writing the value does.
    const value = textarea.value;
    textarea.value = `${value} `;
    textarea.value = value;
  };
  const quiet = quietTimer(quietMs, () => hold(true));
  const wake = () => {
    if (quiet.active()) hold(false);
  };
  const subscriptions = [term.onData(wake), term.onWriteParsed(wake)];
  textarea?.addEventListener('focus', wake);
  // Caught on the way down, so that the text area is editable again before the terminal's own
  // handlers, and the browser's insertion, see the key, the paste or the composition. A press
  // comes before a middle-click paste, whose paste event WebKit never sends to a read-only text
  // area, and a drag's entry before its drop.
  const typing = ['keydown', 'compositionstart', 'paste', 'beforeinput', 'pointerdown', 'mousedown', 'dragenter', 'drop'] as const;
  for (const type of typing) term.element?.addEventListener(type, wake, true);
  // A terminal opened with the focus already inside it gets no focus event.
  if (textarea && textarea.ownerDocument.activeElement === textarea) wake();
  else hold(true);
  return {
    dispose: () => {
      for (const subscription of subscriptions) subscription.dispose();
      textarea?.removeEventListener('focus', wake);
      for (const type of typing) term.element?.removeEventListener(type, wake, true);
      quiet.stop();
      if (textarea && ownsTextarea()) textarea.readOnly = false;
    },
  };
}
