// Wrappers of the task-list, delivery, task-chain and formalizing commands and of their
// events. Each returns the bridge's promise unchanged: a rejection reaches the caller as it came.
import { definedArgs, invokeCommand, onEvent, type Unlisten } from '../lib/bridge';
import type { Task, TaskPriority, TaskState } from './types';

const send = <T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> =>
  invokeCommand<T>(command, definedArgs(args));

// A thread's register.
export const threadTasksLoad = (threadId: string) => send<Task[]>('thread_tasks_load', { threadId });
export const threadTaskAdd = (threadId: string, text: string, description?: string, priority?: TaskPriority) =>
  send<Task[]>('thread_task_add', { threadId, text, description, priority });
/** A null priority clears the task's priority. */
export const threadTaskPriority = (threadId: string, taskId: string, priority: TaskPriority | null) =>
  send<Task[]>('thread_task_priority', { threadId, taskId, priority });
export const threadTaskDone = (threadId: string, taskId: string, done: boolean) =>
  send<Task[]>('thread_task_done', { threadId, taskId, done });
export const threadTaskDrop = (threadId: string, taskId: string) => send<Task[]>('thread_task_drop', { threadId, taskId });
export const threadTaskState = (threadId: string, taskId: string, state: TaskState) =>
  send<Task[]>('thread_task_state', { threadId, taskId, state });
export const threadTaskEdit = (threadId: string, taskId: string, text: string, description: string) =>
  send<Task[]>('thread_task_edit', { threadId, taskId, text, description });
export const onThreadTasksChanged = (callback: (payload: { threadId: string }) => void): Promise<Unlisten> =>
  onEvent('thread_tasks_changed', callback);

// The general list.
export const tasksLoad = () => send<Task[]>('tasks_load');
export const taskAdd = (text: string, description?: string, project?: string, priority?: TaskPriority) =>
  send<Task[]>('task_add', { text, description, project, priority });
export const tasksImport = (project: string, content: string) =>
  send<{ tasks: Task[]; added: number; skipped: number }>('tasks_import', { project, content });
export const tasksExport = (project: string, fileName: string) =>
  send<{ path: string; count: number } | null>('tasks_export', { project, fileName });
export const taskPriority = (taskId: string, priority: TaskPriority | null) => send<Task[]>('task_priority', { taskId, priority });
export const tasksAdopt = (project: string) => send<Task[]>('tasks_adopt', { project });
export const taskDone = (taskId: string, done: boolean) => send<Task[]>('task_done', { taskId, done });
export const taskDrop = (taskId: string) => send<Task[]>('task_drop', { taskId });
export const taskState = (taskId: string, state: TaskState) => send<Task[]>('task_state', { taskId, state });
export const taskEdit = (taskId: string, text: string, description: string) => send<Task[]>('task_edit', { taskId, text, description });
export const taskRealized = (taskId: string, developmentId: string) => send<Task[]>('task_realized', { taskId, developmentId });
export const tasksOfThreads = (threadIds: string[]) => send<Record<string, string>>('tasks_of_threads', { threadIds });
/** The general task of that identifier, or null when the list has none. */
export const taskRead = (taskId: string) => send<Task | null>('task_read', { taskId });
export const onTasksChanged = (callback: (payload: unknown) => void): Promise<Unlisten> => onEvent('tasks_changed', callback);

// Task chains.
export const taskChainTarget = (taskId: string, identifier: string) => send<unknown>('task_chain_target', { taskId, identifier });
export const taskDevelopmentThread = (taskId: string, identifier: string) =>
  send<unknown>('task_development_thread', { taskId, identifier });
export const taskChainStart = (taskId: string, identifier: string, profile: string | null | undefined, rerunApproved: boolean) =>
  send<unknown>('task_chain_start', { taskId, identifier, profile, rerunApproved });

// Pending work of a thread.
export {
  threadPendingDevelopment,
  threadPendingGovernance,
  threadPendingTasks,
} from '../lib/commands';

// Delivery.
export interface DeliveryThread {
  threadId: string;
  listening: boolean;
  consecutive: number;
  halted: boolean;
}

export interface DeliveryState {
  enabled: boolean;
  threads: DeliveryThread[];
}

export const deliveryStateLoad = () => send<DeliveryState>('delivery_state_load');
export const deliveryEnable = (enabled: boolean) => send<DeliveryState>('delivery_enable', { enabled });
export const deliveryListen = (threadId: string, listening: boolean) => send<DeliveryState>('delivery_listen', { threadId, listening });
export const onDeliveryChanged = (callback: (payload: { threadId: string }) => void): Promise<Unlisten> =>
  onEvent('delivery_changed', callback);

// Files and formalizing, for the task editor.
export const pickFile = (title: string, extensions: string[]) =>
  send<{ path?: string; content: string } | null>('pick_file', { title, extensions });
export const promptFormalize = (profileId: string, text: string, title: string, project?: string | null) =>
  send<{ text: string }>('prompt_formalize', { profileId, text, title, project });
export const promptFormalizeStop = () => send<{ stopped: boolean }>('prompt_formalize_stop');
