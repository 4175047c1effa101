// The artifacts of the active thread: the specification of every governance task that works on
// its branch, read from its governance worktree.
import { NO_THREAD } from '../layout/model';
import { translate } from '../i18n/translate';
import { Alert, EmptyText } from '../kit';
import { tasksOfBranch } from '../governance/modelQueries';
import type { GovernanceModel } from '../governance/types';
import type { Artifact, ArtifactPiece } from '../projects/artifact';
import { ArtifactView } from '../projects/ArtifactView';
import { rootsOf, type Development } from '../developments/types';
import type { Thread } from '../threads/types';

/**
 * The branches whose tasks are a thread's artifacts: its own, or its id when it has none. A role
 * thread of a development has no branch of its own and works on its development's branches.
 */
export function artifactBranches(
  thread: Pick<Thread, 'id' | 'branch' | 'developmentId'>,
  developments: readonly Pick<Development, 'id' | 'roots'>[],
): string[] {
  if (thread.branch) return [thread.branch];
  const development = thread.developmentId ? developments.find((candidate) => candidate.id === thread.developmentId) : undefined;
  const branches = development ? [...new Set(rootsOf(development).map((root) => root.branch))].filter((branch) => branch !== '') : [];
  return branches.length > 0 ? branches : [thread.id];
}

/** The pieces of the branches: a declared spec, a task without one, or no task at all. */
export function branchPieces(model: GovernanceModel, branches: readonly string[]): ArtifactPiece[] {
  const found = branches.flatMap((branch) => tasksOfBranch(model, branch)).flatMap((task) => (task.kind === 'noTask' ? [] : [task]));
  if (found.length === 0) return branches.some((branch) => branch !== '') ? [{ kind: 'noTask' }] : [];
  return found.map((task): ArtifactPiece => {
    if (task.kind === 'noSpec') return { kind: 'noSpec', task: task.task.id };
    return { kind: 'spec', task: task.task.id, feature: task.feature.id, status: task.task.status, path: task.path };
  });
}

/** Whether the region has nothing for the thread but the line that no task works on it. */
export const nothingToShow = (artifacts: readonly Artifact[]): boolean => artifacts.every((artifact) => artifact.kind === 'noTask');

export interface ThreadArtifacts {
  artifacts: Artifact[];
  /** False while the artifacts of the current worktree and branches are being read. */
  loaded: boolean;
}

/**
 * What the artifact region is empty for: `NO_THREAD` without an active thread; the active thread
 * while its artifacts are unknown or show nothing; null once it has something to show. A thread
 * whose artifacts were shown (`shownFor`) keeps the region while they are read again.
 */
export function emptyArtifactFor(activeId: string | null, found: ThreadArtifacts, shownFor: string | null): string | null {
  if (activeId === null) return NO_THREAD;
  if (found.loaded) return nothingToShow(found.artifacts) ? activeId : null;
  return shownFor === activeId ? null : activeId;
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
