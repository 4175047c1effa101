// "Do the task": a task of the application task list launched as a development of its own.
import { errorText } from '../lib/errors';
import type { LaunchChoices } from './launch';
import type { Development, Launched, RoleSet } from './types';

export const TASK_ROLE_SETS = ['single', 'devops'] as const;

export interface LaunchCandidate {
  id: string;
  set: RoleSet | undefined;
}

/** The role sets a task can be launched with, in this order, each with the offer's set when it declares one. */
export function launchCandidates(sets: readonly RoleSet[]): LaunchCandidate[] {
  return TASK_ROLE_SETS.map((id) => ({ id, set: sets.find((set) => set.id === id) }));
}

/**
 * The command takes the task as an unsigned number: an id held as decimal text is sent as that
 * number (text would be refused before anything runs).
 */
export function taskNumber(id: string | number): string | number {
  if (typeof id === 'number') return id;
  return /^\d+$/.test(id) && Number.isSafeInteger(Number(id)) ? Number(id) : id;
}

export interface TaskLaunchStore {
  createDevelopment: (projectId: string, name: string, description: string) => Promise<Development>;
  launchDevelopment: (args: Record<string, unknown>) => Promise<unknown>;
  removeDevelopment: (projectId: string, developmentId: string) => Promise<unknown>;
  markPlanned: (taskId: string) => Promise<unknown>;
}

export interface TaskLaunch {
  task: { id: string; text: string };
  projectId: string;
  governanceRoot: string;
  choices: LaunchChoices;
}

/**
 * Creates a development named after the task and launches it for the task; a failed launch
 * retires that development again (its own failure ignored) and fails with the launch's error.
 * A launch that went through marks the task planned and gives the launch's answer.
 */
export async function launchTask(store: TaskLaunchStore, { task, projectId, governanceRoot, choices }: TaskLaunch): Promise<Launched | null> {
  const development = await store.createDevelopment(projectId, task.text, '');
  const args: Record<string, unknown> = {
    projectId,
    developmentId: development.id,
    governanceRoot,
    roleSetId: choices.roleSetId,
    requirement: choices.requirement,
    roles: choices.roles,
  };
  if (choices.repositories !== undefined) args.repositories = choices.repositories;
  if (choices.specLevel !== undefined) args.specLevel = choices.specLevel;
  args.reviewRounds = choices.reviewRounds;
  args.task = taskNumber(task.id);
  let answer: unknown;
  try {
    answer = await store.launchDevelopment(args);
  } catch (error) {
    await store.removeDevelopment(projectId, development.id).catch(() => undefined);
    throw error;
  }
  const launched = (answer ?? null) as Launched | null;
  // The development stands once launched: a task that could not be marked is one more problem
  // to report, never a failed launch that a retry would launch twice.
  try {
    await store.markPlanned(task.id);
  } catch (error) {
    const problem = { message: errorText(error) };
    return launched ? { ...launched, problems: [...(launched.problems ?? []), problem] } : { development, problems: [problem] };
  }
  return launched;
}
