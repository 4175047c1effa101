// The artifacts of the active thread as read from its governance worktree, read again whenever
// that worktree's governance changes (a task marked done, a merge from origin), so that a task's
// status in the region says what the pending panels beside it say.
import { useEffect, useRef, useState } from 'react';
import { repositoryWatch } from '../git/repositoryWatch';
import { governanceModel, onGovernanceChanged } from '../lib/commands';
import { useSubscription } from '../lib/useSubscription';
import type { GovernanceModel } from '../governance/types';
import { loadArtifact, type Artifact } from '../projects/artifact';
import { branchPieces, type ThreadArtifacts } from './ArtifactPanel';

/**
 * `shown` says that the region is open for the active thread. While it shows a task, the governance
 * worktree is watched as well: the native side tells of governance changes only in watched
 * folders, and an agent or the engine marking the task done touches no git view.
 */
export function useArtifacts(worktree: string | undefined, branches: readonly string[], shown = true): ThreadArtifacts {
  const key = worktree && branches.length > 0 ? JSON.stringify([worktree, ...branches]) : '';
  const [found, setFound] = useState<{ key: string; artifacts: Artifact[] }>({ key: '', artifacts: [] });
  // Raised by a change of the worktree's governance: the artifacts shown stay until the new ones are read.
  const [changes, setChanges] = useState(0);
  useSubscription(onGovernanceChanged, (payload: unknown) => {
    if (worktree && (payload as { root?: unknown } | null)?.root === worktree) setChanges((count) => count + 1);
  });
  useEffect(() => {
    if (key === '') return undefined;
    const [root = '', ...wanted] = JSON.parse(key) as string[];
    let live = true;
    const settle = (artifacts: Artifact[]) => live && setFound({ key, artifacts });
    (async () => {
      const model = (await governanceModel(root)) as GovernanceModel | null;
      if (!model) return [];
      return Promise.all(branchPieces(model, wanted).map((piece) => loadArtifact(piece, root)));
    })().then(settle, () => settle([]));
    return () => {
      live = false;
    };
  }, [key, changes]);

  const watched = shown && key !== '' && found.key === key && found.artifacts.length > 0 ? worktree : undefined;
  // A change made while the region was closed went unheard: opening it again reads the task anew.
  const unheard = useRef<string | undefined>(undefined);
  useEffect(() => {
    if (watched === undefined) return undefined;
    if (unheard.current === key) setChanges((count) => count + 1);
    unheard.current = undefined;
    const release = repositoryWatch.retain([watched]);
    return () => {
      unheard.current = key;
      release();
    };
  }, [watched, key]);

  if (key === '') return { artifacts: [], loaded: true };
  return found.key === key ? { artifacts: found.artifacts, loaded: true } : { artifacts: [], loaded: false };
}
