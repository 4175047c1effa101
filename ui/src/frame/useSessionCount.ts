// The number of visible threads that have an agent session. Reads its own thread and project
// stores so that the status bar does not depend on the app root's.
import { useContext } from 'react';
import { hiddenThreadIds } from '../projects/model';
import { useProjects } from '../projects/useProjects';
import { useThreads } from '../threads/useThreads';
import { sessionCountText } from './model';
import { WithoutSessionContext } from './WithoutSessionContext';

const noReload = () => undefined;

export function useSessionCount(): { count: number; label: string } {
  const { threads } = useThreads();
  const { open, claimed } = useProjects(noReload);
  const without = useContext(WithoutSessionContext);
  const hidden = hiddenThreadIds(open, claimed);
  const count = threads.filter((thread) => !hidden.has(thread.id) && !without[thread.id]).length;
  return { count, label: sessionCountText(count) };
}
