// A read-only terminal that shows a run's output; its pane writes and clears it.
import type { FitAddon } from '@xterm/addon-fit';
import type { Terminal } from '@xterm/xterm';
import { useEffect, useRef } from 'react';
import { translate } from '../i18n/translate';
import { terminalColors, type TerminalTheme } from '../sessions/terminalKit';
import { openTerminal } from '../sessions/xterm';

export interface RunOutputTerminalProps {
  hidden: boolean;
  fontFamily: string;
  fontSize: number;
  theme?: TerminalTheme;
  onReady: (write: (text: string) => void, clear: () => void) => void;
}

function fit(addon: FitAddon | null) {
  try {
    addon?.fit();
  } catch {
    // A container without a size yet cannot be fitted; the next change of size fits it.
  }
}

export function RunOutputTerminal({ hidden, fontFamily, fontSize, theme = 'light', onReady }: RunOutputTerminalProps) {
  const container = useRef<HTMLDivElement | null>(null);
  const terminal = useRef<Terminal | null>(null);
  const fitAddon = useRef<FitAddon | null>(null);
  const ready = useRef(onReady);
  ready.current = onReady;
  const initial = useRef({ fontFamily, fontSize, theme });

  useEffect(() => {
    const element = container.current;
    if (!element) return;
    const { fontFamily: family, fontSize: size, theme: palette } = initial.current;
    let opened;
    try {
      opened = openTerminal(element, { family, size }, palette, { disableStdin: true, cursorBlink: false, cursorInactiveStyle: 'none' });
    } catch {
      // A pane whose terminal could not open stays empty; the run itself goes on.
      return undefined;
    }
    const { term, fit: addon, release } = opened;
    terminal.current = term;
    fitAddon.current = addon;
    ready.current(
      (text) => term.write(text),
      () => term.clear(),
    );
    return () => {
      terminal.current = null;
      fitAddon.current = null;
      try {
        term.dispose();
      } finally {
        release();
      }
    };
  }, []);

  useEffect(() => {
    const term = terminal.current;
    if (!term) return;
    term.options.fontFamily = fontFamily;
    term.options.fontSize = fontSize;
    if (!hidden) fit(fitAddon.current);
    // Only a change of font refits here; showing the pane refits below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [fontFamily, fontSize]);

  useEffect(() => {
    if (terminal.current) terminal.current.options.theme = terminalColors(theme);
  }, [theme]);

  useEffect(() => {
    const element = container.current;
    if (hidden || !element) return;
    fit(fitAddon.current);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => fit(fitAddon.current));
    observer.observe(element);
    return () => observer.disconnect();
  }, [hidden]);

  return <div ref={container} className="run-output" role="log" aria-live="polite" aria-label={translate('run.outputRegion')} hidden={hidden} />;
}
