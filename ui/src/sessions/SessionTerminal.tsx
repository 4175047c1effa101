// A thread's agent terminal: starts the thread's session or attaches to the one running,
// types the user's keystrokes into it, draws its output and keeps its size in step.
import { forwardRef, useEffect, useImperativeHandle, useLayoutEffect, useRef } from 'react';
import type { FitAddon } from '@xterm/addon-fit';
import type { Terminal } from '@xterm/xterm';
import { translate } from '../i18n/translate';
import { errorKind, errorText } from '../lib/errors';
import type { Unlisten } from '../lib/bridge';
import {
  onSessionExit,
  onSessionLaunchFailed,
  onSessionOutput,
  sessionResize,
  sessionRestart,
  sessionStart,
  sessionWrite,
  type ExitPayload,
  type OutputPayload,
} from './commands';
import { createInputBatcher, createLineTracker, feedInput } from './input';
import { forgetTerminal, notePaint, noteRendererFallback, registerTerminal } from './telemetry';
import { frameOrTimeout, onTerminalsResumed, oncePerFrame, terminalColors, terminalsSuspended, type TerminalTheme } from './terminalKit';
import { canFit, loadWebgl, openTerminal } from './xterm';

export interface SessionTerminalProps {
  threadId: string;
  hidden: boolean;
  frozen?: boolean;
  fontFamily: string;
  fontSize: number;
  theme?: TerminalTheme;
  stoppedAtLoad: Record<string, true> | null;
  withoutSession?: boolean;
  onLaunching: (threadId: string, on: boolean) => void;
  onLaunch: (threadId: string, error: string | null) => void;
  onAlive: (threadId: string) => void;
  onExit: (threadId: string, code: number | null) => void;
  onSkipped: (threadId: string) => void;
  onError: (text: string) => void;
}

export interface SessionTerminalHandle {
  restart: (profileId: string) => Promise<void>;
}

interface Live {
  term: Terminal;
  fit: FitAddon;
}

