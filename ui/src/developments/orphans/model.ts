// Pure rules of the orphan worktrees window: groups of project folders, what a row may remove,
// the texts of sizes, progress and classes, and what a finished removal came to.
import { translate } from '../../i18n/translate';
import type {
  Acceptances,
  OrphanWorktree,
  OrphanWorktreesReport,
  OrphansFinished,
  OrphansProgress,
  PathConfirmation,
  ProjectGroup,
  RecordWithoutTree,
  RemovalOutcome,
} from './types';

export const NO_ACCEPTANCES: Acceptances = { dirty: false, unmerged: false, stop: false };

/**
 * One group per project folder: backslashes as slashes, trailing slashes dropped and letter
 * case ignored, so two projects whose folders differ only by case share a group.
 */
export function groupProjectsByRoot(open: readonly { id: string; name: string; root: string }[]): ProjectGroup[] {
  const groups = new Map<string, ProjectGroup>();
  for (const project of open) {
    const key = project.root.replace(/\\/g, '/').replace(/\/+$/, '').toLowerCase();
    const group = groups.get(key) ?? { root: project.root, projects: [] };
    group.projects.push({ id: project.id, name: project.name });
    groups.set(key, group);
  }
  return [...groups.values()];
}

/** Uncommitted changes, or dirtiness that could not be told: either way something may be lost. */
export const isDirty = (worktree: OrphanWorktree): boolean => worktree.dirty !== false;
export const isUnmerged = (worktree: OrphanWorktree): boolean => worktree.merge !== null && worktree.merge.merged === false;
/** Sessions, consoles and terminals all count; runs do not. */
export const heldBySession = (worktree: OrphanWorktree): boolean => worktree.heldBy.some((holder) => holder.kind !== 'run');
export const heldByRun = (worktree: OrphanWorktree): boolean => worktree.heldBy.some((holder) => holder.kind === 'run');

export function canRemove(worktree: OrphanWorktree, accepted: Acceptances = NO_ACCEPTANCES): boolean {
  return (
    worktree.removable &&
    (!isDirty(worktree) || accepted.dirty) &&
    (!isUnmerged(worktree) || accepted.unmerged) &&
    (!heldBySession(worktree) || accepted.stop)
  );
}

/** The paths marked when a report comes in: preselected and removable with no acceptance. */
export function preselectedPaths(worktrees: readonly OrphanWorktree[]): Set<string> {
  return new Set(worktrees.filter((worktree) => worktree.preselected && canRemove(worktree)).map((worktree) => worktree.path));
}

const segments = (path: string): string[] => path.split(/[/\\]/).filter((segment) => segment !== '');

/** A progress path relative to the worktree folder once that is known, else its last two segments. */
export function progressPath(worktreesRoot: string | null, path: string): string {
  const parts = segments(path);
  if (worktreesRoot !== null) {
    const base = segments(worktreesRoot).length;
    if (parts.length > base) return parts.slice(base).join('/');
  }
  return parts.slice(-2).join('/');
}

/** The repository folder and the slot's own name. */
export function worktreeLabel(worktree: Pick<OrphanWorktree, 'repoDir' | 'path'>): string {
  const last = segments(worktree.path).pop() ?? worktree.path;
  return `${worktree.repoDir}/${last}`;
}

const oneDecimal = (value: number) => Math.round(value * 10) / 10;

/** Each unit is chosen before rounding, so 1023.6 KB reads 1024 KB. */
export function formatSize(bytes: number): string {
  if (bytes < 1024) return translate('size.bytes', { n: bytes });
  const kilobytes = bytes / 1024;
  if (kilobytes < 1024) return translate('size.kb', { n: Math.round(kilobytes) });
  const megabytes = kilobytes / 1024;
  if (megabytes < 1024) return translate('size.mb', { n: megabytes < 10 ? oneDecimal(megabytes) : Math.round(megabytes) });
  return translate('size.gb', { n: oneDecimal(megabytes / 1024) });
}

export function progressText(progress: OrphansProgress, worktreesRoot: string | null): string {
  const count = translate('orphans.progress.count', { done: progress.done + 1, total: progress.total });
  const path = progressPath(worktreesRoot, progress.path);
  switch (progress.phase) {
    case 'classifying':
      return translate('orphans.progress.classifying', { count, path });
    case 'measuring':
      return translate('orphans.progress.measuring', { count, path });
    case 'removing':
      return translate('orphans.progress.removing', { count, path });
    default:
      return translate('orphans.progress.unknown', { phase: progress.phase, count, path });
  }
}

/** What a worktree's class says; nothing for a class this window does not know. */
export function classText(worktree: OrphanWorktree): string | null {
  const name = worktree.namedBy?.name ?? '';
  switch (worktree.class) {
    case 'live':
      return translate('orphans.class.live', { name });
    case 'closedProject':
      return translate('orphans.class.closedProject', { name });
    case 'developmentWithoutThread':
      return translate('orphans.class.developmentWithoutThread', { name });
    case 'laneInProgress':
      return heldByRun(worktree) ? translate('orphans.class.laneInProgressRun') : translate('orphans.class.laneInProgressRecord');
    case 'laneFinished':
      return translate('orphans.class.laneFinished');
    case 'unowned':
      return translate('orphans.class.unowned');
    case 'unregistered':
      return translate('orphans.class.unregistered');
    case 'empty':
      return translate('orphans.class.empty');
    default:
      return null;
  }
}

