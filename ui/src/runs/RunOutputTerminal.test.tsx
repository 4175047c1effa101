import { render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeTerminal } from '../sessions/testing';
import { RunOutputTerminal } from './RunOutputTerminal';

// A terminal that, like xterm.js's DOM renderer, writes its fonts and colours into a style
// element of its own inside the host, and takes it away when disposed.
vi.mock('@xterm/xterm', async () => {
  const { FakeTerminal: Base } = await import('../sessions/testing');
  return {
    Terminal: class extends Base {
      private style: HTMLStyleElement | null = null;
      open(host?: HTMLElement) {
        if (!host) return;
        const style = document.createElement('style');
        host.appendChild(style);
        style.textContent = `.xterm-rows { font-family: ${String(this.options.fontFamily)}; }`;
        this.style = style;
      }
      dispose() {
        this.style?.remove();
        super.dispose();
      }
    },
  };
});
vi.mock('@xterm/addon-fit', async () => (await import('../sessions/testing')).fitModule());
vi.mock('@xterm/addon-webgl', async () => (await import('../sessions/testing')).webglModule());
vi.mock('@xterm/xterm/css/xterm.css', () => ({}));

// The webview adopts constructed sheets; the test document gets the list it lacks.
beforeEach(() => {
  Object.defineProperty(document, 'adoptedStyleSheets', { value: [], writable: true, configurable: true });
});
afterEach(() => {
  delete (document as { adoptedStyleSheets?: unknown }).adoptedStyleSheets;
});

const adoptedText = () => document.adoptedStyleSheets.flatMap((sheet) => [...sheet.cssRules].map((rule) => rule.cssText));

describe('the run output pane', () => {
  it('draws in the terminal font without putting a style element in the page, and takes its styles away when it closes', () => {
    const view = render(<RunOutputTerminal hidden={false} fontFamily="Mono Test" fontSize={12} onReady={vi.fn()} />);
    expect(document.querySelector('style')).toBeNull();
    expect(adoptedText()).toEqual([expect.stringMatching(/^\.xterm-rows \{ font-family: "Mono Test"; \}$/)]);
    expect(FakeTerminal.last?.options).toMatchObject({ fontFamily: 'Mono Test', fontSize: 12, disableStdin: true, cursorBlink: false });
    view.unmount();
    expect(FakeTerminal.last?.disposed).toBe(true);
    expect(document.adoptedStyleSheets).toEqual([]);
  });
});
