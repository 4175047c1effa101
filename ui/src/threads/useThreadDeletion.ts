// Asks before deleting a thread (checking its dirty and unmerged roots first), sends the
// deletion, and reports how it ended when `thread_delete_finished` arrives.
import { useCallback, useRef, useState } from 'react';
import { translate } from '../i18n/translate';
import { onThreadDeleteFinished } from '../lib/commands';
import { errorLeftBehind, errorText } from '../lib/errors';
import { useSubscription } from '../lib/useSubscription';
import type { RootDirty, RootMerge } from './model';

export type PendingDeletion =
  | { id: string; stage: 'checking' }
  | { id: string; stage: 'confirm'; dirty: string[]; unmerged: RootMerge[] };

export interface DeletionFailure {
  id: string;
  message: string;
  paths: string[];
  deleted?: boolean;
}

export interface DeletionDeps {
  onDelete: (id: string, confirmDirty: boolean, confirmUnmerged: boolean) => Promise<unknown>;
  dirtyRoots: (id: string) => Promise<RootDirty[]>;
  unmergedRoots: (id: string) => Promise<RootMerge[]>;
}

export interface ThreadDeletion {
  pending: PendingDeletion | null;
  failure: DeletionFailure | null;
  deleting: ReadonlySet<string>;
  ask: (id: string) => void;
  confirm: (id: string, confirmDirty: boolean, confirmUnmerged: boolean) => void;
  cancel: () => void;
  retry: (id: string) => void;
}

interface FinishedPayload {
  id?: unknown;
  ok?: unknown;
  leftBehind?: unknown;
}

const texts = (values: unknown): string[] => (Array.isArray(values) ? values.map((value) => String(value)) : []);

function failureOf(id: string, error: unknown): DeletionFailure {
  return { id, message: errorText(error), paths: texts(errorLeftBehind(error)) };
}

export function useThreadDeletion({ onDelete, dirtyRoots, unmergedRoots }: DeletionDeps): ThreadDeletion {
  const [pending, setPending] = useState<PendingDeletion | null>(null);
  const [failure, setFailure] = useState<DeletionFailure | null>(null);
  const [deleting, setDeleting] = useState<ReadonlySet<string>>(new Set());
  // The check whose answer is still wanted; a cancel or a later ask makes older answers stale.
  const asked = useRef(0);

  const drop = useCallback((id: string) => {
    setDeleting((held) => {
      if (!held.has(id)) return held;
      const next = new Set(held);
      next.delete(id);
      return next;
    });
  }, []);

  useSubscription(onThreadDeleteFinished, (payload: unknown) => {
    const { id, ok, leftBehind } = (payload ?? {}) as FinishedPayload;
    if (typeof id !== 'string') return;
    drop(id);
    const paths = texts(leftBehind);
    if (ok === true) {
      if (paths.length > 0) setFailure({ id, message: translate('deletion.deletedButLeftovers'), paths, deleted: true });
      return;
    }
    const message = paths.length > 0 ? translate('deletion.partiallyRemoved') : translate('deletion.refusedNothingTouched');
    setFailure({ id, message, paths });
  });

  const ask = useCallback(
    (id: string) => {
      const ticket = ++asked.current;
      setFailure(null);
      setPending({ id, stage: 'checking' });
      Promise.all([dirtyRoots(id), unmergedRoots(id)]).then(
        ([dirty, unmerged]) => {
          if (ticket !== asked.current) return;
          setPending({ id, stage: 'confirm', dirty: dirty.map((entry) => entry.root), unmerged });
        },
        (error: unknown) => {
          if (ticket !== asked.current) return;
          setPending(null);
          setFailure(failureOf(id, error));
        },
      );
    },
    [dirtyRoots, unmergedRoots],
  );

  const confirm = useCallback(
    (id: string, confirmDirty: boolean, confirmUnmerged: boolean) => {
      asked.current += 1;
      setPending(null);
      setDeleting((held) => new Set(held).add(id));
      onDelete(id, confirmDirty, confirmUnmerged).catch((error: unknown) => {
        drop(id);
        setFailure(failureOf(id, error));
      });
    },
    [onDelete, drop],
  );

  const cancel = useCallback(() => {
    asked.current += 1;
    setPending(null);
  }, []);

  return { pending, failure, deleting, ask, confirm, cancel, retry: ask };
}
