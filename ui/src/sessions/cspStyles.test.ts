import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { mirrorInlineStyles } from './cspStyles';

// The test document has constructed sheets but no adopted list: give it one, as the webview has.
beforeEach(() => {
  Object.defineProperty(document, 'adoptedStyleSheets', { value: [], writable: true, configurable: true });
});
afterEach(() => {
  delete (document as { adoptedStyleSheets?: unknown }).adoptedStyleSheets;
  document.body.innerHTML = '';
});

const adoptedText = () => document.adoptedStyleSheets.map((sheet) => [...sheet.cssRules].map((rule) => rule.cssText).join(' '));

// The host, and the screen element inside it where the terminal puts its style elements.
function terminalHost() {
  const host = document.createElement('div');
  const screen = document.createElement('div');
  host.appendChild(screen);
  document.body.appendChild(host);
  return { host, screen };
}

describe('style elements of a terminal', () => {
  it.each([
    { name: 'appended, then written', insert: (screen: HTMLElement, style: HTMLStyleElement) => screen.appendChild(style) },
    {
      name: 'inserted before a child, then written',
      insert: (screen: HTMLElement, style: HTMLStyleElement) => screen.insertBefore(style, screen.firstChild),
    },
  ])('never reach the document when $name', ({ insert }) => {
    const { host, screen } = terminalHost();
    const release = mirrorInlineStyles(host);
    const style = document.createElement('style');
    insert(screen, style);
    style.textContent = '.xterm-rows { color: red; }';
    expect(host.querySelector('style')).toBeNull();
    expect(adoptedText()).toEqual(['.xterm-rows { color: red; }']);
    style.textContent = '.xterm-rows { color: blue; }';
    expect(adoptedText()).toEqual(['.xterm-rows { color: blue; }']);
    release();
  });

  it('drop their sheet when the terminal removes them or the host is released', () => {
    const { host, screen } = terminalHost();
    const release = mirrorInlineStyles(host);
    const first = document.createElement('style');
    const second = document.createElement('style');
    screen.appendChild(first);
    screen.appendChild(second);
    expect(document.adoptedStyleSheets).toHaveLength(2);
    first.remove();
    expect(document.adoptedStyleSheets).toHaveLength(1);
    release();
    expect(document.adoptedStyleSheets).toEqual([]);
  });

  it('leave every other insertion alone', () => {
    const { host } = terminalHost();
    const release = mirrorInlineStyles(host);
    const elsewhere = document.createElement('style');
    document.head.appendChild(elsewhere);
    const row = document.createElement('div');
    host.appendChild(row);
    expect(elsewhere.parentNode).toBe(document.head);
    expect(row.parentNode).toBe(host);
    expect(document.adoptedStyleSheets).toEqual([]);
    elsewhere.remove();
    release();
  });
});
