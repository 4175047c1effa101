// The runs store: the runs of every thread, the declared repository commands, where run output
// goes, and the build, run, test and chain-runner actions. App owns one.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { rootsOfThread } from '../governance/roots';
import { errorKind, errorText } from '../lib/errors';
import { useSubscription } from '../lib/useSubscription';
import type { Development } from '../developments/types';
import { commandsLoad, commandsSave, onRunExit, onRunOutput, runInterrupt, runKill, runsList, runStart } from './commands';
import { chooseRunRoot, finiteNumbers, isRunLive, latestRun, type RunKind, type RunState, type RunThread } from './model';

export const OUTPUT_BUFFER_LIMIT = 200;

export interface OutputSink {
  write: (text: string) => void;
  clear: () => void;
}

export interface CommandDeclaration {
  command?: string;
  args?: string[];
  env?: Record<string, string>;
}

export interface RepoCommands {
  repo: string;
  build?: CommandDeclaration;
  run?: CommandDeclaration;
}

/** The latest build, run or test started, counted so that a second start of the same thread tells. */
export interface OutputStart {
  threadId: string;
  count: number;
}

/** The latest chain-runner run started from the window, whose tab the panel brings forward. */
export interface ChainStart extends OutputStart {
  ordinal: number;
}

interface Pending {
  ordinal: number;
  threadId: string;
  data: string;
  /** A chain-runner run's output waits for its own tab; the thread's pane is for builds, runs and tests. */
  chain: boolean;
}

const asRuns = (answer: unknown): RunState[] | null => (Array.isArray(answer) ? (answer as RunState[]) : null);

/** How a run ended, as its `run_exit` says. */
type Ended = Pick<RunState, 'exitCode' | 'step'>;

/**
 * The list after a start: a chain-runner run joins the others; any other kind replaces the thread's runs of that kind.
 * A run whose exit came before the start's answer, as a command that ends at once can, joins ended.
 */
function withStarted(runs: RunState[], run: RunState, exits: Map<number, Ended>): RunState[] {
  const ended = exits.get(run.ordinal);
  const joined = ended ? { ...run, ...ended } : run;
  if (run.kind === 'vzk') return [...runs, joined];
  return [...runs.filter((held) => !(held.threadId === run.threadId && held.kind === run.kind)), joined];
}

