// Which repositories a thread really works in: a thread of a development works in the
// development's roots, whatever it recorded itself.
import type { RootEntry } from './types';

export interface ThreadWithRoots {
  developmentId?: string | null;
  roots: readonly RootEntry[];
}

export interface DevelopmentWithRoots {
  id: string;
  roots?: readonly RootEntry[] | null;
}

export interface ThreadRoots {
  roots: RootEntry[];
  /** The thread names a development that the window does not list. */
  dangling: boolean;
}

export function rootsOfThread(thread: ThreadWithRoots, developments: readonly DevelopmentWithRoots[]): ThreadRoots {
  if (!thread.developmentId) return { roots: [...thread.roots], dangling: false };
  const development = developments.find((candidate) => candidate.id === thread.developmentId);
  if (!development) return { roots: [...thread.roots], dangling: true };
  return {
    roots: (development.roots ?? []).map(({ repo, worktree, role }) => (role === undefined ? { repo, worktree } : { repo, worktree, role })),
    dangling: false,
  };
}

/** The developments of every project, in project order. */
export function developmentsOf<D>(projects: readonly { developments?: readonly D[] | null }[]): D[] {
  return projects.flatMap((project) => project.developments ?? []);
}

/** The worktree of the thread's one governed root; nothing with none or several. */
export function soleGovernedWorktree(thread: ThreadWithRoots, developments: readonly DevelopmentWithRoots[]): string | undefined {
  const governed = rootsOfThread(thread, developments).roots.filter((root) => root.role === 'governed');
  return governed.length === 1 ? governed[0]?.worktree : undefined;
}

/** The worktree of the governance root among a thread's roots, if it has one. */
export function governanceWorktree(roots: readonly RootEntry[]): string | undefined {
  return roots.find((root) => root.role === 'governance')?.worktree;
}
