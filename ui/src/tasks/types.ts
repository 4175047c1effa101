// A task of the general list or of a thread's register, as the task commands carry it.

export type TaskState = 'pending' | 'planned' | 'implementing' | 'done';
export type TaskPriority = 'low' | 'medium' | 'high';

export interface Task {
  id: string;
  text: string;
  description: string;
  done: boolean;
  state: string;
  by: string;
  at: string;
  project?: string;
  priority?: string | null;
  identifiers?: string[];
  realized?: boolean;
}
