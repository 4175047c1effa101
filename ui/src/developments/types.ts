// The development record as the native side writes it, and the records of the launch, the
// proposal and the deletion checks that the developments screens read.
import type { RootDirty, RootMerge } from '../threads/model';

export type { RootDirty, RootMerge };

export interface DevelopmentRoot {
  repo: string;
  worktree: string;
  role: 'governance' | 'governed';
  branch: string;
}

export interface DevelopmentThread {
  id: string;
  role: string;
  instructions?: string;
}

/** Optional keys are left out when absent; a launched development has at least one root. */
export interface Development {
  id: string;
  name: string;
  description?: string;
  setId?: string;
  artifact?: string;
  pieces?: string[];
  roots?: DevelopmentRoot[];
  threads?: DevelopmentThread[];
  createdAt?: string;
}

export const rootsOf = (development: Pick<Development, 'roots'>): DevelopmentRoot[] => development.roots ?? [];

export const isLaunched = (development: Pick<Development, 'roots'>): boolean => rootsOf(development).length > 0;

/** The ids of the development's role threads, in its order. */
export function developmentThreadIds(development: Pick<Development, 'threads'>): string[] {
  return (development.threads ?? []).flatMap((entry) => (typeof entry?.id === 'string' ? [entry.id] : []));
}

export interface RoleSpec {
  role: string;
  display?: string;
  writes?: string[];
  reads?: string[];
  declaresSpecLevel?: boolean;
  maxReviewRoundsDefault?: number | null;
}

export interface RoleSet {
  id: string;
  name: string;
  summary?: string;
  roles?: RoleSpec[];
}

export interface LaunchOffer {
  governanceRoot: string;
  sets: RoleSet[];
  problems: { message: string }[];
}

export interface ProposedBranch {
  repository: string;
  branch: string;
  trunk?: string;
  trunkSource?: string;
}

export interface LaunchProblem {
  file?: string;
  what?: string;
  message: string;
}

export interface Launched {
  development: Development;
  threads?: unknown[];
  problems?: LaunchProblem[];
}

export interface DevelopmentTrunk {
  repo: string;
  trunk?: string;
  trunkSource?: string;
}

export interface DevelopmentProposal {
  governance: string;
  output: string;
}

/** The retirement of a development record that the orphan worktrees window asks for. */
export interface RetireRequestRecord {
  developmentId: string;
  name: string;
  worktrees: string[];
  projectId: string;
  projectName: string;
}
