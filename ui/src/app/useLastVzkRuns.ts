// The last chain-runner run of each visible thread, asked again whenever the threads or the
// runs change; only a complete, current round of answers is kept.
import { useCallback, useEffect, useState } from 'react';
import { vzkLastRun } from './commands';

export function useLastVzkRuns(threadIds: readonly string[], runsKey: string) {
  const [lastRuns, setLastRuns] = useState<Record<string, unknown>>({});
  const key = threadIds.join('\n');
  useEffect(() => {
    const ids = key === '' ? [] : key.split('\n');
    let live = true;
    Promise.all(ids.map((id) => vzkLastRun(id).catch(() => null))).then((answers) => {
      if (live) setLastRuns(Object.fromEntries(ids.map((id, index) => [id, answers[index] ?? null])));
    });
    return () => {
      live = false;
    };
  }, [key, runsKey]);
  const resumable = (threadId: string) => (lastRuns[threadId] as { resumable?: unknown } | null)?.resumable === true;
  /** Asks one thread's last run again, after something changed its record. */
  const refresh = useCallback((threadId: string) => {
    vzkLastRun(threadId)
      .catch(() => null)
      .then((answer) => setLastRuns((current) => ({ ...current, [threadId]: answer ?? null })));
  }, []);
  return { lastRuns, resumable, refresh };
}
