// Placeholder of the run store until the runs subsystem lands: no runs, every start refused.
import { useMemo } from 'react';
import type { RunKind, RunState, Thread } from './types';
import { unavailable } from './unavailable';

export interface RunStore {
  runs: RunState[];
  commands: Record<string, unknown>;
  editing: { repo: string } | null;
  trigger: (thread: Thread, kind: RunKind, root?: string | null, mode?: string, profile?: string | null, rerunApproved?: boolean) => Promise<unknown>;
  askRoot: (threadId: string, kind: RunKind) => void;
  stop: (threadId: string, kind: RunKind) => Promise<unknown>;
  edit: (repo: string) => void;
  save: (commands: unknown) => Promise<unknown>;
  dismissEditing: () => void;
  startChain: (threadId: string, repoPath: string, profile: string | null) => Promise<string | undefined>;
  adopt: (threadId: string, kind: RunKind, starter: () => Promise<unknown>) => Promise<string | undefined>;
  dismissedRuns: number[];
}

const refuse = () => unavailable('runs');

export function useRuns(developments: unknown, dismissedRuns: number[] | undefined): RunStore {
  void developments;
  return useMemo(
    () => ({
      runs: [],
      commands: {},
      editing: null,
      trigger: refuse,
      askRoot: () => undefined,
      stop: refuse,
      edit: () => undefined,
      save: refuse,
      dismissEditing: () => undefined,
      startChain: refuse,
      adopt: refuse,
      dismissedRuns: [...(dismissedRuns ?? [])].sort((a, b) => a - b),
    }),
    [dismissedRuns],
  );
}
