// The artifacts of the active thread: the specification of every governance task that works on
// its branch, read from its governance worktree.
import { useEffect, useState } from 'react';
import { governanceModel } from '../lib/commands';
import { translate } from '../i18n/translate';
import { Alert, EmptyText } from '../kit';
import { tasksOfBranch } from '../governance/modelQueries';
import type { GovernanceModel } from '../governance/types';
import { loadArtifact, type Artifact, type ArtifactPiece } from '../projects/artifact';
import { ArtifactView } from '../projects/ArtifactView';

/** The pieces of the branch: a declared spec, a task without one, or no task at all. */
export function branchPieces(model: GovernanceModel, branch: string): ArtifactPiece[] {
  return tasksOfBranch(model, branch).map((found): ArtifactPiece => {
    if (found.kind === 'noTask') return { kind: 'noTask' };
    if (found.kind === 'noSpec') return { kind: 'noSpec', task: found.task.id };
    return { kind: 'spec', task: found.task.id, feature: found.feature.id, status: found.task.status, path: found.path };
  });
}

export function useArtifacts(worktree: string | undefined, branch: string | undefined): Artifact[] {
  const [artifacts, setArtifacts] = useState<Artifact[]>([]);
  useEffect(() => {
    setArtifacts([]);
    if (!worktree || !branch) return undefined;
    let live = true;
    (async () => {
      const model = (await governanceModel(worktree)) as GovernanceModel | null;
      if (!model) return [];
      return Promise.all(branchPieces(model, branch).map((piece) => loadArtifact(piece, worktree)));
    })().then(
      (found) => live && setArtifacts(found),
      () => live && setArtifacts([]),
    );
    return () => {
      live = false;
    };
  }, [worktree, branch]);
  return artifacts;
}

export function ArtifactPanel({ artifacts }: { artifacts: readonly Artifact[] }) {
  return (
    <section className="artifact-panel">
      {artifacts.map((artifact, index) => (
        <article key={index} className="artifact">
          {artifact.kind === 'document' && <ArtifactView artifact={artifact} />}
          {artifact.kind === 'noTask' && <EmptyText>{translate('artifact.noTask')}</EmptyText>}
          {artifact.kind === 'noSpec' && <EmptyText>{translate('artifact.noSpec', { task: artifact.task })}</EmptyText>}
          {artifact.kind === 'missing' && <Alert tone="warning">{translate('artifact.missing', { path: artifact.path })}</Alert>}
          {artifact.kind === 'unreadable' && (
            <Alert tone="warning" selectable>
              {translate('artifact.unreadable', { path: artifact.path, reason: artifact.reason })}
            </Alert>
          )}
        </article>
      ))}
    </section>
  );
}
