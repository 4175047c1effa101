// Helpers of neighbouring subsystems that the app root and its menus use, written from their
// stated contracts; each moves to its owner when that subsystem lands.
import type { RunKind, RunState, ThreadRoot } from './types';

/** The worktree of the governance root among a thread's roots, if it has one. */
export function governanceWorktree(roots: readonly ThreadRoot[]): string | undefined {
  return roots.find((root) => root.role === 'governance')?.worktree;
}

export function latestRun(runs: readonly RunState[], threadId: string, kind: RunKind): RunState | undefined {
  return runs
    .filter((run) => run.threadId === threadId && run.kind === kind)
    .reduce<RunState | undefined>((latest, run) => (!latest || run.ordinal > latest.ordinal ? run : latest), undefined);
}

export function isRunLive(run: RunState | undefined): boolean {
  return run?.live === true;
}

export function liveVzkRuns(runs: readonly RunState[]): RunState[] {
  return runs.filter((run) => run.kind === 'vzk' && isRunLive(run));
}

/** The only root's worktree, else the chosen one when it is among the roots. */
export function runRootFor(roots: readonly ThreadRoot[], chosen: string | undefined): string | undefined {
  if (roots.length === 1) return roots[0]?.worktree;
  return roots.some((root) => root.worktree === chosen) ? chosen : undefined;
}

/** The last non-empty component of a path. */
export function folderName(path: string): string {
  const parts = path.split(/[\\/]/).filter((part) => part !== '');
  return parts[parts.length - 1] ?? '';
}

export function resolveExternal(root: string, path: string): string {
  if (/^[A-Za-z]:[\\/]/.test(path) || /^[\\/]/.test(path)) return path;
  return `${root.replace(/[\\/]+$/, '')}/${path}`;
}

export { consoleTabId, runTabId } from '../sessions/tabIds';
