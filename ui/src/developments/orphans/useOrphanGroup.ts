// The state of one group of the orphan worktrees window: its report, marks and acceptances, the
// removal under way and what the last one came to.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Unlisten } from '../../lib/bridge';
import { errorText } from '../../lib/errors';
import { useSubscription } from '../../lib/useSubscription';
import type { RetireRequestRecord } from '../types';
import { asFinished, asProgress, asReport, canRemove, NO_ACCEPTANCES, preselectedPaths, removalOutcome, removalRequest } from './model';
import type { Acceptances, OrphansProgress, OrphanWorktree, OrphanWorktreesReport, PathConfirmation, ProjectGroup, RemovalOutcome } from './types';

type Subscribe = (callback: (payload: unknown) => void) => Promise<Unlisten>;

export interface OrphanSources {
  list: (projectId: string) => Promise<unknown>;
  remove: (
    projectId: string,
    paths: string[],
    confirmDirty: boolean,
    confirmUnmerged: boolean,
    confirmStopSessions: boolean,
    confirmations?: PathConfirmation[],
  ) => Promise<unknown>;
  onFinished: Subscribe;
  onProgress: Subscribe;
  onDevelopmentRetired: Subscribe;
  onRetireRecord: (request: RetireRequestRecord) => void;
  threadName: (threadId: string) => string;
}

export function useOrphanGroup(group: ProjectGroup, sources: OrphanSources) {
  const projectId = group.projects[0]?.id ?? '';
  const [report, setReport] = useState<OrphanWorktreesReport | null>(null);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [marked, setMarked] = useState<ReadonlySet<string>>(new Set());
  const [accepted, setAccepted] = useState<ReadonlyMap<string, Acceptances>>(new Map());
  const [removing, setRemoving] = useState(false);
  const [removalError, setRemovalError] = useState<string | null>(null);
  const [outcome, setOutcome] = useState<RemovalOutcome | null>(null);
  const [progress, setProgress] = useState<OrphansProgress | null>(null);
  const sent = useRef<OrphanWorktree[]>([]);
  const asked = useRef(new Set<string>());
  const removingNow = useRef(false);
  const request = useRef(0);
  const mounted = useRef(true);
  const list = useRef(sources.list);
  list.current = sources.list;

  const load = useCallback(() => {
    const asking = ++request.current;
    setLoading(true);
    setLoadError(null);
    const settle = () => {
      setLoading(false);
      setProgress(null);
    };
    list
      .current(projectId)
      .then(
        (answer) => {
          if (!mounted.current || asking !== request.current) return;
          const next = asReport(answer);
          setReport(next);
          setMarked(preselectedPaths(next.worktrees));
          setAccepted(new Map());
          settle();
        },
        (failure: unknown) => {
          if (!mounted.current || asking !== request.current) return;
          setReport(null);
          setLoadError(errorText(failure));
          settle();
        },
      );
  }, [projectId]);

  useEffect(() => {
    mounted.current = true;
    load();
    return () => {
      mounted.current = false;
    };
  }, [load]);

  useSubscription(sources.onProgress, (payload) => {
    const event = asProgress(payload);
    if (event && event.projectId === projectId) setProgress(event);
  });
  useSubscription(sources.onFinished, (payload) => {
    const event = asFinished(payload);
    if (!event || event.projectId !== projectId) return;
    setOutcome(removalOutcome(event, sent.current));
    removingNow.current = false;
    setRemoving(false);
    setProgress(null);
    load();
  });
  useSubscription(sources.onDevelopmentRetired, (payload) => {
    const id = (payload as { id?: unknown } | null)?.id;
    if (typeof id !== 'string' || !asked.current.has(id)) return;
    asked.current.delete(id);
    load();
  });

  const acceptancesOf = (path: string) => accepted.get(path) ?? NO_ACCEPTANCES;

  const mark = (worktree: OrphanWorktree, on: boolean) => {
    setMarked((held) => {
      const next = new Set(held);
      if (on && canRemove(worktree, acceptancesOf(worktree.path))) next.add(worktree.path);
      else if (!on) next.delete(worktree.path);
      return next;
    });
  };

  const accept = (worktree: OrphanWorktree, which: keyof Acceptances, on: boolean) => {
    setAccepted((held) => new Map(held).set(worktree.path, { ...(held.get(worktree.path) ?? NO_ACCEPTANCES), [which]: on }));
    if (!on) mark(worktree, false);
  };

  const removeChosen = (chosen: OrphanWorktree[]) => {
    if (chosen.length === 0 || removingNow.current) return;
    removingNow.current = true;
    setRemoving(true);
    setRemovalError(null);
    setOutcome(null);
    sent.current = chosen;
    const asking = removalRequest(chosen, accepted);
    sources
      .remove(projectId, asking.paths, asking.confirmDirty, asking.confirmUnmerged, asking.confirmStopSessions, asking.confirmations)
      .catch((failure: unknown) => {
        if (!mounted.current) return;
        removingNow.current = false;
        setRemoving(false);
        setRemovalError(errorText(failure));
      });
  };

  const retireRecord = (request: RetireRequestRecord) => {
    asked.current.add(request.developmentId);
    sources.onRetireRecord(request);
  };

  return {
    projectId,
    report,
    loading,
    loadError,
    marked,
    acceptancesOf,
    removing,
    removalError,
    outcome,
    progress,
    mark,
    accept,
    removeChosen,
    retireRecord,
  };
}

export type OrphanGroupState = ReturnType<typeof useOrphanGroup>;
