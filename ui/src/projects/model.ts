// Pure choices the app root makes with the projects store's lists: which project stays
// focused, which threads are shown under "No project", which are hidden with closed projects.
import { developmentThreadIds } from '../developments/types';
import { developmentsOf } from '../governance/roots';
import type { Project } from './types';

/** The focused project's id while it is open; else the first open one, or null. */
export function keepActiveProject(open: readonly Project[], activeId: string | null): string | null {
  if (activeId === null) return null;
  if (open.some((project) => project.id === activeId)) return activeId;
  return open[0]?.id ?? null;
}

/** Thread ids no project claims that are no thread of a development of an open project. */
export function orphanThreadIds(open: readonly Project[], claimed: readonly string[], threadIds: readonly string[]): string[] {
  const taken = new Set([...claimed, ...developmentsOf(open).flatMap(developmentThreadIds)]);
  return threadIds.filter((id) => !taken.has(id));
}

/** Thread ids claimed by some project and listed by no open project. */
export function hiddenThreadIds(open: readonly Project[], claimed: readonly string[]): Set<string> {
  const listed = new Set(open.flatMap((project) => project.threadIds));
  return new Set(claimed.filter((id) => !listed.has(id)));
}

/**
 * The open list after a project was opened or created: a duplicate of an open one changes
 * nothing, a known id is replaced in place, any other is appended.
 */
export function upsertOpenedProject(open: readonly Project[], project: Project): Project[] {
  if (project.duplicateOf) return [...open];
  const index = open.findIndex((candidate) => candidate.id === project.id);
  if (index < 0) return [...open, project];
  return open.map((candidate, at) => (at === index ? project : candidate));
}

/** A list answer of the native side; anything that is not an array counts as empty. */
export function asArray<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

/** The open list with the thread moved: out of every project, onto the target's end. */
export function movedThread(open: readonly Project[], threadId: string, projectId: string | null): Project[] {
  return open.map((project) => {
    const rest = project.threadIds.filter((id) => id !== threadId);
    return { ...project, threadIds: project.id === projectId ? [...rest, threadId] : rest };
  });
}
