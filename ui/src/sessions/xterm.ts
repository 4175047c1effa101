// Creating an xterm.js terminal the way every terminal view of the window does.
import { FitAddon } from '@xterm/addon-fit';
import { WebglAddon } from '@xterm/addon-webgl';
import { Terminal, type ITerminalOptions } from '@xterm/xterm';
import '@xterm/xterm/css/xterm.css';
import { blinkWhileActive } from './cursorBlink';
import { mirrorInlineStyles } from './cspStyles';
import { acceptDroppedText } from './dropText';
import { forwardPrimaryPaste } from './primaryPaste';
import { terminalOptions, type TerminalTheme, type TerminalTypography } from './terminalKit';

export interface OpenedTerminal {
  term: Terminal;
  fit: FitAddon;
  /** Ends the style mirroring, the cursor's blink watch and the drop handling; the caller disposes the terminal. */
  release: () => void;
}

/** What a view may set beyond the shared options: a read-only view turns off input and the cursor. */
export type TerminalExtras = Pick<ITerminalOptions, 'disableStdin' | 'cursorBlink' | 'cursorInactiveStyle'>;

/**
 * A terminal with the fit add-on, opened in host; throws what opening threw, having cleaned up.
 * Every terminal of the window is made here, so that none draws its look into refused style elements.
 */
export function openTerminal(
  host: HTMLElement,
  typography: TerminalTypography,
  theme: TerminalTheme | undefined,
  extras: TerminalExtras = {},
): OpenedTerminal {
  const release = mirrorInlineStyles(host);
  let term: Terminal | undefined;
  try {
    term = new Terminal({ ...terminalOptions(typography, theme), cursorBlink: true, ...extras });
    const fit = new FitAddon();
    term.loadAddon(fit);
    term.open(host);
    // A view that asks for a steady cursor keeps it; every other one blinks only while in use.
    const blink = extras.cursorBlink === false ? null : blinkWhileActive(term);
    const takesInput = extras.disableStdin !== true;
    const drops = takesInput ? acceptDroppedText(term) : null;
    const primary = takesInput ? forwardPrimaryPaste(term) : null;
    return {
      term,
      fit,
      release: () => {
        drops?.dispose();
        primary?.dispose();
        blink?.dispose();
        release();
      },
    };
  } catch (error) {
    release();
    try {
      term?.dispose();
    } catch {
      // Nothing more can be done with a terminal that failed to open.
    }
    throw error;
  }
}

/**
 * Loads the WebGL renderer where the page has WebGL2; the terminal stays on the DOM renderer
 * otherwise. On a lost context the add-on is disposed, which falls back to the DOM renderer.
 */
export function loadWebgl(term: Terminal, onLost: (disposeFailure: unknown) => void): WebglAddon | null {
  try {
    const addon = new WebglAddon();
    addon.onContextLoss(() => {
      let failure: unknown = null;
      try {
        addon.dispose();
      } catch (error) {
        failure = error;
      }
      onLost(failure);
    });
    term.loadAddon(addon);
    return addon;
  } catch {
    return null;
  }
}

/** Whether the host can take a fit: in the document, not frozen, with a size. */
export function canFit(host: HTMLElement | null, frozen: boolean): host is HTMLElement {
  return host !== null && host.isConnected && !frozen && host.clientWidth > 0 && host.clientHeight > 0;
}
