// Pure rules of the git tab and the diff tab: log paging, the reading notice, names, change
// letters, diff line classes and the checks on what the native side answers.
import type { BranchDrift, BranchList, Commit, FileChange, FileState, RootStatus } from './api';

/** Commits asked for per page of the log, and the most a root's log may hold. */
export const LOG_PAGE = 100;
export const LOG_MAX = 500;

/** A focus reloads a root only when its last load ended at least this long ago. */
export const FOCUS_THROTTLE_MS = 1000;

export const STATE_LETTERS: Readonly<Record<FileState, string>> = {
  modified: 'M',
  added: 'A',
  deleted: 'D',
  untracked: 'U',
  renamed: 'R',
  conflicted: 'C',
};

/** What a diff tab shows: the patch of one file (index or working tree) or of one commit. */
export type DiffTarget = { kind: 'file'; path: string; staged: boolean } | { kind: 'commit'; sha: string };

export type DiffLineClass = 'meta' | 'hunk' | 'add' | 'del';

/** True while the first status of a root is still being read. */
export function isReading(hasStatus: boolean, inFlight: boolean): boolean {
  return inFlight && !hasStatus;
}

/** The last non-empty segment of a root path; the whole text when it has none. */
export function rootDisplayName(root: string): string {
  const segments = root.split(/[/\\]/).filter((segment) => segment !== '');
  return segments[segments.length - 1] ?? root;
}

export function raisedLimit(limit: number): number {
  return Math.min(limit + LOG_PAGE, LOG_MAX);
}

/** A full page suggests there is more history; the ceiling ends the paging. */
export function hasMoreLog(limit: number, loaded: number): boolean {
  return limit < LOG_MAX && loaded >= limit;
}

export function focusReloadDue(lastLoadEnd: number | undefined, now: number): boolean {
  return lastLoadEnd === undefined || now - lastLoadEnd >= FOCUS_THROTTLE_MS;
}

/** The log's revision after choosing `branch`: none follows the branch checked out. */
export function revisionFor(branch: string, checkedOut: string): string | null {
  return branch === checkedOut ? null : branch;
}

export function diffLineClass(line: string): DiffLineClass | undefined {
  if (line.startsWith('+++') || line.startsWith('---')) return 'meta';
  if (line.startsWith('@@')) return 'hunk';
  if (line.startsWith('+')) return 'add';
  if (line.startsWith('-')) return 'del';
  if (line.startsWith('diff ') || line.startsWith('index ')) return 'meta';
  return undefined;
}

/** Identifies a target by what decides its patch, so an equal target is not loaded again. */
export function diffTargetKey(root: string, target: DiffTarget): string {
  return target.kind === 'file'
    ? JSON.stringify([root, 'file', target.path, target.staged])
    : JSON.stringify([root, 'commit', target.sha]);
}

// Checks on answers: a malformed answer counts as a failed read and changes nothing.

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const isTextList = (value: unknown): value is string[] =>
  Array.isArray(value) && value.every((entry) => typeof entry === 'string');

const FILE_STATES: ReadonlySet<string> = new Set(Object.keys(STATE_LETTERS));

function isFileChange(value: unknown): value is FileChange {
  return isRecord(value) && typeof value.path === 'string' && typeof value.state === 'string' && FILE_STATES.has(value.state);
}

export function isRootStatus(value: unknown): value is RootStatus {
  return (
    isRecord(value) &&
    typeof value.root === 'string' &&
    typeof value.branch === 'string' &&
    typeof value.ahead === 'number' &&
    typeof value.behind === 'number' &&
    Array.isArray(value.staged) &&
    value.staged.every(isFileChange) &&
    Array.isArray(value.unstaged) &&
    value.unstaged.every(isFileChange)
  );
}

function isCommit(value: unknown): value is Commit {
  return (
    isRecord(value) &&
    typeof value.sha === 'string' &&
    typeof value.summary === 'string' &&
    typeof value.author === 'string' &&
    typeof value.date === 'string' &&
    isTextList(value.parents) &&
    isTextList(value.refs) &&
    typeof value.body === 'string'
  );
}

export function isCommitList(value: unknown): value is Commit[] {
  return Array.isArray(value) && value.every(isCommit);
}

export function isBranchList(value: unknown): value is BranchList {
  return isRecord(value) && isTextList(value.local) && isTextList(value.remote);
}

export function isBranchDrift(value: unknown): value is BranchDrift {
  return isRecord(value) && typeof value.root === 'string' && typeof value.expected === 'string' && typeof value.actual === 'string';
}

export function diffTextOf(value: unknown): string | undefined {
  return isRecord(value) && typeof value.diff === 'string' ? value.diff : undefined;
}

export function payloadRoot(value: unknown): string | undefined {
  return isRecord(value) && typeof value.root === 'string' ? value.root : undefined;
}
