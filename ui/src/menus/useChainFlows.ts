// The flows behind the chain dialogs: the profile state they share, resolving where a task's
// chain would run, and starting from a confirmation.
import { useCallback, useEffect, useRef } from 'react';
import { errorText } from '../lib/errors';
import { profileArgument, profilesWanted } from '../runs/profileChoice';
import { governanceWorktree, rootsOfThread } from '../governance/roots';
import type { Thread } from '../threads/types';
import type { Development } from '../developments/types';
import type { AppTaskStore } from '../tasks/useAppTasks';
import type { RunStore } from '../runs/useRuns';
import { useChainProfiles } from './useChainProfiles';
import type { ChainTarget, FlowDialogs } from './useFlowDialogs';

export interface ChainFlowInputs {
  flows: FlowDialogs;
  threads: readonly Thread[];
  developments: readonly Development[];
  runs: RunStore;
  appTasks: AppTaskStore;
  /** Focuses the thread and opens a collapsed bottom panel: what a started chain does. */
  reveal: (threadId: string) => void;
  refreshProjects: () => Promise<unknown>;
  fail: (error: unknown) => void;
}

/**
 * Runs a start from a confirmation: busy while it runs; a failure text (or a refusal) keeps
 * the dialog open with that text; success closes it and reveals the thread.
 */
export async function startFromDialog<S>(
  threadId: string,
  setState: (change: (state: S | null) => S | null) => void,
  start: () => Promise<string | undefined>,
  reveal: (threadId: string) => void,
): Promise<boolean> {
  const merge = (change: object) => setState((state) => (state ? { ...state, ...change } : state));
  merge({ starting: true });
  let failure: string | undefined;
  try {
    failure = await start();
  } catch (error) {
    failure = errorText(error);
  }
  if (failure) {
    merge({ starting: false, startFailure: failure });
    return false;
  }
  setState(() => null);
  reveal(threadId);
  return true;
}

const governanceOf = (thread: Thread | undefined, developments: readonly Development[]) =>
  thread ? governanceWorktree(rootsOfThread(thread, developments).roots) : undefined;

export function useChainFlows({ flows, threads, developments, runs, appTasks, reveal, refreshProjects, fail }: ChainFlowInputs) {
  const { vzkConfirmFor, chainConfirm, taskChain, setTaskChain } = flows;
  const vzkThread = threads.find((thread) => thread.id === vzkConfirmFor?.thread.id);
  const chainThread = threads.find((thread) => thread.id === chainConfirm?.thread.id);

  let key: string | null = null;
  let governance: string | undefined;
  if (vzkConfirmFor && vzkThread) {
    key = JSON.stringify(['vzk', vzkThread.id, vzkConfirmFor.worktree, vzkConfirmFor.mode]);
    governance = governanceOf(vzkThread, developments);
  } else if (chainConfirm && chainThread) {
    key = JSON.stringify(['chain', chainThread.id, chainConfirm.repo.id]);
    governance = governanceOf(chainThread, developments);
  } else if (taskChain) {
    key = JSON.stringify(['task', taskChain.taskId, taskChain.identifier, taskChain.target?.worktree ?? null]);
  }
  const vzkOpen = vzkConfirmFor && vzkThread ? vzkConfirmFor : null;
  const chainOpen = Boolean(chainConfirm && chainThread);
  const profiles = useChainProfiles({
    key,
    governance,
    wanted: (otherProfile) => profilesWanted(vzkOpen, chainOpen, vzkOpen || chainOpen ? null : taskChain, otherProfile),
  });

  // Where the task's chain would run, asked once per task and identifier (not again when the
  // store hands out a new object).
  const chainTarget = useRef(appTasks.chainTarget);
  chainTarget.current = appTasks.chainTarget;
  const taskId = taskChain?.taskId;
  const identifier = taskChain?.identifier;
  useEffect(() => {
    if (taskId === undefined || identifier === undefined) return undefined;
    let live = true;
    const settle = (change: { target?: ChainTarget; failure?: string }) =>
      live && setTaskChain((state) => (state && state.taskId === taskId && state.identifier === identifier ? { ...state, ...change } : state));
    chainTarget.current(taskId, identifier).then(
      (target) => settle({ target: target as ChainTarget }),
      (error: unknown) => settle({ failure: errorText(error) }),
    );
    return () => {
      live = false;
    };
  }, [taskId, identifier, setTaskChain]);

  const confirmThreadChain = useCallback(() => {
    if (!chainConfirm || chainConfirm.starting) return;
    const start = profileArgument(profiles.choice, false, false);
    if (!start) return;
    const { thread, repo } = chainConfirm;
    void startFromDialog(thread.id, flows.setChainConfirm, () => runs.startChain(thread.id, repo.path, start.profile), reveal);
  }, [chainConfirm, profiles.choice, flows.setChainConfirm, runs, reveal]);

  const confirmTaskChain = useCallback(
    (rerunApproved?: boolean) => {
      const target = taskChain?.target;
      if (!taskChain || !target || taskChain.starting) return;
      const start = profileArgument(profiles.choice, target.resumption === 'resume', profiles.otherProfile);
      if (!start) return;
      const { taskId, identifier } = taskChain;
      const starter = () => appTasks.startChain(taskId, identifier, start.profile ?? null, rerunApproved === true);
      void startFromDialog(target.threadId, setTaskChain, () => runs.adopt(target.threadId, 'vzk', starter), reveal).then((started) => {
        if (started) flows.setTaskChainThreads((current) => ({ ...current, [taskId]: target.threadId }));
      });
    },
    [taskChain, profiles.choice, profiles.otherProfile, appTasks, setTaskChain, runs, reveal, flows],
  );

  const confirmVzk = useCallback(
    (rerunApproved?: boolean) => {
      if (!vzkOpen) return;
      const start = profileArgument(profiles.choice, vzkOpen.mode === 'resume', profiles.otherProfile);
      if (!start) return;
      flows.setVzkConfirmFor(null);
      reveal(vzkOpen.thread.id);
      runs.trigger(vzkOpen.thread, 'vzk', undefined, vzkOpen.mode, start.profile, rerunApproved).catch(fail);
    },
    [vzkOpen, profiles.choice, profiles.otherProfile, flows, reveal, runs, fail],
  );

  /** The agent choice of the identifier dialog: creates the task's development thread. */
  const developByAgent = useCallback(() => {
    const mode = flows.identifierMode;
    if (!mode || flows.agentThreadFor !== null) return;
    flows.setAgentThreadFor(mode.taskId);
    flows.setIdentifierMode((state) => (state ? { ...state, error: null } : state));
    appTasks
      .developmentThread(mode.taskId, mode.identifier)
      .then(
        () => {
          flows.setIdentifierMode(null);
          return refreshProjects().catch(() => undefined);
        },
        (error: unknown) => flows.setIdentifierMode((state) => (state ? { ...state, error: errorText(error) } : state)),
      )
      .finally(() => flows.setAgentThreadFor(null));
  }, [flows, appTasks, refreshProjects]);

  return { profiles, vzkThread, chainThread, confirmThreadChain, confirmTaskChain, confirmVzk, developByAgent };
}

export type ChainFlows = ReturnType<typeof useChainFlows>;
