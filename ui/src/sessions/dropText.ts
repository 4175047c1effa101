// Text dropped on a terminal goes to its program as a paste. The browser inserts a drop only into
// an editable element under the pointer, and the terminal's text area is a few pixels under its
// cursor, so without this a drop anywhere else on the terminal would be lost.
import type { IDisposable, Terminal } from '@xterm/xterm';

export type DropTarget = Pick<Terminal, 'element' | 'paste'>;

const TEXT = 'text/plain';

const carriesText = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes(TEXT);

/** Takes dropped plain text into the terminal as a paste; other drops pass. */
export function acceptDroppedText(term: DropTarget): IDisposable {
  const element = term.element;
  if (!element) return { dispose: () => undefined };
  const onDragOver = (event: DragEvent) => {
    if (!carriesText(event)) return;
    // Without this the page refuses the drop.
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
  };
  const onDrop = (event: DragEvent) => {
    if (!carriesText(event)) return;
    event.preventDefault();
    const text = event.dataTransfer?.getData(TEXT) ?? '';
    if (text !== '') term.paste(text);
  };
  element.addEventListener('dragover', onDragOver);
  element.addEventListener('drop', onDrop);
  return {
    dispose: () => {
      element.removeEventListener('dragover', onDragOver);
      element.removeEventListener('drop', onDrop);
    },
  };
}
