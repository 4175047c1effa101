// The publication transcripts of the window, per governance root, built from the three
// publication events of the starts this window made.
import { useCallback, useRef, useState } from 'react';
import { onPublicationFinished, onPublicationOutput, onPublicationStep, publicationStart } from '../runs/commands';
import { useSubscription } from '../lib/useSubscription';
import { EMPTY_TRANSCRIPT, type PublicationLine, type PublicationTranscript } from './types';

interface StepEvent {
  root?: unknown;
  operationId?: unknown;
  step?: unknown;
  outcome?: unknown;
  command?: unknown;
  detail?: unknown;
  code?: unknown;
}

/** A step's transcript line: a started step with a command shows it; a started one without shows nothing. */
export function stepLine(event: StepEvent): PublicationLine | null {
  const step = typeof event.step === 'string' ? event.step : '';
  if (event.outcome === 'started') {
    return typeof event.command === 'string' && event.command !== '' ? { kind: 'command', step, text: event.command } : null;
  }
  let text = '';
  if (typeof event.detail === 'string' && event.detail !== '') text = event.detail;
  else if (typeof event.code === 'number') text = `exit ${event.code}`;
  return { kind: 'outcome', step, outcome: typeof event.outcome === 'string' ? event.outcome : '', text };
}

/** The text of a refused start, as the native side wrote it. */
function refusalText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (typeof reason === 'object' && reason !== null && typeof (reason as { message?: unknown }).message === 'string') {
    return (reason as { message: string }).message;
  }
  return String(reason);
}

export function usePublication() {
  const [transcripts, setTranscripts] = useState<ReadonlyMap<string, PublicationTranscript>>(new Map());
  const [error, setError] = useState<string | null>(null);
  const [reveal, setReveal] = useState(0);
  /** Roots the window waits for: null until the start answered, then its operation. */
  const waiting = useRef(new Map<string, string | null>());

  const counts = (payload: unknown): string | null => {
    const { root, operationId } = (payload ?? {}) as StepEvent;
    if (typeof root !== 'string' || !waiting.current.has(root)) return null;
    const awaited = waiting.current.get(root);
    return awaited === null || awaited === operationId ? root : null;
  };
  const update = (root: string, change: (held: PublicationTranscript) => PublicationTranscript) =>
    setTranscripts((held) => new Map(held).set(root, change(held.get(root) ?? EMPTY_TRANSCRIPT)));

  useSubscription(onPublicationStep, (payload) => {
    const root = counts(payload);
    if (root === null) return;
    const line = stepLine(payload as StepEvent);
    if (line) update(root, (held) => ({ ...held, lines: [...held.lines, line] }));
  });
  useSubscription(onPublicationOutput, (payload) => {
    const root = counts(payload);
    const data = (payload as { data?: unknown } | null)?.data;
    if (root === null || typeof data !== 'string') return;
    update(root, (held) => ({ ...held, lines: [...held.lines, { kind: 'output', text: data }] }));
  });
  useSubscription(onPublicationFinished, (payload) => {
    const root = counts(payload);
    if (root === null) return;
    const { ok, failedStep } = payload as { ok?: unknown; failedStep?: unknown };
    waiting.current.delete(root);
    update(root, (held) => ({ ...held, running: false, ok: ok === true, failedStep: typeof failedStep === 'string' ? failedStep : null }));
  });

  const start = useCallback(async (root: string, message?: string) => {
    setError(null);
    waiting.current.set(root, null);
    setTranscripts((held) => new Map(held).set(root, { ...EMPTY_TRANSCRIPT, running: true }));
    setReveal((count) => count + 1);
    try {
      const answer = await publicationStart(root, message);
      const operationId = typeof answer?.operationId === 'string' ? answer.operationId : null;
      // A finished event may already have come; only a root still awaited takes the operation.
      if (waiting.current.has(root)) waiting.current.set(root, operationId);
      setTranscripts((held) => {
        const transcript = held.get(root);
        return transcript ? new Map(held).set(root, { ...transcript, operationId }) : held;
      });
    } catch (reason) {
      waiting.current.delete(root);
      setTranscripts((held) => {
        const next = new Map(held);
        next.delete(root);
        return next;
      });
      setError(refusalText(reason));
    }
  }, []);

  const at = useCallback((root: string | null) => (root === null ? EMPTY_TRANSCRIPT : (transcripts.get(root) ?? EMPTY_TRANSCRIPT)), [transcripts]);
  const running = useCallback((root: string | null) => (root === null ? false : (transcripts.get(root)?.running ?? false)), [transcripts]);
  return { transcripts, at, running, start, error, dismissError: useCallback(() => setError(null), []), reveal };
}

export type PublicationStore = ReturnType<typeof usePublication>;
