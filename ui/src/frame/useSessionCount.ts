// The number of visible threads that have an agent session: the window's own visible threads,
// less those the workspace reports without one. A store of its own would miss every thread
// created, opened or claimed after its first load.
import { useContext } from 'react';
import { sessionCountText } from './model';
import { WithoutSessionContext } from './WithoutSessionContext';

export function useSessionCount(threadIds: readonly string[]): { count: number; label: string } {
  const without = useContext(WithoutSessionContext);
  const count = threadIds.filter((id) => !without[id]).length;
  return { count, label: sessionCountText(count) };
}
