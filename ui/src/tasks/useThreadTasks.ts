// The active thread's task register: loaded when the thread changes and on every change event
// of that thread; every change command answers the whole register, which replaces the list.
import { useCallback, useEffect, useRef, useState } from 'react';
import { translate } from '../i18n/translate';
import { errorText } from '../lib/errors';
import { useSubscription } from '../lib/useSubscription';
import { sessionWrite } from '../sessions/commands';
import { noSessionReason, type SessionFacts } from '../sessions/noSessionReason';
import { taskPrompt, typePrompt } from '../sessions/prompt';
import {
  onThreadTasksChanged,
  threadTaskAdd,
  threadTaskDone,
  threadTaskDrop,
  threadTaskEdit,
  threadTaskPriority,
  threadTaskState,
  threadTasksLoad,
} from './commands';
import type { Task, TaskPriority, TaskState } from './types';

export interface ThreadTaskStore {
  tasks: Task[];
  loading: boolean;
  error: string | null;
  add: (text: string, description: string, priority?: TaskPriority) => Promise<void>;
  setDone: (taskId: string, done: boolean) => Promise<void>;
  setState: (taskId: string, state: TaskState) => Promise<void>;
  edit: (taskId: string, text: string, description: string, priority?: TaskPriority | null) => Promise<void>;
  drop: (taskId: string) => Promise<void>;
  sendBlocked: string | undefined;
  send: (task: Task) => Promise<boolean>;
}

const asList = (answer: unknown): Task[] => (Array.isArray(answer) ? (answer as Task[]) : []);

export function useThreadTasks(
  threadId: string | null,
  session: SessionFacts,
  onSent?: (threadId: string, text: string) => void,
): ThreadTaskStore {
  const [tasks, setTasks] = useState<Task[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const generation = useRef(0);
  const current = useRef(threadId);
  current.current = threadId;

  const load = useCallback((id: string | null) => {
    generation.current += 1;
    const mine = generation.current;
    if (id === null) {
      setTasks([]);
      setError(null);
      setLoading(false);
      return;
    }
    setLoading(true);
    threadTasksLoad(id).then(
      (answer) => {
        if (generation.current !== mine) return;
        setTasks(asList(answer));
        setError(null);
        setLoading(false);
      },
      (failure: unknown) => {
        if (generation.current !== mine) return;
        setError(errorText(failure));
        setLoading(false);
      },
    );
  }, []);

  useEffect(() => {
    // Another thread's list never shows under this one, not even while it loads.
    setTasks([]);
    load(threadId);
  }, [threadId, load]);

  useSubscription(onThreadTasksChanged, (payload) => {
    if (threadId !== null && payload?.threadId === threadId) load(threadId);
  });

  // A change's answer counts only while the thread it was sent for is still the one shown.
  const apply = useCallback((id: string, answer: unknown) => {
    if (current.current !== id) return;
    setTasks(asList(answer));
    setError(null);
  }, []);

  const quietly = useCallback(
    async (run: (id: string) => Promise<unknown>) => {
      const id = current.current;
      if (id === null) return;
      try {
        apply(id, await run(id));
      } catch (failure) {
        if (current.current === id) setError(errorText(failure));
      }
    },
    [apply],
  );

  const add = useCallback(
    async (text: string, description: string, priority?: TaskPriority) => {
      const id = current.current;
      if (id === null) return;
      apply(id, await threadTaskAdd(id, text, description === '' ? undefined : description, priority));
    },
    [apply],
  );

  const edit = useCallback(
    async (taskId: string, text: string, description: string, priority?: TaskPriority | null) => {
      const id = current.current;
      if (id === null) return;
      apply(id, await threadTaskEdit(id, taskId, text, description));
      if (priority === undefined) return;
      try {
        apply(id, await threadTaskPriority(id, taskId, priority));
      } catch (failure) {
        throw new Error(translate('task.priorityNotSaved', { message: errorText(failure) }), { cause: failure });
      }
    },
    [apply],
  );

  const sendBlocked = noSessionReason(session);
  const send = useCallback(
    async (task: Task) => {
      const id = current.current;
      if (id === null || sendBlocked !== undefined) return false;
      try {
        await typePrompt(task.text, task.description ?? '', (data, request) => sessionWrite(id, data, undefined, request), 'manual');
      } catch (failure) {
        if (current.current === id) setError(errorText(failure));
        return false;
      }
      onSent?.(id, taskPrompt(task.text, task.description ?? ''));
      return true;
    },
    [sendBlocked, onSent],
  );

  return {
    tasks,
    loading,
    error,
    add,
    setDone: (taskId, done) => quietly((id) => threadTaskDone(id, taskId, done)),
    setState: (taskId, state) => quietly((id) => threadTaskState(id, taskId, state)),
    edit,
    drop: (taskId) => quietly((id) => threadTaskDrop(id, taskId)),
    sendBlocked,
    send,
  };
}
