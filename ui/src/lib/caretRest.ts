// A text field's caret blinks while the field is in use and goes once the page has been quiet for
// a while, as GTK's own fields stop blinking: WebKit blinks the caret of a focused field for as
// long as the field has the focus, and every blink repaints the window, so a field left focused in
// a window left alone keeps it busy for nothing. The field keeps the focus and its ring; the caret
// comes back where it stood at the next key, paste or composition, or wherever a press puts it.
// The terminals steady their own cursor and hidden text area (sessions/cursorBlink).
import { quietTimer } from './quietTimer';

/** How long after the last key, press or caret move a field's caret keeps blinking (GTK's default). */
export const CARET_QUIET_MS = 10_000;

type TextField = HTMLInputElement | HTMLTextAreaElement;

// The focused field when WebKit blinks a caret in it: one that takes text, is not read-only and is
// not a terminal's hidden text area.
function caretField(element: Element | null): TextField | null {
  if (!(element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement)) return null;
  if (element.readOnly || element.disabled || element.closest('.xterm')) return null;
  // An input without text (a checkbox, a range) has no selection to answer.
  return element.selectionStart === null ? null : element;
}

/**
 * Watches the page for the rest of its life: once nothing has been typed, pressed or moved the
 * caret for `quietMs`, a focused field's caret is taken away; it is put back where it was before
 * the next key, paste or composition reaches the field. Answers a function that stops watching.
 */
export function restCaretsWhenQuiet(doc: Document = document, quietMs = CARET_QUIET_MS): () => void {
  // The field whose caret was taken, and where the caret stood.
  let rested: { field: TextField; at: number; direction: 'forward' | 'backward' | 'none' } | null = null;

  const rest = () => {
    const field = caretField(doc.activeElement);
    const selection = doc.getSelection();
    // A selected stretch does not blink, and taking it would lose it.
    if (!field || !selection || field.selectionStart !== field.selectionEnd) return;
    rested = { field, at: field.selectionStart ?? 0, direction: field.selectionDirection ?? 'none' };
    selection.removeAllRanges();
  };
  const quiet = quietTimer(quietMs, rest);
  const active = () => {
    quiet.active();
  };
  // Text goes where the caret stands, so a key finds it back in place first. A press puts the
  // caret where it lands, or leaves the field without one for the next key to mend.
  const typing = () => {
    if (rested && doc.activeElement === rested.field && doc.getSelection()?.rangeCount === 0) {
      rested.field.setSelectionRange(rested.at, rested.at, rested.direction);
      rested = null;
    }
    active();
  };
  // A caret back by any other road (a click, the focus, a value written by the page) blinks
  // again, and so rests again once the page is quiet.
  const caretMoved = () => {
    if ((doc.getSelection()?.rangeCount ?? 0) === 0) return;
    rested = null;
    active();
  };

  // Caught on the way down, so that the caret is back before the field and the page see the key.
  const typingEvents = ['keydown', 'compositionstart', 'paste', 'beforeinput'] as const;
  const activeEvents = ['pointerdown', 'dragenter', 'drop', 'focusin'] as const;
  for (const type of typingEvents) doc.addEventListener(type, typing, true);
  for (const type of activeEvents) doc.addEventListener(type, active, true);
  doc.addEventListener('selectionchange', caretMoved);
  if (caretField(doc.activeElement)) active();
  return () => {
    for (const type of typingEvents) doc.removeEventListener(type, typing, true);
    for (const type of activeEvents) doc.removeEventListener(type, active, true);
    doc.removeEventListener('selectionchange', caretMoved);
    quiet.stop();
  };
}
