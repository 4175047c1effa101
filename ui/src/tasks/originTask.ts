// The origin task of a development: the general task it was born from, created afterwards
// when a development has none.
import { translate } from '../i18n/translate';
import { errorText } from '../lib/errors';
import { taskAdd, taskRealized, tasksLoad, taskState } from './commands';
import type { Task, TaskPriority } from './types';

export interface OriginTaskApi {
  load: () => Promise<Task[]>;
  add: (text: string, description?: string, project?: string, priority?: TaskPriority) => Promise<Task[]>;
  state: (taskId: string, state: 'planned') => Promise<unknown>;
  realized: (taskId: string, developmentId: string) => Promise<unknown>;
}

export const ORIGIN_TASK_API: OriginTaskApi = { load: tasksLoad, add: taskAdd, state: taskState, realized: taskRealized };

export interface OriginTaskRequest {
  text: string;
  description: string;
  project: string;
  developmentId: string;
  priority?: TaskPriority;
}

export type OriginTaskOutcome =
  | { ok: true; id: string }
  | { ok: false; step: 'add' | 'ambiguous' | 'state' | 'realized'; cause?: unknown; id?: string; candidates?: Task[] };

export async function createOriginTask(api: OriginTaskApi, request: OriginTaskRequest): Promise<OriginTaskOutcome> {
  let added: Task[];
  let before: Set<string>;
  try {
    before = new Set((await api.load()).map((task) => task.id));
    added = await api.add(request.text, request.description, request.project, request.priority);
  } catch (cause) {
    return { ok: false, step: 'add', cause };
  }
  // Another writer may have added a task of the same title meanwhile: then which one is ours
  // cannot be told, and nothing is noted on either.
  const text = request.text.trim();
  const candidates = (Array.isArray(added) ? added : []).filter(
    (task) => !before.has(task.id) && task.text === text && task.project === request.project,
  );
  const only = candidates.length === 1 ? candidates[0] : undefined;
  if (!only) return { ok: false, step: 'ambiguous', candidates };
  try {
    await api.state(only.id, 'planned');
  } catch (cause) {
    return { ok: false, step: 'state', id: only.id, cause };
  }
  try {
    await api.realized(only.id, request.developmentId);
  } catch (cause) {
    return { ok: false, step: 'realized', id: only.id, cause };
  }
  return { ok: true, id: only.id };
}

export function originTaskMessage(outcome: OriginTaskOutcome): string | null {
  if (outcome.ok) return null;
  const error = errorText(outcome.cause);
  if (outcome.step === 'add') return translate('originTask.addFailed', { error });
  if (outcome.step === 'ambiguous') return translate('originTask.ambiguous');
  if (outcome.step === 'state') return translate('originTask.stateFailed', { id: outcome.id ?? '', error });
  return translate('originTask.realizedFailed', { id: outcome.id ?? '', error });
}
