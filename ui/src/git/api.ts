// Wrappers of the git commands and events. Each sends one command and returns the bridge's
// promise unchanged, so a rejection reaches the caller as the native side sent it.
import { definedArgs, invokeCommand, onEvent, type Unlisten } from '../lib/bridge';

export type FileState = 'modified' | 'added' | 'deleted' | 'untracked' | 'renamed' | 'conflicted';

export interface FileChange {
  path: string;
  state: FileState;
}

export interface RootStatus {
  root: string;
  branch: string;
  expectedBranch: string;
  ahead: number;
  behind: number;
  staged: FileChange[];
  unstaged: FileChange[];
}

export interface Commit {
  sha: string;
  summary: string;
  author: string;
  date: string;
  parents: string[];
  refs: string[];
  body: string;
}

export interface BranchList {
  local: string[];
  remote: string[];
}

export interface DiffText {
  diff: string;
}

export interface CommitCreated {
  sha: string;
}

export interface BranchDrift {
  root: string;
  expected: string;
  actual: string;
}

export interface GitStatusChanged {
  root: string;
}

export type ExcludeScope = 'local' | 'repository';

const send = <T = unknown>(command: string, args: Record<string, unknown>): Promise<T> =>
  invokeCommand<T>(command, definedArgs(args));

export const gitStatus = (root: string) => send<RootStatus>('git_status', { root });
export const gitDiffFile = (root: string, path: string, staged: boolean) =>
  send<DiffText>('git_diff_file', { root, path, staged });
export const gitLog = (root: string, limit: number, rev?: string) => send<Commit[]>('git_log', { root, limit, rev });
export const gitBranches = (root: string) => send<BranchList>('git_branches', { root });
export const gitCommitDiff = (root: string, sha: string) => send<DiffText>('git_commit_diff', { root, sha });
export const gitWatch = (roots: readonly string[]) => send<null>('git_watch', { roots });
export const gitAdd = (root: string, path: string) => send<null>('git_add', { root, path });
export const gitCommit = (root: string, message: string) => send<CommitCreated>('git_commit', { root, message });
export const gitPush = (root: string) => send<null>('git_push', { root });
export const gitFetch = (root: string) => send<null>('git_fetch', { root });
export const threadGovernanceRefresh = (threadId: string) => send('thread_governance_refresh', { threadId });
export const gitExclude = (root: string, path: string, scope: ExcludeScope) =>
  send<null>('git_exclude', { root, path, scope });
export const gitUnstage = (root: string, path: string) => send<null>('git_unstage', { root, path });
export const gitDiscard = (root: string, path: string) => send<null>('git_discard', { root, path });
export const gitPrCreate = (root: string) => send<null>('git_pr_create', { root });

export const onGitStatusChanged = (callback: (payload: GitStatusChanged) => void): Promise<Unlisten> =>
  onEvent('git_status_changed', callback);
export const onBranchDrift = (callback: (payload: BranchDrift) => void): Promise<Unlisten> =>
  onEvent('branch_drift', callback);
