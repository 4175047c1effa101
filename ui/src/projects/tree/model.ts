// Pure pieces of the project tree: thread order, drag thresholds and the rail's edge scroll.
import type { Project } from '../types';
import type { Thread } from '../../threads/types';
import { developmentThreadIds } from '../../developments/types';

export const DRAG_THRESHOLD_PX = 4;
export const EDGE_SCROLL_PX = 32;
export const EDGE_SCROLL_MAX = 14;

export const ORPHANS_KEY = '__orphans';
export const noFolderKey = (projectId: string) => `${projectId}/__nofolder`;

const byLocale = (a: string, b: string) => a.localeCompare(b);

/** By name in the user's collation, then by creation time as text. */
export function sortThreads(threads: readonly Thread[]): Thread[] {
  return [...threads].sort((a, b) => byLocale(a.name, b.name) || (a.createdAt ?? '').localeCompare(b.createdAt ?? ''));
}

/** The project's own threads: listed by it, shown, and in none of its developments. */
export function ownThreads(project: Project, byId: ReadonlyMap<string, Thread>): Thread[] {
  const inDevelopments = new Set(project.developments.flatMap(developmentThreadIds));
  return sortThreads(
    project.threadIds.filter((id) => !inDevelopments.has(id)).flatMap((id) => {
      const thread = byId.get(id);
      return thread ? [thread] : [];
    }),
  );
}

/** The project that lists the thread now: the first open one whose list holds it, else null. */
export function currentProjectOf(projects: readonly Project[], threadId: string): string | null {
  return projects.find((project) => project.threadIds.includes(threadId))?.id ?? null;
}

/**
 * The drop target under an element: the value of the nearest `data-drop-project` (null for the
 * empty value of "No project"), or undefined when no group encloses it.
 */
export function dropTargetOf(element: Element | null): string | null | undefined {
  const holder = element?.closest('[data-drop-project]');
  if (!holder) return undefined;
  const value = holder.getAttribute('data-drop-project') ?? '';
  return value === '' ? null : value;
}

/** How far the rail scrolls this frame: faster the deeper the pointer is in an edge band. */
export function edgeScrollDelta(pointerY: number, top: number, bottom: number): number {
  if (pointerY < top + EDGE_SCROLL_PX) {
    const t = Math.min(1, (top + EDGE_SCROLL_PX - pointerY) / EDGE_SCROLL_PX);
    return -EDGE_SCROLL_MAX * t * t;
  }
  if (pointerY > bottom - EDGE_SCROLL_PX) {
    const t = Math.min(1, (pointerY - (bottom - EDGE_SCROLL_PX)) / EDGE_SCROLL_PX);
    return EDGE_SCROLL_MAX * t * t;
  }
  return 0;
}

export type StateTone = 'neutral' | 'info' | 'error' | 'ok';

const STATES: Record<string, { tone: StateTone; key: string }> = {
  not_started: { tone: 'neutral', key: 'thread.state.notStarted' },
  progress: { tone: 'info', key: 'thread.state.progress' },
  stopped: { tone: 'error', key: 'thread.state.stopped' },
  done: { tone: 'ok', key: 'thread.state.done' },
};

/** The badge of a thread's state: a known state's text key, any other text verbatim, no text none. */
export function stateBadge(state: unknown): { tone: StateTone; key?: string; text?: string } | null {
  const value = state === undefined ? 'not_started' : state;
  if (typeof value !== 'string') return null;
  return STATES[value] ?? { tone: 'neutral', text: value };
}
