// Pure transitions of the thread list and the shapes of the checks run before a deletion.
import type { Thread } from './types';

/** One root of `thread_dirty_check`: its worktree and whether it has uncommitted changes. */
export interface RootDirty {
  root: string;
  dirty: boolean;
}

/** One root of `thread_merge_check`. */
export interface RootMerge {
  repo: string;
  merged: boolean;
  ahead: number;
  branch: string | null;
  into: string | null;
  unknown: string | null;
  gone: boolean;
}

/** The list with that thread's state replaced; the same list when nothing changes. */
export function withState(threads: Thread[], threadId: string, state: unknown): Thread[] {
  const index = threads.findIndex((thread) => thread.id === threadId);
  if (index < 0 || threads[index]?.state === state) return threads;
  return threads.map((thread, at) => (at === index ? { ...thread, state } : thread));
}

/** The list without those ids; the same list when none of them is listed. */
export function withoutThreads(threads: Thread[], ids: readonly unknown[]): Thread[] {
  const gone = new Set(ids);
  return threads.some((thread) => gone.has(thread.id)) ? threads.filter((thread) => !gone.has(thread.id)) : threads;
}
