// The general task list, read while its panel is open: the store behind the application tasks
// panel, the planning dialog and the task chains.
import { useCallback, useEffect, useRef, useState } from 'react';
import { translate } from '../i18n/translate';
import { errorText } from '../lib/errors';
import { useSubscription } from '../lib/useSubscription';
import type { Preferences } from '../settings/types';
import {
  onTasksChanged,
  taskAdd,
  taskChainStart,
  taskChainTarget,
  taskDevelopmentThread,
  taskDone,
  taskDrop,
  taskEdit,
  taskPriority,
  taskRealized,
  tasksAdopt,
  tasksExport,
  tasksImport,
  tasksLoad,
  taskState,
} from './commands';
import type { Task, TaskPriority, TaskState } from './types';

export interface AppTasksContext {
  /** The focused model's role sets; undefined while they are not known. */
  sets?: readonly { id: string }[] | null;
  preferences: Preferences | null;
  launching: (taskId: string) => boolean;
}

export interface AppTaskStore {
  tasks: Task[];
  loading: boolean;
  error: string | null;
  add: (text: string, description: string, priority?: TaskPriority) => Promise<void>;
  setDone: (taskId: string, done: boolean) => Promise<void>;
  setState: (taskId: string, state: TaskState) => Promise<void>;
  edit: (taskId: string, text: string, description: string, priority?: TaskPriority | null) => Promise<void>;
  drop: (taskId: string) => Promise<void>;
  importTasks: (content: string) => Promise<{ added: number; skipped: number }>;
  exportTasks: (fileName: string) => Promise<{ path: string; count: number } | null>;
  adopt: () => Promise<void>;
  noteRealized: (taskId: string, developmentId: string) => Promise<void>;
  chainTarget: (taskId: string, identifier: string) => Promise<unknown>;
  startChain: (taskId: string, identifier: string, profile: string | null, rerunApproved: boolean) => Promise<unknown>;
  developmentThread: (taskId: string, identifier: string) => Promise<unknown>;
  vzkModeBlocked: string | undefined;
  runIdentifierBlocked: (task: Task) => string | undefined;
}

const asList = (answer: unknown): Task[] => (Array.isArray(answer) ? (answer as Task[]) : []);

/** Why a task's identifier cannot be run through the chain runner; nothing when it can. */
export function vzkBlockedBy(preferences: Preferences | null): string | undefined {
  const exe = typeof preferences?.kestruneExe === 'string' ? preferences.kestruneExe.trim() : '';
  if (exe === '') return translate('identifierRun.whyNoExe');
  if (preferences?.kestruneExeMissing === true) return translate('identifierRun.whyExeMissing', { path: exe });
  return undefined;
}

export function useAppTasks(enabled: boolean, project: string | null, context?: AppTasksContext): AppTaskStore {
  const [tasks, setTasks] = useState<Task[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const generation = useRef(0);

  const load = useCallback(() => {
    generation.current += 1;
    const mine = generation.current;
    if (!enabled) {
      setTasks([]);
      setError(null);
      setLoading(false);
      return;
    }
    setLoading(true);
    tasksLoad().then(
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
  }, [enabled]);

  useEffect(load, [load]);
  useSubscription(onTasksChanged, () => {
    if (enabled) load();
  });

  const replace = useCallback((answer: unknown) => {
    generation.current += 1;
    setTasks(asList(answer));
    setError(null);
    setLoading(false);
  }, []);

  const quietly = useCallback(
    async (run: () => Promise<unknown>) => {
      try {
        replace(await run());
      } catch (failure) {
        setError(errorText(failure));
      }
    },
    [replace],
  );

  const needsProject = (key: string) => {
    if (project === null) throw new Error(translate(key));
    return project;
  };

  const vzkModeBlocked = context ? vzkBlockedBy(context.preferences) : undefined;
  return {
    tasks,
    loading,
    error,
    add: async (text, description, priority) => {
      if (project === null) {
        setError(translate('task.addNeedsProject'));
        return;
      }
      replace(await taskAdd(text, description === '' ? undefined : description, project, priority));
    },
    setDone: (taskId, done) => quietly(() => taskDone(taskId, done)),
    setState: (taskId, state) => quietly(() => taskState(taskId, state)),
    edit: async (taskId, text, description, priority) => {
      replace(await taskEdit(taskId, text, description));
      if (priority === undefined) return;
      try {
        replace(await taskPriority(taskId, priority));
      } catch (failure) {
        throw new Error(translate('task.priorityNotSaved', { message: errorText(failure) }), { cause: failure });
      }
    },
    drop: (taskId) => quietly(() => taskDrop(taskId)),
    importTasks: async (content) => {
      const answer = await tasksImport(needsProject('task.exchangeNeedsProject'), content);
      replace(answer?.tasks);
      return { added: answer?.added ?? 0, skipped: answer?.skipped ?? 0 };
    },
    exportTasks: async (fileName) => tasksExport(needsProject('task.exchangeNeedsProject'), fileName),
    adopt: () => (project === null ? Promise.resolve() : quietly(() => tasksAdopt(project))),
    noteRealized: (taskId, developmentId) => quietly(() => taskRealized(taskId, developmentId)),
    chainTarget: taskChainTarget,
    startChain: (taskId, identifier, profile, rerunApproved) => taskChainStart(taskId, identifier, profile ?? undefined, rerunApproved),
    developmentThread: taskDevelopmentThread,
    vzkModeBlocked,
    runIdentifierBlocked: (task) => {
      if (!context) return undefined;
      if (context.launching(task.id)) return translate('identifierRun.whyAlreadyLaunching');
      if (task.realized !== true) return translate('identifierRun.whyNotRealized');
      if (context.sets === undefined || context.sets === null) return translate('identifierRun.whyNoModel');
      return undefined;
    },
  };
}
