// For every listed thread, the general task its development realizes: reloaded when the set
// of threads changes and whenever the general list changes.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useSubscription } from '../lib/useSubscription';
import { onTasksChanged, tasksOfThreads } from './commands';

export function useTasksOfThreads(threadIds: readonly string[]): Record<string, string> {
  const [origins, setOrigins] = useState<Record<string, string>>({});
  const generation = useRef(0);
  const key = threadIds.join('\u0000');

  const load = useCallback(() => {
    generation.current += 1;
    const mine = generation.current;
    const ids = key === '' ? [] : key.split('\u0000');
    if (ids.length === 0) {
      setOrigins({});
      return;
    }
    tasksOfThreads(ids).then(
      (answer) => {
        if (generation.current === mine) setOrigins(answer && typeof answer === 'object' ? answer : {});
      },
      () => {
        if (generation.current === mine) setOrigins({});
      },
    );
  }, [key]);

  useEffect(load, [load]);
  useSubscription(onTasksChanged, load);
  return origins;
}
