// How tasks read in the panels: state and priority names, the author mark, the creation time,
// and how the general list splits around the focused project.
import { translate } from '../i18n/translate';
import type { Task, TaskPriority, TaskState } from './types';

export const TASK_STATES: readonly TaskState[] = ['pending', 'planned', 'implementing', 'done'];
export const TASK_PRIORITIES: readonly TaskPriority[] = ['low', 'medium', 'high'];

// The state names are fixed Spanish texts, never translated.
const STATE_NAMES: Readonly<Record<string, string>> = {
  pending: 'pendiente',
  planned: 'planificada',
  implementing: 'implementando',
  done: 'hecha',
};

export function stateName(state: string): string {
  return STATE_NAMES[state] ?? state;
}

export function priorityLabel(priority: string | null | undefined): string {
  if (priority === null || priority === undefined || priority === '') return translate('task.priority.none');
  if (priority === 'low') return translate('task.priority.low');
  if (priority === 'medium') return translate('task.priority.medium');
  if (priority === 'high') return translate('task.priority.high');
  return priority;
}

/** Who wrote a task, as the register's `data-by` mark: the user, or anyone else. */
export function taskAuthorKind(task: { by?: unknown }): 'mine' | 'outside' {
  return task.by === 'user' ? 'mine' : 'outside';
}

/** The register's author badge: fixed Spanish texts, never translated. */
export function taskAuthorLabel(task: { by?: unknown }): string {
  return taskAuthorKind(task) === 'mine' ? 'tuya' : 'del agente';
}

export function hasText(text: string | null | undefined): boolean {
  return typeof text === 'string' && /\S/.test(text);
}

export function openTaskCount(tasks: readonly { done?: unknown }[]): number {
  return tasks.filter((task) => task.done !== true).length;
}
export const authorTitle = (by: string) => `escrita por: ${by}`;

const two = (value: number) => String(value).padStart(2, '0');

/** YYYY-MM-DD HH:MM in the local time zone; a text that is no date stays as it is. */
export function formatWhen(at: string): string {
  const date = new Date(at);
  if (Number.isNaN(date.getTime())) return at;
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())} ${two(date.getHours())}:${two(date.getMinutes())}`;
}

/** The task's text as the discard question quotes it: at most 60 UTF-16 units, then "…". */
export function discardQuote(text: string): string {
  return text.length > 60 ? `${text.slice(0, 60)}…` : text;
}

export interface AppTaskGroups {
  main: Task[];
  orphans: Task[];
  adoptable: number;
}

/**
 * The general list around the focused project: its own tasks; the orphans (no project, or a
 * project no known folder names), of which only those without a project can be adopted.
 */
export function groupAppTasks(tasks: readonly Task[], focused: string | null, known: readonly string[]): AppTaskGroups {
  const folders = new Set(known);
  const groups: AppTaskGroups = { main: [], orphans: [], adoptable: 0 };
  for (const task of tasks) {
    const project = task.project ?? '';
    if (project === '') {
      groups.orphans.push(task);
      groups.adoptable += 1;
    } else if (!folders.has(project) && project !== focused) groups.orphans.push(task);
    else if (project === focused) groups.main.push(task);
  }
  return groups;
}

/** Tasks whose text or description holds the query, ignoring case. */
export function matchingTasks(tasks: readonly Task[], query: string): Task[] {
  const needle = query.trim().toLowerCase();
  if (needle === '') return [...tasks];
  return tasks.filter((task) => task.text.toLowerCase().includes(needle) || (task.description ?? '').toLowerCase().includes(needle));
}
