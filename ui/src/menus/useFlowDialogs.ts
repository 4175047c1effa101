// The dialogs that the chain, orphan and task flows open, each with a state of its own.
import { useCallback, useState } from 'react';
import type { ProjectGroup } from '../developments/orphans/types';
import type { RetireRequestRecord } from '../developments/types';
import type { ChainRepository } from '../projects/chain';
import type { PreviousRun } from '../runs/ChainDialogs';
import type { Thread } from '../threads/types';

export interface ChainConfirmState {
  thread: Thread;
  repo: ChainRepository;
  starting?: boolean;
  startFailure?: string;
}

/** Where a task's chain would run, as the task store resolves it. */
export interface ChainTarget {
  threadId: string;
  repo?: string;
  worktree?: string;
  resumption?: string;
  mergeInto?: string;
  previousRun?: PreviousRun | null;
  governanceBehind?: { upstream: string; commits: number } | null;
  instructions?: { role: string; file: string }[];
  instructionsDegraded?: string | null;
  recordedProfile?: string;
}

export interface TaskChainState {
  taskId: string;
  identifier: string;
  target: ChainTarget | null;
  failure: string | null;
  starting?: boolean;
  startFailure?: string;
}

export interface VzkConfirmState {
  thread: Thread;
  worktree: string;
  mode: 'fresh' | 'resume';
}

export interface PlanTask {
  id: string;
  text: string;
  description?: string;
}

export function useFlowDialogs() {
  const [orphanGroups, setOrphanGroups] = useState<ProjectGroup[] | null>(null);
  const [orphansAsked, setOrphansAsked] = useState(0);
  const [retireRequest, setRetireRequest] = useState<RetireRequestRecord | null>(null);
  // The record last handed to the retire dialog, named in the delete worker's notices.
  const [retiringRecord, setRetiringRecord] = useState<RetireRequestRecord | null>(null);
  const [chainPickFor, setChainPickFor] = useState<Thread | null>(null);
  const [chainConfirm, setChainConfirm] = useState<ChainConfirmState | null>(null);
  const [identifierMode, setIdentifierMode] = useState<{ taskId: string; identifier: string; error: string | null } | null>(null);
  const [agentThreadFor, setAgentThreadFor] = useState<string | null>(null);
  const [taskChain, setTaskChain] = useState<TaskChainState | null>(null);
  const [taskChainThreads, setTaskChainThreads] = useState<Record<string, string>>({});
  const [vzkConfirmFor, setVzkConfirmFor] = useState<VzkConfirmState | null>(null);
  const [planTask, setPlanTask] = useState<PlanTask | null>(null);

  /** Asks for the orphans window: opens it on the given groups, or raises the open one. */
  const askOrphans = useCallback((groups: () => ProjectGroup[]) => {
    setOrphansAsked((count) => count + 1);
    setOrphanGroups((open) => open ?? groups());
  }, []);

  /** Opens a task chain's confirmation, where it would run still to be resolved. */
  const openTaskChain = useCallback((taskId: string, identifier: string) => {
    setTaskChain({ taskId, identifier, target: null, failure: null });
  }, []);

  const retireRecord = useCallback((record: RetireRequestRecord) => {
    setRetiringRecord(record);
    setRetireRequest(record);
  }, []);

  return {
    orphanGroups,
    orphansAsked,
    askOrphans,
    closeOrphans: useCallback(() => setOrphanGroups(null), []),
    retireRequest,
    setRetireRequest,
    retiringRecord,
    retireRecord,
    chainPickFor,
    setChainPickFor,
    chainConfirm,
    setChainConfirm,
    identifierMode,
    setIdentifierMode,
    agentThreadFor,
    setAgentThreadFor,
    taskChain,
    setTaskChain,
    openTaskChain,
    taskChainThreads,
    setTaskChainThreads,
    vzkConfirmFor,
    setVzkConfirmFor,
    planTask,
    setPlanTask,
  };
}

export type FlowDialogs = ReturnType<typeof useFlowDialogs>;
