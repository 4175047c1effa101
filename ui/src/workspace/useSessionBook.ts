// The workspace's side of every agent session: the callbacks each terminal reports through,
// the launch notices and stop errors, the restart cuts of the request history, and the stop
// and restart flows with their dialogs.
import { useCallback, useRef, useState } from 'react';
import { errorKind, errorText } from '../lib/errors';
import { sessionKill } from '../sessions/commands';
import type { SessionTerminalHandle } from '../sessions/SessionTerminal';

export interface SessionBookInput {
  launching: Record<string, true>;
  withoutSession: Record<string, true>;
  onLaunching: (threadId: string, on: boolean) => void;
  onWithoutSession: (threadId: string, on: boolean) => void;
  onStoppedConsumed: (threadId: string) => void;
  onSessionExit: (code: number | null, threadId: string) => void;
  onError: (text: string) => void;
  /** How many request entries the thread has now: a restart starts a new stretch there. */
  entryCount: (threadId: string) => number;
}

function without(map: Record<string, string>, id: string): Record<string, string> {
  if (!(id in map)) return map;
  const next = { ...map };
  delete next[id];
  return next;
}

export function useSessionBook(input: SessionBookInput) {
  const latest = useRef(input);
  latest.current = input;
  const [notices, setNotices] = useState<Record<string, string>>({});
  const [stopErrors, setStopErrors] = useState<Record<string, string>>({});
  const [cuts, setCuts] = useState<Record<string, number[]>>({});
  const [restartDialog, setRestartDialog] = useState<{ threadId: string; profileId: string } | null>(null);
  const [stopDialog, setStopDialog] = useState<string | null>(null);
  const noticesRef = useRef(notices);
  noticesRef.current = notices;
  const handles = useRef(new Map<string, SessionTerminalHandle>());
  const deferredStops = useRef(new Set<string>());

  const markEnded = useCallback((id: string, notice: string | null) => {
    latest.current.onWithoutSession(id, true);
    setStopErrors((current) => without(current, id));
    if (notice !== null) setNotices((current) => ({ ...current, [id]: notice }));
  }, []);

  const markStarted = useCallback((id: string) => {
    latest.current.onWithoutSession(id, false);
    setNotices((current) => without(current, id));
    setStopErrors((current) => without(current, id));
  }, []);

  const killNow = useCallback((id: string) => {
    setStopErrors((current) => without(current, id));
    sessionKill(id).catch((error: unknown) => {
      if (errorKind(error) !== 'sessionNotFound') setStopErrors((current) => ({ ...current, [id]: errorText(error) }));
    });
  }, []);

  // A thread still launching is stopped once its launch ends, and only if it started.
  const kill = useCallback(
    (id: string) => {
      if (latest.current.launching[id]) deferredStops.current.add(id);
      else killNow(id);
    },
    [killNow],
  );

  const settleStop = useCallback(
    (id: string, started: boolean) => {
      if (deferredStops.current.delete(id) && started) killNow(id);
    },
    [killNow],
  );

  const terminalCallbacks = {
    onLaunching: useCallback((id: string, on: boolean) => latest.current.onLaunching(id, on), []),
    onLaunch: useCallback(
      (id: string, error: string | null) => {
        latest.current.onLaunching(id, false);
        if (error === null) markStarted(id);
        else markEnded(id, error);
        settleStop(id, error === null);
      },
      [markStarted, markEnded, settleStop],
    ),
    onAlive: useCallback(
      (id: string) => {
        if (!(id in noticesRef.current)) markStarted(id);
      },
      [markStarted],
    ),
    onExit: useCallback(
      (id: string, code: number | null) => {
        markEnded(id, null);
        latest.current.onSessionExit(code, id);
      },
      [markEnded],
    ),
    onSkipped: useCallback(
      (id: string) => {
        markEnded(id, null);
        latest.current.onStoppedConsumed(id);
      },
      [markEnded],
    ),
    onError: useCallback((text: string) => latest.current.onError(text), []),
  };

  const handleOf = useCallback(
    (id: string) => (handle: SessionTerminalHandle | null) => {
      if (handle) handles.current.set(id, handle);
      else handles.current.delete(id);
    },
    [],
  );

  /** The stop button: at once without a session, else after the dialog. */
  const askStop = useCallback(
    (id: string) => {
      if (latest.current.withoutSession[id]) kill(id);
      else setStopDialog(id);
    },
    [kill],
  );

  const confirmStop = useCallback(() => {
    if (stopDialog !== null) kill(stopDialog);
    setStopDialog(null);
  }, [kill, stopDialog]);

  const askRestart = useCallback((id: string, profileId: string) => setRestartDialog({ threadId: id, profileId }), []);

  const confirmRestart = useCallback(async () => {
    const dialog = restartDialog;
    setRestartDialog(null);
    if (!dialog) return;
    const { threadId: id, profileId } = dialog;
    const handle = handles.current.get(id);
    if (!handle) return;
    latest.current.onLaunching(id, true);
    try {
      await handle.restart(profileId);
      const count = latest.current.entryCount(id);
      setCuts((current) => ({ ...current, [id]: [...(current[id] ?? []), count] }));
      markStarted(id);
      settleStop(id, true);
    } catch (error) {
      markEnded(id, errorText(error));
      deferredStops.current.delete(id);
    } finally {
      latest.current.onLaunching(id, false);
    }
  }, [restartDialog, markStarted, markEnded, settleStop]);

  return {
    notices,
    stopErrors,
    cuts,
    terminalCallbacks,
    handleOf,
    askStop,
    stopDialog,
    confirmStop,
    cancelStop: useCallback(() => setStopDialog(null), []),
    restartDialog,
    setRestartProfile: useCallback((profileId: string) => setRestartDialog((current) => (current ? { ...current, profileId } : current)), []),
    askRestart,
    confirmRestart,
    cancelRestart: useCallback(() => setRestartDialog(null), []),
  };
}

export type SessionBook = ReturnType<typeof useSessionBook>;
