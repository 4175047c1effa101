// Bringing the output of a run of the active thread into view as it starts: a build's, run's or
// test's in the output tab, a chain-runner run's in its own tab.
import { useEffect, useRef } from 'react';
import { revealsOutput } from './model';
import type { OutputStart } from './useRuns';

/** Calls `reveal` once per start of the active thread after mount. */
export function useOutputReveal<Start extends OutputStart>(started: Start | null, activeId: string | undefined, reveal: (start: Start) => void): void {
  // A start from before the panel mounted is not news.
  const seen = useRef(started?.count ?? 0);
  const latest = useRef(reveal);
  latest.current = reveal;
  useEffect(() => {
    if (!started || started.count === seen.current) return;
    const shows = revealsOutput(started, seen.current, activeId);
    seen.current = started.count;
    if (shows) latest.current(started);
  }, [started, activeId]);
}
