// Helpers of neighbouring subsystems that the app root and its menus use, written from their
// stated contracts; each moves to its owner when that subsystem lands.
import type { ThreadRoot } from './types';

/** The worktree of the governance root among a thread's roots, if it has one. */
export function governanceWorktree(roots: readonly ThreadRoot[]): string | undefined {
  return roots.find((root) => root.role === 'governance')?.worktree;
}

export function resolveExternal(root: string, path: string): string {
  if (/^[A-Za-z]:[\\/]/.test(path) || /^[\\/]/.test(path)) return path;
  return `${root.replace(/[\\/]+$/, '')}/${path}`;
}

export { consoleTabId, runTabId } from '../sessions/tabIds';
