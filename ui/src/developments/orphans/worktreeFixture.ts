// A slot of the orphan report for tests: clean, removable and named by nobody unless told.
import type { OrphanWorktree } from './types';

export function worktree(path: string, over: Partial<OrphanWorktree> = {}): OrphanWorktree {
  return {
    path,
    repoDir: 'app',
    class: 'empty',
    namedBy: null,
    branch: null,
    files: 0,
    bytes: 0,
    sizeIncomplete: false,
    dirty: false,
    merge: null,
    heldBy: [],
    removable: true,
    preselected: false,
    evidence: [],
    ...over,
  };
}
