// Screens of the developments subsystem, in place until it lands.
import { useEffect, useState } from 'react';
import { errorText } from '../lib/errors';
import type { ProjectGroup } from './chains';
import { placeholderOf, placeholderShowing } from './Placeholder';
import type { Development, Project } from './types';

export interface CreateDevelopmentProps {
  project: Project;
  onCreate: (name: string, description: string, artifact?: unknown) => Promise<unknown>;
  onDone: () => void;
}
export const CreateDevelopment = placeholderOf<CreateDevelopmentProps>('CreateDevelopment');

export interface LaunchDevelopmentProps {
  development: { name: string } | Development;
  set: unknown;
  profiles: unknown[];
  project?: { name: string };
  candidates?: unknown[];
  initialRequirement?: string;
  governedRepos?: { id: string; name: string; blocked: string | null }[];
  onLaunch: (choice: Record<string, unknown>) => Promise<unknown>;
  loadBranches?: (roleSetId: string) => Promise<unknown>;
  onDone: () => void;
}
export const LaunchDevelopment = placeholderOf<LaunchDevelopmentProps>('LaunchDevelopment');

export interface DevelopmentPiecesProps {
  development: Development;
  onSave: (pieces: unknown) => Promise<unknown>;
  onClose: () => void;
}
export const DevelopmentPieces = placeholderOf<DevelopmentPiecesProps>('DevelopmentPieces');

export interface RetireDevelopmentProps {
  development: Development;
  project: Project;
  onRetire: (confirmDirty?: boolean, confirmUnmerged?: boolean) => Promise<unknown>;
  onDone: () => void;
  dirtyRoots: (developmentId: string) => Promise<unknown>;
  unmergedRoots: (developmentId: string) => Promise<unknown>;
}
export const RetireDevelopment = placeholderOf<RetireDevelopmentProps>('RetireDevelopment');

export interface OrphanWorktreesProps {
  groups: ProjectGroup[];
  list: (projectId: string) => Promise<unknown>;
  remove: (projectId: string, paths: string[], confirmDirty: boolean, confirmUnmerged: boolean, confirmStopSessions: boolean) => Promise<unknown>;
  onFinished: (callback: (payload: unknown) => void) => Promise<() => void>;
  onProgress: (callback: (payload: unknown) => void) => Promise<() => void>;
  threadName: (threadId: string) => string;
  onRetireRecord: (record: { developmentId: string; name: string }) => void;
  onDevelopmentRetired: (callback: (payload: unknown) => void) => Promise<() => void>;
  onClose: () => void;
}

/**
 * Lists each group's worktrees through its first project, as the real window does, and shows
 * why a listing failed; what it would list is not drawn until the developments screens land.
 */
export function OrphanWorktrees({ groups, list }: OrphanWorktreesProps) {
  const [failures, setFailures] = useState<string[]>([]);
  const firstIds = groups.map((group) => group.projects[0]?.id ?? '').join('\n');
  useEffect(() => {
    let live = true;
    const ids = firstIds === '' ? [] : firstIds.split('\n');
    Promise.all(ids.map((id) => list(id).then(() => null, (error: unknown) => errorText(error)))).then((answers) => {
      if (live) setFailures(answers.filter((text): text is string => text !== null));
    });
    return () => {
      live = false;
    };
  }, [firstIds, list]);
  return <Shown failures={failures} />;
}

const Shown = placeholderShowing<{ failures: string[] }>('OrphanWorktrees', (props) => props.failures);

export interface RetireRequestProps {
  request: { developmentId: string; name: string };
  retire: (projectId: string, developmentId: string, confirmDirty?: boolean, confirmUnmerged?: boolean) => Promise<unknown>;
  dirtyRoots: (developmentId: string) => Promise<unknown>;
  unmergedRoots: (developmentId: string) => Promise<unknown>;
  onDone: () => void;
}
export const RetireRequest = placeholderOf<RetireRequestProps>('RetireRequest');
