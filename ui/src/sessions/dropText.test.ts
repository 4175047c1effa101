import { afterEach, describe, expect, it, vi } from 'vitest';
import { acceptDroppedText } from './dropText';

// A drag event as the page gets it: jsdom has no DataTransfer, so a stand-in with the same reads.
function dragEvent(type: 'dragover' | 'drop', data: Record<string, string>) {
  const event = new Event(type, { bubbles: true, cancelable: true });
  const dataTransfer = { types: Object.keys(data), getData: (kind: string) => data[kind] ?? '', dropEffect: 'none' };
  Object.defineProperty(event, 'dataTransfer', { value: dataTransfer });
  return { event, dataTransfer };
}

function terminal() {
  const element = document.createElement('div');
  const screen = document.createElement('div');
  element.append(screen);
  document.body.append(element);
  return { element, screen, paste: vi.fn() };
}

describe('acceptDroppedText', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  it.each([
    ['plain text', { 'text/plain': 'git status\n' }, true, ['git status\n']],
    ['text beside a link', { 'text/uri-list': 'file:///a', 'text/plain': '/a' }, true, ['/a']],
    ['empty text', { 'text/plain': '' }, true, []],
    ['files alone', { Files: '' }, false, []],
  ])('a drop of %s anywhere on the terminal', (_name, data, taken, pasted) => {
    const term = terminal();
    acceptDroppedText(term);
    const over = dragEvent('dragover', data);
    term.screen.dispatchEvent(over.event);
    expect(over.event.defaultPrevented).toBe(taken);
    expect(over.dataTransfer.dropEffect).toBe(taken ? 'copy' : 'none');
    const drop = dragEvent('drop', data);
    term.screen.dispatchEvent(drop.event);
    // Taken, the browser does not insert it a second time.
    expect(drop.event.defaultPrevented).toBe(taken);
    expect(term.paste.mock.calls.map(([text]) => text)).toEqual(pasted);
  });

  it('lets drops pass once disposed', () => {
    const term = terminal();
    acceptDroppedText(term).dispose();
    const drop = dragEvent('drop', { 'text/plain': 'x' });
    term.screen.dispatchEvent(drop.event);
    expect(drop.event.defaultPrevented).toBe(false);
    expect(term.paste).not.toHaveBeenCalled();
  });
});