export const SessionTerminal = forwardRef<SessionTerminalHandle, SessionTerminalProps>(function SessionTerminal(props, ref) {
  const { threadId, hidden, frozen = false, fontFamily, fontSize, theme, withoutSession = false } = props;
  const hostRef = useRef<HTMLDivElement>(null);
  const latest = useRef(props);
  latest.current = props;
  const live = useRef<Live | null>(null);
  const refitRef = useRef<() => void>(() => undefined);

  useEffect(() => {
    const calls = () => latest.current;
    const host = hostRef.current;
    if (!host) {
      calls().onLaunch(threadId, translate('session.noHost'));
      return undefined;
    }
    let opened;
    try {
      opened = openTerminal(host, { family: calls().fontFamily, size: calls().fontSize }, calls().theme);
    } catch (error) {
      calls().onLaunch(threadId, translate('session.terminalFailed', { reason: errorText(error) }));
      return undefined;
    }
    const { term, fit, release } = opened;
    live.current = { term, fit };
    let gone = false;
    let alive = false;
    let launching = false;

    const webgl = loadWebgl(term, (failure) => {
      if (failure !== null) {
        calls().onError(
          `the terminal of ${threadId} lost its WebGL context and could not fall back to DOM rendering: ${errorText(failure)}`,
        );
      }
      noteRendererFallback(threadId);
    });
    registerTerminal(threadId, webgl ? 'webgl' : 'never');

    const refit = () => {
      if (gone || !canFit(host, calls().frozen ?? false)) return;
      const before = { cols: term.cols, rows: term.rows };
      try {
        fit.fit();
      } catch {
        return;
      }
      if (term.cols !== before.cols || term.rows !== before.rows) {
        sessionResize(threadId, { cols: term.cols, rows: term.rows }).catch(() => undefined);
      }
    };
    refitRef.current = refit;
    const refitSoon = oncePerFrame(refit);
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(() => terminalsSuspended() || refitSoon()) : null;
    observer?.observe(host);
    const stopResume = onTerminalsResumed(refit);

    const batcher = createInputBatcher((data, prompt) => {
      sessionWrite(threadId, data, prompt).catch((error: unknown) => calls().onError(errorText(error)));
    }, frameOrTimeout);
    const tracker = createLineTracker();
    const input = term.onData((data) => feedInput(data, tracker, batcher));

    const onOutput = (payload: OutputPayload) => {
      if (gone || payload?.threadId !== threadId) return;
      const started = performance.now();
      term.write(payload.data);
      notePaint(threadId, payload.data.length, payload.sentAt, (performance.now() - started) * 1000);
      if (!alive) {
        alive = true;
        calls().onAlive(threadId);
      }
    };
    const onEnded = (payload: ExitPayload) => {
      if (gone || payload?.threadId !== threadId) return;
      alive = false;
      calls().onExit(threadId, payload.code ?? null);
    };
    const onFailed = (payload: ExitPayload) => {
      if (gone || payload?.threadId !== threadId) return;
      alive = false;
      const code = payload.code ?? null;
      calls().onLaunch(
        threadId,
        code === null ? translate('session.agentNeverStarted') : translate('session.agentNeverStartedWithCode', { code }),
      );
    };
    // The start waits for all three, so no output of a fresh session is lost; a subscription
    // that arrives after the terminal went is removed at once.
    const removers: Unlisten[] = [];
    const keep = (stop: Unlisten) => (gone ? stop() : removers.push(stop));
    const subscribed = Promise.all([onSessionOutput(onOutput), onSessionExit(onEnded), onSessionLaunchFailed(onFailed)].map((p) => p.then(keep)));

    if (calls().stoppedAtLoad?.[threadId]) {
      calls().onSkipped(threadId);
    } else {
      try {
        fit.fit();
      } catch {
        // The session starts with the terminal's default size.
      }
      launching = true;
      calls().onLaunching(threadId, true);
      subscribed
        .then(() => {
          if (gone) return null;
          return sessionStart({ threadId, size: { cols: term.cols, rows: term.rows } }).then(
            () => {
              if (gone) return;
              launching = false;
              calls().onLaunch(threadId, null);
              term.focus();
            },
            (error: unknown) => {
              if (gone) return;
              launching = false;
              // Already running, as after a reload of the window: this terminal attaches to it.
              calls().onLaunch(threadId, errorKind(error) === 'sessionExists' ? null : errorText(error));
            },
          );
        })
        .catch((error: unknown) => {
          if (gone) return;
          launching = false;
          calls().onLaunch(threadId, errorText(error));
        });
    }

    return () => {
      gone = true;
      stopResume();
      observer?.disconnect();
      batcher.flush();
      input.dispose();
      for (const stop of removers.splice(0)) stop();
      live.current = null;
      refitRef.current = () => undefined;
      try {
        term.dispose();
      } catch (error) {
        calls().onError(`el terminal de ${threadId} no se pudo cerrar del todo: ${errorText(error)}`);
      }
      release();
      forgetTerminal(threadId);
      if (launching) calls().onLaunching(threadId, false);
    };
  }, [threadId]);

  useEffect(() => {
    const current = live.current;
    if (!current) return;
    current.term.options.fontFamily = fontFamily;
    current.term.options.fontSize = fontSize;
    oncePerFrame(() => refitRef.current())();
  }, [fontFamily, fontSize]);

  useEffect(() => {
    if (live.current) live.current.term.options.theme = terminalColors(theme);
  }, [theme]);

  // Shown again, or the stage expanded: refit before the paint.
  useLayoutEffect(() => {
    if (!hidden && !frozen) refitRef.current();
  }, [hidden, frozen]);

  useImperativeHandle(
    ref,
    () => ({
      restart: async (profileId: string) => {
        const term = live.current?.term;
        await sessionRestart({ threadId, profileId, size: term ? { cols: term.cols, rows: term.rows } : undefined });
        live.current?.term.focus();
      },
    }),
    [threadId],
  );

  return <div className="terminal-host" ref={hostRef} data-hidden={hidden} data-without-session={withoutSession ? 'true' : undefined} />;
});
