// A middle click pastes the primary selection (the text last selected anywhere) into the focused
// text area. WebKitGTK hands the paste event the clipboard's data, not the selection's, so the
// terminal pastes nothing, and the browser then inserts the selection into the hidden text area,
// where the terminal never reads it. Such an insertion, after a paste that carried no text, goes
// to the terminal's program as the paste it was.
import type { IDisposable, Terminal } from '@xterm/xterm';

export type PasteTarget = Pick<Terminal, 'textarea' | 'paste'>;

export function forwardPrimaryPaste(term: PasteTarget): IDisposable {
  const textarea = term.textarea;
  if (!textarea) return { dispose: () => undefined };
  let emptyPaste = false;
  const onPaste = (event: ClipboardEvent) => {
    emptyPaste = (event.clipboardData?.getData('text/plain') ?? '') === '';
  };
  const onInput = (event: Event) => {
    if (!emptyPaste || (event as InputEvent).inputType !== 'insertFromPaste') return;
    emptyPaste = false;
    const text = textarea.value;
    textarea.value = '';
    if (text !== '') term.paste(text);
  };
  textarea.addEventListener('paste', onPaste, true);
  textarea.addEventListener('input', onInput);
  return {
    dispose: () => {
      textarea.removeEventListener('paste', onPaste, true);
      textarea.removeEventListener('input', onInput);
    },
  };
}
