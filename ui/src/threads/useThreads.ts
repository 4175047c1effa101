// The window's list of thread records, kept current from commands and events: reloaded from
// disk on window focus and on `catalog_changed`, states patched from `thread_state_changed`,
// records dropped when their deletion (or their development's) has finished.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  catalogProblems,
  catalogReload,
  onCatalogChanged,
  onDevelopmentDeleteFinished,
  onThreadDeleteFinished,
  onThreadStateChanged,
  sameJson,
  threadAddRoot,
  threadCopyName,
  threadCreate,
  threadDelete,
  threadDirtyCheck,
  threadDuplicate,
  threadMergeCheck,
  threadRename,
  threadsList,
  type ThreadCreateRequest,
} from '../lib/commands';
import { errorText } from '../lib/errors';
import { useFocusReload } from '../lib/useFocusReload';
import { useSubscription } from '../lib/useSubscription';
import { asArray } from '../projects/model';
import type { Thread } from './types';
import { withoutThreads, withState, type RootDirty, type RootMerge } from './model';

export interface CatalogProblem {
  file: string;
  path: string;
  message: string;
}

export interface ThreadStore {
  threads: Thread[];
  problems: CatalogProblem[];
  activeId: string | null;
  ready: boolean;
  error: string | null;
  setActiveId: (id: string | null) => void;
  create: (request: ThreadCreateRequest) => Promise<Thread>;
  addRoot: (threadId: string, repo: string, role?: string) => Promise<Thread>;
  rename: (id: string, name: string) => Promise<Thread>;
  duplicate: (id: string, name: string) => Promise<Thread>;
  copyName: (id: string) => Promise<string>;
  remove: (id: string, confirmDirty: boolean, confirmUnmerged: boolean) => Promise<unknown>;
  dirtyRoots: (id: string) => Promise<RootDirty[]>;
  unmergedRoots: (id: string) => Promise<RootMerge[]>;
  clearError: () => void;
  reload: () => Promise<void>;
}

interface StatePayload {
  threadId?: unknown;
  state?: unknown;
}

interface FinishedPayload {
  id?: unknown;
  ok?: unknown;
  threadIds?: unknown;
}

const replaced = (threads: Thread[], record: Thread) => threads.map((thread) => (thread.id === record.id ? record : thread));

export function useThreads(): ThreadStore {
  const [threads, setThreads] = useState<Thread[]>([]);
  const [problems, setProblems] = useState<CatalogProblem[]>([]);
  const [activeId, setActiveId] = useState<string | null>(null);
  const [ready, setReady] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const mounted = useRef(true);

  const loadProblems = useCallback(
    () =>
      catalogProblems().then(
        (value) => mounted.current && setProblems((held) => (sameJson(held, asArray(value)) ? held : asArray(value))),
        () => undefined,
      ),
    [],
  );

  useEffect(() => {
    mounted.current = true;
    threadsList().then(
      (value) => {
        if (!mounted.current) return;
        setThreads(asArray<Thread>(value));
        setReady(true);
      },
      (reason: unknown) => {
        if (!mounted.current) return;
        setError(errorText(reason));
        setReady(true);
      },
    );
    void loadProblems();
    return () => {
      mounted.current = false;
    };
  }, [loadProblems]);

  // Counts the threads this window made or copied. A listing asked before one of them was written
  // can answer after it was added and selected: that listing is asked again rather than shown, so
  // the new thread never leaves the list and loses its selection.
  const added = useRef(0);
  const reload = useCallback(async (): Promise<void> => {
    const addedBefore = added.current;
    try {
      const value = asArray<Thread>(await catalogReload());
      if (!mounted.current) return;
      if (added.current !== addedBefore) return reload();
      setThreads((held) => (sameJson(held, value) ? held : value));
    } catch (reason) {
      if (mounted.current) setError(errorText(reason));
    }
    await loadProblems();
  }, [loadProblems]);

  useFocusReload(() => void reload());
  useSubscription(onCatalogChanged, () => void reload());
  useSubscription(onThreadStateChanged, (payload: unknown) => {
    const { threadId, state } = (payload ?? {}) as StatePayload;
    if (typeof threadId === 'string') setThreads((held) => withState(held, threadId, state));
  });
  useSubscription(onThreadDeleteFinished, (payload: unknown) => {
    const { id, ok } = (payload ?? {}) as FinishedPayload;
    if (ok === true && typeof id === 'string') setThreads((held) => withoutThreads(held, [id]));
  });
  useSubscription(onDevelopmentDeleteFinished, (payload: unknown) => {
    const { ok, threadIds } = (payload ?? {}) as FinishedPayload;
    if (ok === true && Array.isArray(threadIds)) setThreads((held) => withoutThreads(held, threadIds));
  });

  // The selection never names a thread that has left the list.
  useEffect(() => {
    if (activeId !== null && !threads.some((thread) => thread.id === activeId)) setActiveId(null);
  }, [threads, activeId]);

  const create = useCallback(async (request: ThreadCreateRequest) => {
    const record = (await threadCreate(request)) as Thread;
    added.current += 1;
    setThreads((held) => [...held, record]);
    setActiveId(record.id);
    return record;
  }, []);
  const addRoot = useCallback(async (threadId: string, repo: string, role?: string) => {
    const record = (await threadAddRoot(threadId, repo, role)) as Thread;
    setThreads((held) => replaced(held, record));
    return record;
  }, []);
  const rename = useCallback(async (id: string, name: string) => {
    const record = (await threadRename(id, name)) as Thread;
    setThreads((held) => replaced(held, record));
    return record;
  }, []);
  const duplicate = useCallback(async (id: string, name: string) => {
    const record = (await threadDuplicate(id, name)) as Thread;
    added.current += 1;
    setThreads((held) => [...held, record]);
    return record;
  }, []);
  const remove = useCallback(
    (id: string, confirmDirty: boolean, confirmUnmerged: boolean) => threadDelete(id, confirmDirty, confirmUnmerged),
    [],
  );
  const dirtyRoots = useCallback(
    async (id: string) => asArray<RootDirty>(await threadDirtyCheck(id)).filter((entry) => entry.dirty === true),
    [],
  );
  const unmergedRoots = useCallback(
    async (id: string) => asArray<RootMerge>(await threadMergeCheck(id)).filter((entry) => entry.merged === false),
    [],
  );
  const clearError = useCallback(() => setError(null), []);

  return useMemo(
    () => ({
      threads,
      problems,
      activeId,
      ready,
      error,
      setActiveId,
      create,
      addRoot,
      rename,
      duplicate,
      copyName: threadCopyName,
      remove,
      dirtyRoots,
      unmergedRoots,
      clearError,
      reload,
    }),
    [threads, problems, activeId, ready, error, create, addRoot, rename, duplicate, remove, dirtyRoots, unmergedRoots, clearError, reload],
  );
}
