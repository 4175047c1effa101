// The orphan worktrees report and the worker's events, as the window reads them.
import type { RootMerge } from '../types';

export interface OrphanHolder {
  kind: string;
  threadId: string;
}

export interface OrphanWorktree {
  path: string;
  repoDir: string;
  class: string;
  namedBy?: { name?: string } | null;
  branch: string | null;
  files: number;
  bytes: number;
  sizeIncomplete: boolean;
  /** null when it could not be told. */
  dirty: boolean | null;
  merge: Pick<RootMerge, 'merged' | 'ahead' | 'unknown'> | null;
  heldBy: OrphanHolder[];
  removable: boolean;
  preselected: boolean;
  evidence: string[];
}

export interface RecordWithoutTree {
  developmentId: string;
  name: string;
  worktree: string;
  projectIds: string[];
  projectOpen: boolean;
}

export interface IgnoredEntry {
  path: string;
  why: string;
}

export interface OrphanWorktreesReport {
  worktreesRoot: string;
  worktrees: OrphanWorktree[];
  recordsWithoutTree: RecordWithoutTree[];
  ignored: IgnoredEntry[];
}

export interface OrphansProgress {
  projectId: string;
  phase: string;
  done: number;
  total: number;
  path: string;
}

export interface OrphansFinished {
  projectId: string;
  ok: boolean;
  removed: string[];
  leftBehind: string[];
  refusal: string | null;
}

export interface Acceptances {
  dirty: boolean;
  unmerged: boolean;
  stop: boolean;
}

export interface ProjectGroup {
  root: string;
  projects: { id: string; name: string }[];
}

/** What the last removal of a group came to. */
export interface RemovalOutcome {
  ok: boolean;
  removed: string[];
  removedBytes: number;
  leftBehind: Map<string, string>;
  unmatched: string[];
  refusal: string | null;
  unexpected: boolean;
}

/** One path's acceptances as the removal command carries them. */
export interface PathConfirmation {
  path: string;
  confirmDirty: boolean;
  confirmUnmerged: boolean;
  confirmStopSessions: boolean;
}