export function useRuns(developments: readonly Development[] = [], initialDismissed: unknown = undefined) {
  const [runs, setRuns] = useState<RunState[]>([]);
  const [commands, setCommands] = useState<RepoCommands[]>([]);
  const [editing, setEditing] = useState<{ repo: string } | null>(null);
  const [choosing, setChoosing] = useState<{ threadId: string; kind: RunKind } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [closedRunTabs, setClosedRunTabs] = useState<ReadonlySet<number>>(new Set());
  const [restoredRuns, setRestoredRuns] = useState<ReadonlySet<number>>(new Set());
  const [outputStarted, setOutputStarted] = useState<OutputStart | null>(null);
  const [chainStarted, setChainStarted] = useState<ChainStart | null>(null);
  const ordinalSinks = useRef(new Map<number, OutputSink>());
  const threadSinks = useRef(new Map<string, OutputSink>());
  const pending = useRef<Pending[]>([]);
  // The latest exits by ordinal (at most OUTPUT_BUFFER_LIMIT): the run_exit event and the answer of
  // run_start come by different roads, and the event may be the first to arrive.
  const exits = useRef(new Map<number, Ended>());
  const closed = useRef<ReadonlySet<number>>(closedRunTabs);
  closed.current = closedRunTabs;
  const runsRef = useRef(runs);
  runsRef.current = runs;
  const developmentsRef = useRef(developments);
  developmentsRef.current = developments;
  const mounted = useRef(true);
  const tookDismissed = useRef(false);

  useEffect(() => {
    mounted.current = true;
    runsList().then(
      (answer) => {
        const list = asRuns(answer);
        if (!mounted.current || list === null) return;
        setRuns(list);
        setRestoredRuns(new Set(list.filter((run) => run.kind === 'vzk' && run.exitCode !== undefined).map((run) => run.ordinal)));
      },
      () => undefined,
    );
    commandsLoad().then(
      (answer) => mounted.current && Array.isArray(answer) && setCommands(answer as RepoCommands[]),
      (failure: unknown) => mounted.current && setError(errorText(failure)),
    );
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (tookDismissed.current || initialDismissed === undefined || initialDismissed === null) return;
    tookDismissed.current = true;
    const restored = finiteNumbers(initialDismissed);
    if (restored.length > 0) setClosedRunTabs((held) => new Set([...held, ...restored]));
  }, [initialDismissed]);

  useSubscription(onRunOutput, (payload) => {
    const { ordinal, threadId, data, kind } = (payload ?? {}) as Partial<Pending> & { kind?: unknown };
    if (typeof ordinal !== 'number' || typeof data !== 'string' || closed.current.has(ordinal)) return;
    // A chain's first block comes before the answer of its start, so before its tab exists.
    const chain = (kind ?? runsRef.current.find((run) => run.ordinal === ordinal)?.kind) === 'vzk';
    const threadSink = !chain && typeof threadId === 'string' ? threadSinks.current.get(threadId) : undefined;
    const sink = ordinalSinks.current.get(ordinal) ?? threadSink;
    if (sink) {
      sink.write(data);
      return;
    }
    pending.current.push({ ordinal, threadId: typeof threadId === 'string' ? threadId : '', data, chain });
    if (pending.current.length > OUTPUT_BUFFER_LIMIT) pending.current.splice(0, pending.current.length - OUTPUT_BUFFER_LIMIT);
  });
  useSubscription(onRunExit, (payload) => {
    const { ordinal, code, step } = (payload ?? {}) as { ordinal?: unknown; code?: unknown; step?: unknown };
    if (typeof ordinal !== 'number') return;
    const exitCode = typeof code === 'number' ? code : null;
    // A chain's step tells an approved run that was not brought home from a killed one.
    const ended = typeof step === 'number' ? { exitCode, step } : { exitCode };
    exits.current.set(ordinal, ended);
    if (exits.current.size > OUTPUT_BUFFER_LIMIT) exits.current.delete(exits.current.keys().next().value as number);
    setRuns((held) => held.map((run) => (run.ordinal === ordinal ? { ...run, ...ended } : run)));
  });

  const registerSink = useCallback((ordinal: number, sink: OutputSink) => {
    ordinalSinks.current.set(ordinal, sink);
    const mine = pending.current.filter((entry) => entry.ordinal === ordinal);
    pending.current = pending.current.filter((entry) => entry.ordinal !== ordinal);
    for (const entry of mine) sink.write(entry.data);
  }, []);
  const registerThreadSink = useCallback((threadId: string, sink: OutputSink) => {
    threadSinks.current.set(threadId, sink);
    const mine = (entry: Pending) => entry.threadId === threadId && !entry.chain && !ordinalSinks.current.has(entry.ordinal);
    const taken = pending.current.filter(mine);
    pending.current = pending.current.filter((entry) => !mine(entry));
    for (const entry of taken) sink.write(entry.data);
  }, []);

  /** A new build, run or test starts on an empty pane, which the run panel brings into view. */
  const clearThread = useCallback((threadId: string) => {
    threadSinks.current.get(threadId)?.clear();
    pending.current = pending.current.filter((entry) => entry.threadId !== threadId);
    setOutputStarted((last) => ({ threadId, count: (last?.count ?? 0) + 1 }));
  }, []);

  /** The list takes a started run in; a chain-runner run's tab is brought forward for the active thread. */
  const took = useCallback((run: RunState) => {
    setRuns((held) => withStarted(held, run, exits.current));
    if (run.kind === 'vzk') setChainStarted((last) => ({ threadId: run.threadId, ordinal: run.ordinal, count: (last?.count ?? 0) + 1 }));
  }, []);

  const start = useCallback(
    async (threadId: string, kind: RunKind, root: string, repo: string, mode?: string, profile?: string, rerunApproved?: boolean) => {
      setError(null);
      if (kind !== 'vzk') clearThread(threadId);
      try {
        const run = await runStart(threadId, kind, root, undefined, mode, undefined, profile, rerunApproved);
        if (mounted.current) took(run);
      } catch (failure) {
        if (!mounted.current) return;
        if (errorKind(failure) === 'commandUndeclared') setEditing({ repo });
        else setError(errorText(failure));
      }
    },
    [clearThread, took],
  );

  const adopt = useCallback(
    async (threadId: string, kind: RunKind, starter: () => Promise<unknown>): Promise<string | undefined> => {
      setError(null);
      if (kind !== 'vzk') clearThread(threadId);
      try {
        const run = (await starter()) as RunState;
        if (mounted.current) took(run);
        return undefined;
      } catch (failure) {
        return errorText(failure);
      }
    },
    [clearThread, took],
  );

  const startChain = useCallback(
    (threadId: string, repo: string, profile: string | undefined) =>
      adopt(threadId, 'vzk', () => runStart(threadId, 'vzk', '', undefined, 'chain', repo, profile)),
    [adopt],
  );

  const stop = useCallback(async (threadId: string, kind: RunKind) => {
    try {
      await (kind === 'vzk' ? runInterrupt(threadId, kind) : runKill(threadId, kind));
    } catch (failure) {
      if (mounted.current) setError(errorText(failure));
    }
  }, []);

  const trigger = useCallback(
    async (thread: RunThread, kind: RunKind, rememberedRoot?: string, mode?: string, profile?: string, rerunApproved?: boolean) => {
      if (isRunLive(latestRun(runsRef.current, thread.id, kind))) return stop(thread.id, kind);
      if (kind === 'test') return start(thread.id, 'test', '', '');
      if (kind === 'vzk') return start(thread.id, 'vzk', '', '', mode, profile, rerunApproved);
      const roots = rootsOfThread(thread, developmentsRef.current).roots;
      const root = chooseRunRoot(roots, rememberedRoot);
      if (root === undefined) {
        setChoosing({ threadId: thread.id, kind });
        return undefined;
      }
      return start(thread.id, kind, root, roots.find((candidate) => candidate.worktree === root)?.repo ?? '');
    },
    [start, stop],
  );

  const save = useCallback(async (entry: RepoCommands) => {
    try {
      const list = await commandsSave(entry);
      if (!mounted.current) return;
      if (Array.isArray(list)) setCommands(list as RepoCommands[]);
      setEditing(null);
    } catch (failure) {
      if (mounted.current) setError(errorText(failure));
    }
  }, []);

  const closeRunTab = useCallback((ordinal: number) => {
    const run = runsRef.current.find((candidate) => candidate.ordinal === ordinal);
    if (!run || run.kind !== 'vzk' || isRunLive(run) || closed.current.has(ordinal)) return;
    setClosedRunTabs((held) => new Set([...held, ordinal]));
    ordinalSinks.current.delete(ordinal);
    pending.current = pending.current.filter((entry) => entry.ordinal !== ordinal);
  }, []);

  const dismissedRuns = useMemo(() => [...closedRunTabs].sort((a, b) => a - b), [closedRunTabs]);

  const edit = useCallback((repo: string) => setEditing({ repo }), []);
  const askRoot = useCallback((threadId: string, kind: RunKind) => setChoosing({ threadId, kind }), []);
  const dismissChoosing = useCallback(() => setChoosing(null), []);
  const dismissEditing = useCallback(() => setEditing(null), []);
  const dismissError = useCallback(() => setError(null), []);

  return useMemo(
    () => ({
      runs,
      commands,
      editing,
      choosing,
      error,
      start,
      startChain,
      adopt,
      stop,
      save,
      edit,
      trigger,
      askRoot,
      dismissChoosing,
      dismissEditing,
      dismissError,
      registerSink,
      registerThreadSink,
      closedRunTabs,
      dismissedRuns,
      restoredRuns,
      closeRunTab,
      outputStarted,
      chainStarted,
    }),
    [runs, commands, editing, choosing, error, start, startChain, adopt, stop, save, edit, trigger, askRoot, dismissChoosing, dismissEditing, dismissError, registerSink, registerThreadSink, closedRunTabs, dismissedRuns, restoredRuns, closeRunTab, outputStarted, chainStarted],
  );
}

export type RunStore = ReturnType<typeof useRuns>;
