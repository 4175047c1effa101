// What the workspace hands the project tree per thread: the thread prompt, the console, the
// origin task and the pending-task panels with the governance order they deliver.
import { createElement, useCallback } from 'react';
import { developmentThreadPromptWrites } from '../governance/threadPrompt';
import type { PendingAction } from '../governance/PendingPanels';
import { errorText } from '../lib/errors';
import { lazyComponent } from '../lib/lazyComponent';
import { writesGovernance } from '../developments/roles';
import { governanceLanguageOf } from '../projects/chain';
import type { TreeProviders } from '../projects/tree/providers';
import { sessionWrite } from '../sessions/commands';
import type { SessionFacts } from '../sessions/noSessionReason';
import { governanceOrderParts, pause, PROMPT_PAUSE_MS } from '../sessions/prompt';
import type { Development, RoleSet } from '../developments/types';
import type { Preferences } from '../settings/types';
import type { Project } from '../projects/types';
import type { Thread } from '../threads/types';
import { threadDeletionTitle } from '../threads/deletion';

const PendingDevelopmentPanel = lazyComponent(() => import('../governance/PendingPanels').then((m) => m.PendingDevelopmentPanel));
const PendingGovernancePanel = lazyComponent(() => import('../governance/PendingPanels').then((m) => m.PendingGovernancePanel));
const PendingTasksPanel = lazyComponent(() => import('../governance/PendingPanels').then((m) => m.PendingTasksPanel));
const TaskOriginDialog = lazyComponent(() => import('../governance/TaskDialogs').then((m) => m.TaskOriginDialog));

export interface TreeActionsInput {
  threads: readonly Thread[];
  projects: readonly Project[];
  developments: readonly Development[];
  launchSets: readonly RoleSet[];
  preferences: Preferences | null;
  originTasks: Record<string, string>;
  sessionOf: (threadId: string) => SessionFacts;
  blockedFor: Record<string, string>;
  liveRuns: unknown;
  onSent: (threadId: string, path: string, text: string) => void;
  reveal: (threadId: string) => void;
  onError: (text: string) => void;
  onOpenThreadConsole?: (threadId: string) => void;
  runOriginTask?: (taskId: string, identifier: string) => void;
}

/** Two writes 250 ms apart, the second declaring the whole text as the request. */
async function typeInto(threadId: string, first: string, second: string, via: 'thread_prompt' | 'manual') {
  await sessionWrite(threadId, first);
  await pause(PROMPT_PAUSE_MS);
  await sessionWrite(threadId, second, undefined, { text: first + second, via });
}

export function useTreeActions(input: TreeActionsInput): TreeProviders & { onInsertPrompt: (thread: Thread) => Promise<unknown> } {
  const { threads, projects, developments, onSent, reveal, onError } = input;
  const { launchSets } = input;
  const byId = new Map(threads.map((thread) => [thread.id, thread]));

  const onInsertPrompt = useCallback(
    async (thread: Thread) => {
      if (input.blockedFor[thread.id] !== undefined) return;
      try {
        const language = await governanceLanguageOf(thread, developments).catch(() => null);
        const [first, second] = developmentThreadPromptWrites(
          { name: thread.name, role: thread.role ?? null, statement: threadDeletionTitle(thread, developments) },
          language,
        );
        await typeInto(thread.id, first, second, 'thread_prompt');
        onSent(thread.id, 'threadPrompt', first + second);
        reveal(thread.id);
      } catch (error) {
        onError(errorText(error));
      }
    },
    [input.blockedFor, developments, onSent, reveal, onError],
  );

  const developmentOf = (thread: Thread) => developments.find((development) => development.id === thread.developmentId);
  const governs = (id: string) => {
    const thread = byId.get(id);
    return thread !== undefined && writesGovernance(thread, developments, launchSets);
  };

  const actionFor = (id: string): PendingAction => {
    const thread = byId.get(id) as Thread;
    const development = developmentOf(thread);
    const project = development ? projects.find((candidate) => candidate.developments.some((d) => d.id === development.id)) : undefined;
    const originTask = input.originTasks[id];
    return {
      subject: {
        originTask,
        sets: launchSets,
        preferences: input.preferences,
        remedy: development && project ? { developmentId: development.id, name: development.name, folder: project.root } : undefined,
      },
      run: (identifier: string) => {
        if (originTask !== undefined) input.runOriginTask?.(originTask, identifier);
      },
      session: input.sessionOf(id),
      delivering: false,
      deliver: async (task) => {
        const [first, second] = governanceOrderParts(task);
        await typeInto(id, first, second, 'manual');
        onSent(id, 'taskOrder', first + second);
        reveal(id);
      },
      onFailed: onError,
    };
  };

  const nameOf = (id: string) => byId.get(id)?.name ?? id;
  return {
    onInsertPrompt,
    threadConsole: (id) => {
      const thread = byId.get(id);
      if (!thread || thread.roots.length === 0 || !input.onOpenThreadConsole) return undefined;
      return {
        run: () => {
          reveal(id);
          input.onOpenThreadConsole?.(id);
        },
      };
    },
    originTask: (id) => {
      const taskId = input.originTasks[id];
      if (taskId === undefined) return undefined;
      return { render: (onClose) => createElement(TaskOriginDialog, { threadName: nameOf(id), taskId, onClose }) };
    },
    pendingDevelopment: (id) =>
      governs(id) ? { render: (onClose) => createElement(PendingDevelopmentPanel, { threadId: id, threadName: nameOf(id), action: actionFor(id), onClose }) } : undefined,
    pendingGovernance: (id) =>
      governs(id) ? { render: (onClose) => createElement(PendingGovernancePanel, { threadId: id, threadName: nameOf(id), action: actionFor(id), onClose }) } : undefined,
    pendingTasks: (id) =>
      governs(id)
        ? {
            render: (onClose, askedAgain) =>
              createElement(PendingTasksPanel, {
                threadId: id,
                threadName: nameOf(id),
                action: actionFor(id),
                askedAgain,
                liveRuns: input.liveRuns,
                onClose,
              }),
          }
        : undefined,
  };
}
