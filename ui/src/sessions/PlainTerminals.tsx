// The plain terminals of the bottom panel: a thread's shell in its chain-runner run folder,
// and consoles on a project's or a thread's folder. No WebGL: they are small and few.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { FitAddon } from '@xterm/addon-fit';
import type { Terminal } from '@xterm/xterm';
import { translate } from '../i18n/translate';
import type { Unlisten } from '../lib/bridge';
import { errorKind, errorText } from '../lib/errors';
import {
  consoleKill,
  consoleResize,
  consoleStart,
  consoleWrite,
  onConsoleOutput,
  onTerminalOutput,
  terminalResize,
  terminalStart,
  terminalWrite,
  type ConsoleOutputPayload,
  type ConsoleStarted,
  type ConsoleSubject,
  type TerminalSize,
} from './commands';
import { terminalColors, type TerminalTheme } from './terminalKit';
import { canFit, openTerminal } from './xterm';
import './terminals.css';

interface PlainProps {
  hidden: boolean;
  fontFamily: string;
  fontSize: number;
  theme?: TerminalTheme;
}

interface Live {
  term: Terminal;
  fit: FitAddon;
}

/** Fits and reports the size while visible: at once, and on every size change of the host. */
function useVisibleFit(host: React.RefObject<HTMLDivElement | null>, live: React.RefObject<Live | null>, hidden: boolean, resize: (size: TerminalSize) => void) {
  const resizeRef = useRef(resize);
  resizeRef.current = resize;
  useLayoutEffect(() => {
    const element = host.current;
    if (hidden || !element) return undefined;
    const fitNow = () => {
      const current = live.current;
      if (!current || !canFit(element, false)) return;
      try {
        current.fit.fit();
      } catch {
        return;
      }
      resizeRef.current({ cols: current.term.cols, rows: current.term.rows });
    };
    fitNow();
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(fitNow) : null;
    observer?.observe(element);
    return () => observer?.disconnect();
  }, [host, live, hidden]);
}

/** Font and colour changes of an open terminal. */
function useLook(live: React.RefObject<Live | null>, { fontFamily, fontSize, theme }: PlainProps) {
  useEffect(() => {
    const current = live.current;
    if (!current) return;
    current.term.options.fontFamily = fontFamily;
    current.term.options.fontSize = fontSize;
  }, [live, fontFamily, fontSize]);
  useEffect(() => {
    if (live.current) live.current.term.options.theme = terminalColors(theme);
  }, [live, theme]);
}

function sizeOf(live: Live): TerminalSize {
  try {
    live.fit.fit();
  } catch {
    // Started with the terminal's default size.
  }
  return { cols: live.term.cols, rows: live.term.rows };
}

export interface ThreadTerminalProps extends PlainProps {
  threadId: string;
}

export function ThreadTerminal(props: ThreadTerminalProps) {
  const { threadId, hidden } = props;
  const host = useRef<HTMLDivElement>(null);
  const live = useRef<Live | null>(null);
  const [error, setError] = useState<string | null>(null);
  const latest = useRef(props);
  latest.current = props;

  useEffect(() => {
    const element = host.current;
    if (!element) return undefined;
    let opened;
    try {
      opened = openTerminal(element, { family: latest.current.fontFamily, size: latest.current.fontSize }, latest.current.theme);
    } catch (failure) {
      setError(errorText(failure));
      return undefined;
    }
    const { term, fit, release } = opened;
    live.current = { term, fit };
    let gone = false;
    const start = () =>
      terminalStart(threadId, sizeOf({ term, fit })).then(
        () => !gone && setError(null),
        (failure: unknown) => !gone && setError(errorText(failure)),
      );
    const input = term.onData((data) => {
      terminalWrite(threadId, data).catch((failure: unknown) => {
        // The shell ended and its closing line asks for a key: that key starts a new one.
        if (!gone && errorKind(failure) === 'sessionNotFound') void start();
      });
    });
    let unlisten: Unlisten | null = null;
    onTerminalOutput((payload) => {
      if (!gone && payload?.threadId === threadId) term.write(payload.data);
    }).then(
      (stop) => {
        if (gone) {
          stop();
          return;
        }
        unlisten = stop;
        void start();
      },
      (failure: unknown) => !gone && setError(errorText(failure)),
    );
    return () => {
      gone = true;
      input.dispose();
      unlisten?.();
      live.current = null;
      term.dispose();
      release();
    };
  }, [threadId]);

  useVisibleFit(host, live, hidden, (size) => {
    terminalResize(threadId, size).catch(() => undefined);
  });
  useLook(live, props);

  return (
    <div className="thread-terminal" hidden={hidden}>
      {error !== null && (
        <p className="write-error" role="alert">
          {error}
        </p>
      )}
      <div className="terminal-host" ref={host} aria-label={translate('terminal.region')} />
    </div>
  );
}

export interface ConsoleTerminalProps extends PlainProps {
  subject: ConsoleSubject;
  onStarted: (answer: ConsoleStarted) => void;
}

export function ConsoleTerminal(props: ConsoleTerminalProps) {
  const { hidden } = props;
  const host = useRef<HTMLDivElement>(null);
  const live = useRef<Live | null>(null);
  const consoleId = useRef<string | null>(null);
  const [started, setStarted] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const latest = useRef(props);
  latest.current = props;

  // The subject is taken once, at mount.
  useEffect(() => {
    const element = host.current;
    if (!element) return undefined;
    const subject = latest.current.subject;
    let opened;
    try {
      opened = openTerminal(element, { family: latest.current.fontFamily, size: latest.current.fontSize }, latest.current.theme);
    } catch (failure) {
      setError(errorText(failure));
      return undefined;
    }
    const { term, fit, release } = opened;
    live.current = { term, fit };
    let gone = false;
    // Output that comes before the answer names the console's id waits here.
    const early: ConsoleOutputPayload[] = [];
    const input = term.onData((data) => {
      if (consoleId.current !== null) consoleWrite(consoleId.current, data).catch(() => undefined);
    });
    let unlisten: Unlisten | null = null;
    onConsoleOutput((payload) => {
      if (gone || !payload) return;
      if (consoleId.current === null) early.push(payload);
      else if (payload.consoleId === consoleId.current) term.write(payload.data);
    }).then(
      (stop) => {
        if (gone) {
          stop();
          return;
        }
        unlisten = stop;
        consoleStart(subject, sizeOf({ term, fit })).then(
          (answer) => {
            if (gone) {
              // Its tab closed while it started: no shell is left behind.
              consoleKill(answer.consoleId).catch(() => undefined);
              return;
            }
            consoleId.current = answer.consoleId;
            for (const payload of early.splice(0)) if (payload.consoleId === answer.consoleId) term.write(payload.data);
            setError(null);
            setStarted(true);
            latest.current.onStarted(answer);
          },
          (failure: unknown) => !gone && setError(errorText(failure)),
        );
      },
      (failure: unknown) => !gone && setError(errorText(failure)),
    );
    return () => {
      gone = true;
      input.dispose();
      unlisten?.();
      live.current = null;
      term.dispose();
      release();
    };
  }, []);

  useVisibleFit(host, live, hidden || !started, (size) => {
    if (consoleId.current !== null) consoleResize(consoleId.current, size).catch(() => undefined);
  });
  useLook(live, props);

  return (
    <div className="project-console" hidden={hidden}>
      {error !== null && (
        <p className="write-error" role="alert">
          {error}
        </p>
      )}
      <div className="terminal-host" ref={host} aria-label={translate('console.region')} />
    </div>
  );
}
