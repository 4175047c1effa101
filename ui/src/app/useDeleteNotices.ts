// Puts the delete worker's outcomes in the status-bar message.
import { useCallback } from 'react';
import { onDevelopmentDeleteFinished } from '../lib/commands';
import { useSubscription } from '../lib/useSubscription';
import type { RetireRequestRecord } from '../developments/types';
import type { Project } from '../projects/types';
import { onWorktreesOrphansFinished } from './commands';
import { developmentDeletedNotice, orphansFinishedNotice } from './notices';

export function useDeleteNotices(
  openProjects: readonly Project[],
  retiringRecord: Pick<RetireRequestRecord, 'developmentId' | 'name'> | null,
  orphansWindowOpen: boolean,
  setMessage: (text: string) => void,
): void {
  const developmentName = useCallback(
    (id: string) =>
      openProjects.flatMap((project) => project.developments).find((development) => development.id === id)?.name ??
      (retiringRecord?.developmentId === id ? retiringRecord.name : id),
    [openProjects, retiringRecord],
  );
  const projectName = useCallback(
    (id: string) => openProjects.find((project) => project.id === id)?.name ?? id,
    [openProjects],
  );
  useSubscription(onDevelopmentDeleteFinished, (payload) => {
    const text = developmentDeletedNotice(payload, developmentName);
    if (text !== null) setMessage(text);
  });
  useSubscription(onWorktreesOrphansFinished, (payload) => {
    if (orphansWindowOpen) return;
    const text = orphansFinishedNotice(payload, projectName);
    if (text !== null) setMessage(text);
  });
}
