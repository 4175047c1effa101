// The artifacts of the active thread as read from its governance worktree, read again whenever
// that worktree's governance changes (a task marked done, a merge from origin), so that a task's
// status in the region says what the pending panels beside it say.
import { useEffect, useState } from 'react';
import { governanceModel, onGovernanceChanged } from '../lib/commands';
import { useSubscription } from '../lib/useSubscription';
import type { GovernanceModel } from '../governance/types';
import { loadArtifact, type Artifact } from '../projects/artifact';
import { branchPieces, type ThreadArtifacts } from './ArtifactPanel';

export function useArtifacts(worktree: string | undefined, branches: readonly string[]): ThreadArtifacts {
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
  if (key === '') return { artifacts: [], loaded: true };
  return found.key === key ? { artifacts: found.artifacts, loaded: true } : { artifacts: [], loaded: false };
}
