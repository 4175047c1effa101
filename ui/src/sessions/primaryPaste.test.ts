import { afterEach, describe, expect, it, vi } from 'vitest';
import { forwardPrimaryPaste } from './primaryPaste';

function terminal() {
  const textarea = document.createElement('textarea');
  document.body.append(textarea);
  return { textarea, paste: vi.fn() };
}

// A paste event as the page gets it, with what its data holds; jsdom has no DataTransfer.
function paste(textarea: HTMLTextAreaElement, text: string) {
  const event = new Event('paste', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'clipboardData', { value: { getData: () => text } });
  textarea.dispatchEvent(event);
}

// What the browser does after a paste that nobody took: inserts its text into the text area.
function inserted(textarea: HTMLTextAreaElement, text: string, inputType = 'insertFromPaste') {
  textarea.value += text;
  textarea.dispatchEvent(new InputEvent('input', { bubbles: true, inputType, data: text }));
}

describe('forwardPrimaryPaste', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  it.each<[string, (area: HTMLTextAreaElement) => void, string[], string]>([
    ['a middle click: an empty paste, then the selection inserted', (area) => (paste(area, ''), inserted(area, 'git log')), ['git log'], ''],
    // The terminal took the clipboard's text already: the browser's copy of it is no second paste.
    ['a paste with its text', (area) => (paste(area, 'ls'), inserted(area, 'ls')), [], 'ls'],
    ['typing after an empty paste', (area) => (paste(area, ''), inserted(area, 'a', 'insertText')), [], 'a'],
    ['an insertion without a paste first', (area) => inserted(area, 'x'), [], 'x'],
  ])('%s', (_name, act, pasted, left) => {
    const term = terminal();
    forwardPrimaryPaste(term);
    act(term.textarea);
    expect(term.paste.mock.calls.map(([text]) => text)).toEqual(pasted);
    expect(term.textarea.value).toBe(left);
  });

  it('forwards one insertion per paste, and nothing once disposed', () => {
    const term = terminal();
    const forwarding = forwardPrimaryPaste(term);
    paste(term.textarea, '');
    inserted(term.textarea, 'one');
    inserted(term.textarea, 'two');
    forwarding.dispose();
    paste(term.textarea, '');
    inserted(term.textarea, 'three');
    expect(term.paste.mock.calls.map(([text]) => text)).toEqual(['one']);
  });
});