/** One pair of parentheses around the whole text is dropped. */
function withoutParentheses(text: string): string {
  return text.startsWith('(') && text.endsWith(')') ? text.slice(1, -1) : text;
}

/** A finished removal read against the worktrees that were sent. */
export function removalOutcome(event: OrphansFinished, sent: readonly OrphanWorktree[]): RemovalOutcome {
  const leftBehind = new Map<string, string>();
  const unmatched: string[] = [];
  for (const entry of event.leftBehind) {
    const owner = sent.find((worktree) => entry.startsWith(worktree.path));
    if (owner) leftBehind.set(owner.path, withoutParentheses(entry.slice(owner.path.length).trim()));
    else unmatched.push(entry);
  }
  const bytesOf = new Map(sent.map((worktree) => [worktree.path, worktree.bytes]));
  const removedBytes = event.removed.reduce((sum, path) => sum + (bytesOf.get(path) ?? 0), 0);
  return {
    ok: event.ok,
    removed: [...event.removed],
    removedBytes,
    leftBehind,
    unmatched,
    refusal: event.refusal,
    unexpected: event.ok && event.removed.length === 0,
  };
}

export interface RemovalRequest {
  paths: string[];
  confirmDirty: boolean;
  confirmUnmerged: boolean;
  confirmStopSessions: boolean;
  confirmations: PathConfirmation[];
}

/**
 * The flags say what the chosen worktrees carry; each path's confirmations carry exactly what
 * was accepted on its row, so an acceptance never covers another path.
 */
export function removalRequest(chosen: readonly OrphanWorktree[], accepted: ReadonlyMap<string, Acceptances>): RemovalRequest {
  return {
    paths: chosen.map((worktree) => worktree.path),
    confirmDirty: chosen.some(isDirty),
    confirmUnmerged: chosen.some(isUnmerged),
    confirmStopSessions: chosen.some(heldBySession),
    confirmations: chosen.map((worktree) => {
      const own = accepted.get(worktree.path) ?? NO_ACCEPTANCES;
      return { path: worktree.path, confirmDirty: own.dirty, confirmUnmerged: own.unmerged, confirmStopSessions: own.stop };
    }),
  };
}

export interface RecordGroup {
  developmentId: string;
  name: string;
  projectIds: string[];
  projectOpen: boolean;
  worktrees: string[];
  projectId: string;
  projectName: string;
}

/** Records without tree by development, in order of first appearance, with the project to retire them in. */
export function recordGroups(records: readonly RecordWithoutTree[], group: ProjectGroup): RecordGroup[] {
  const byId = new Map<string, RecordGroup>();
  const first = group.projects[0];
  for (const record of records) {
    const held = byId.get(record.developmentId);
    if (held) {
      held.worktrees.push(record.worktree);
      continue;
    }
    const projectId = record.projectIds[0] ?? first?.id ?? '';
    const projectName = group.projects.find((project) => project.id === projectId)?.name ?? first?.name ?? '';
    byId.set(record.developmentId, {
      developmentId: record.developmentId,
      name: record.name,
      projectIds: [...record.projectIds],
      projectOpen: record.projectOpen,
      worktrees: [record.worktree],
      projectId,
      projectName,
    });
  }
  return [...byId.values()];
}

/** Who lists a record that names worktrees no longer on disk. */
export function listedByText(record: Pick<RecordGroup, 'projectIds' | 'projectOpen'>): string {
  if (record.projectIds.length === 0) return translate('orphans.records.listedByNobody');
  return record.projectOpen ? translate('orphans.records.listedByOpen') : translate('orphans.records.listedByClosed');
}

const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === 'string') : []);

/** A finished event as the window reads it; null for a payload without a project. */
export function asFinished(payload: unknown): OrphansFinished | null {
  const event = (payload ?? {}) as Record<string, unknown>;
  if (typeof event.projectId !== 'string') return null;
  return {
    projectId: event.projectId,
    ok: event.ok === true,
    removed: strings(event.removed),
    leftBehind: strings(event.leftBehind),
    refusal: typeof event.refusal === 'string' ? event.refusal : null,
  };
}

export function asProgress(payload: unknown): OrphansProgress | null {
  const event = (payload ?? {}) as Record<string, unknown>;
  if (typeof event.projectId !== 'string') return null;
  return {
    projectId: event.projectId,
    phase: typeof event.phase === 'string' ? event.phase : '',
    done: typeof event.done === 'number' ? event.done : 0,
    total: typeof event.total === 'number' ? event.total : 0,
    path: typeof event.path === 'string' ? event.path : '',
  };
}

/** The lists of a report, empty where the answer has none. */
export function asReport(answer: unknown): OrphanWorktreesReport {
  const report = (answer ?? {}) as Partial<OrphanWorktreesReport>;
  const list = <T,>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
  return {
    worktreesRoot: typeof report.worktreesRoot === 'string' ? report.worktreesRoot : '',
    worktrees: list<OrphanWorktree>(report.worktrees).map((worktree) => ({
      ...worktree,
      heldBy: list(worktree.heldBy),
      evidence: list(worktree.evidence),
      merge: worktree.merge ?? null,
    })),
    recordsWithoutTree: list(report.recordsWithoutTree),
    ignored: list(report.ignored),
  };
}
