// Wrappers of the general task list's commands. Each returns the bridge's promise unchanged.
import { invokeCommand } from '../lib/bridge';

/** The general task of that identifier, or null when the list has none. */
export const taskRead = (taskId: string) => invokeCommand<unknown>('task_read', { taskId });
