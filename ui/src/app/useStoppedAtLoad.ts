// The threads the user stopped before the last exit, read once; none when the read fails.
import { useEffect, useState } from 'react';
import { sessionsStopped } from '../sessions/commands';

export function useStoppedAtLoad() {
  const [stopped, setStopped] = useState<Record<string, true> | null>(null);
  useEffect(() => {
    let live = true;
    sessionsStopped().then(
      (answer) => {
        const ids = Array.isArray(answer) ? answer.filter((id): id is string => typeof id === 'string') : [];
        if (live) setStopped(Object.fromEntries(ids.map((id) => [id, true as const])));
      },
      () => {
        if (live) setStopped({});
      },
    );
    return () => {
      live = false;
    };
  }, []);
  return [stopped, setStopped] as const;
}
