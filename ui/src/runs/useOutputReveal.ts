// Bringing the output of a build, run or test of the active thread into view as it starts.
import { useEffect, useRef } from 'react';
import { revealsOutput } from './model';
import type { OutputStart } from './useRuns';

/** Calls `reveal` once per start of the active thread's build, run or test after mount. */
export function useOutputReveal(started: OutputStart | null, activeId: string | undefined, reveal: () => void): void {
  // A start from before the panel mounted is not news.
  const seen = useRef(started?.count ?? 0);
  const latest = useRef(reveal);
  latest.current = reveal;
  useEffect(() => {
    if (!started || started.count === seen.current) return;
    const shows = revealsOutput(started, seen.current, activeId);
    seen.current = started.count;
    if (shows) latest.current();
  }, [started, activeId]);
}
