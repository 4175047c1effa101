// The store of the git views: status and log per root, kept current by the repository
// watcher, window focus and explicit requests, with at most one load per root at a time.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useSubscription } from '../lib/useSubscription';
import { gitLog, gitStatus, onBranchDrift, onGitStatusChanged, type BranchDrift, type Commit, type RootStatus } from './api';
import { createLoadQueue } from './loadQueue';
import {
  focusReloadDue,
  hasMoreLog,
  isBranchDrift,
  isCommitList,
  isRootStatus,
  LOG_PAGE,
  payloadRoot,
  raisedLimit,
} from './model';
import { repositoryWatch } from './repositoryWatch';

export interface GitStore {
  statusByRoot: Readonly<Record<string, RootStatus>>;
  logByRoot: Readonly<Record<string, Commit[]>>;
  drift: Readonly<Record<string, BranchDrift>>;
  inFlight: Readonly<Record<string, boolean>>;
  revByRoot: Readonly<Record<string, string>>;
  refresh: (root: string) => void;
  loadMore: (root: string) => void;
  moreFor: (root: string) => boolean;
  setRev: (root: string, rev: string | null) => void;
}

function withEntry<T>(record: Readonly<Record<string, T>>, key: string, value: T | undefined): Record<string, T> {
  const next = { ...record };
  if (value === undefined) delete next[key];
  else next[key] = value;
  return next;
}

/** `roots` must keep its identity while its content stays the same. */
export function useGit(roots: readonly string[]): GitStore {
  const [statusByRoot, setStatusByRoot] = useState<Record<string, RootStatus>>({});
  const [logByRoot, setLogByRoot] = useState<Record<string, Commit[]>>({});
  const [drift, setDrift] = useState<Record<string, BranchDrift>>({});
  const [inFlight, setInFlight] = useState<Record<string, boolean>>({});
  const [revByRoot, setRevByRoot] = useState<Record<string, string>>({});

  // Read by loads and event handlers outside rendering.
  const limits = useRef(new Map<string, number>());
  const revs = useRef(new Map<string, string>());
  const loadEnds = useRef(new Map<string, number>());
  const currentRoots = useRef(roots);
  currentRoots.current = roots;

  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const queue = useMemo(
    () =>
      createLoadQueue(async (root) => {
        setInFlight((current) => withEntry(current, root, true));
        try {
          const [status, log] = await Promise.all([
            gitStatus(root),
            gitLog(root, limits.current.get(root) ?? LOG_PAGE, revs.current.get(root)),
          ]);
          // A malformed answer counts as a failed read: the previous values stay.
          if (!isRootStatus(status) || !isCommitList(log)) return;
          setStatusByRoot((current) => withEntry(current, root, status));
          setLogByRoot((current) => withEntry(current, root, log));
        } finally {
          loadEnds.current.set(root, Date.now());
          setInFlight((current) => withEntry(current, root, false));
        }
      }, () => mounted.current),
    [],
  );

  const refresh = useCallback((root: string) => void queue.request(root), [queue]);

  useEffect(() => {
    if (roots.length === 0) return;
    const release = repositoryWatch.retain(roots);
    for (const root of roots) void queue.request(root);
    return release;
  }, [roots, queue]);

  useSubscription(onGitStatusChanged, (payload) => {
    const root = payloadRoot(payload);
    if (root !== undefined && currentRoots.current.includes(root)) refresh(root);
  });

  useSubscription(onBranchDrift, (payload) => {
    if (isBranchDrift(payload)) setDrift((current) => withEntry(current, payload.root, payload));
  });

  useEffect(() => {
    const onFocus = () => {
      const now = Date.now();
      for (const root of currentRoots.current) {
        if (focusReloadDue(loadEnds.current.get(root), now)) refresh(root);
      }
    };
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [refresh]);

  const loadMore = useCallback(
    (root: string) => {
      limits.current.set(root, raisedLimit(limits.current.get(root) ?? LOG_PAGE));
      refresh(root);
    },
    [refresh],
  );

  const moreFor = useCallback(
    (root: string) => hasMoreLog(limits.current.get(root) ?? LOG_PAGE, logByRoot[root]?.length ?? 0),
    [logByRoot],
  );

  const setRev = useCallback(
    (root: string, rev: string | null) => {
      if (rev === null) revs.current.delete(root);
      else revs.current.set(root, rev);
      setRevByRoot((current) => withEntry(current, root, rev ?? undefined));
      refresh(root);
    },
    [refresh],
  );

  return { statusByRoot, logByRoot, drift, inFlight, revByRoot, refresh, loadMore, moreFor, setRev };
}
