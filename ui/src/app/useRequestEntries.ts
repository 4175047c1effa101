// Each thread's request entries: loaded whenever the thread list changes, fed by the session
// events, and recorded by the workspace.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useSubscription } from '../lib/useSubscription';
import { cleanRequestText } from '../sessions/prompt';
import { onSessionDelivered, onSessionPromptSubmitted, requestHistoryLoad } from '../sessions/commands';

import type { RequestEntry } from '../sessions/requestLog';

export type { RequestEntry };

const VIA_PATHS: Readonly<Record<string, string>> = { manual: 'taskOrder', thread_prompt: 'threadPrompt' };

function entriesOf(answer: unknown): RequestEntry[] {
  const sessions = (answer as { sessions?: unknown } | null)?.sessions;
  if (!Array.isArray(sessions)) return [];
  return sessions.flatMap((session) => {
    const entries = (session as { entries?: unknown } | null)?.entries;
    if (!Array.isArray(entries)) return [];
    return entries.map((entry) => {
      const record = entry as Record<string, unknown>;
      const via = typeof record.via === 'string' ? record.via : '';
      return {
        seq: typeof record.seq === 'number' ? record.seq : 0,
        path: VIA_PATHS[via] ?? via,
        text: typeof record.text === 'string' ? record.text : '',
        at: typeof record.at === 'string' ? record.at : '',
      };
    });
  });
}

export function useRequestEntries(threadIds: readonly string[]) {
  const [entries, setEntries] = useState<Record<string, RequestEntry[]>>({});
  const key = threadIds.join('\n');

  useEffect(() => {
    const ids = key === '' ? [] : key.split('\n');
    let live = true;
    // Each thread on its own: a failed read leaves that thread's entries as they were and
    // keeps no other thread from taking its answer.
    for (const id of ids) {
      requestHistoryLoad(id).then(
        (answer) => {
          if (live) setEntries((current) => ({ ...current, [id]: entriesOf(answer) }));
        },
        () => undefined,
      );
    }
    return () => {
      live = false;
    };
  }, [key]);

  const record = useCallback((threadId: string, path: string, text: string, at?: string) => {
    setEntries((current) => {
      const list = current[threadId] ?? [];
      const entry = { seq: list.length, path, text: cleanRequestText(text), at: at ?? new Date().toISOString() };
      return { ...current, [threadId]: [...list, entry] };
    });
  }, []);

  const clear = useCallback((threadId: string) => {
    setEntries((current) => {
      const next = { ...current };
      delete next[threadId];
      return next;
    });
  }, []);

  const known = useMemo(() => new Set(key.split('\n')), [key]);
  const fromEvent = (path: string) => (payload: unknown) => {
    const event = (payload ?? {}) as Record<string, unknown>;
    if (typeof event.threadId !== 'string' || !known.has(event.threadId)) return;
    record(event.threadId, path, typeof event.text === 'string' ? event.text : '', typeof event.at === 'string' ? event.at : undefined);
  };
  useSubscription(onSessionDelivered, fromEvent('automatic'));
  useSubscription(onSessionPromptSubmitted, fromEvent('user'));

  const entriesOfThread = useCallback((threadId: string) => entries[threadId] ?? [], [entries]);
  const promptSent = useMemo(() => new Set(Object.keys(entries).filter((id) => (entries[id]?.length ?? 0) > 0)), [entries]);
  return { entries: entriesOfThread, record, clear, promptSent };
}
