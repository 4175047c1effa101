// What a pending-task panel keeps for the mark-done and close gestures: the open
// confirmations, the last outcomes, the thread's engine record and the branch of the root.
// Runs go through the page-wide registry keyed by thread id, so they outlive the panel.
import { useCallback, useEffect, useRef, useState } from 'react';
import { gitStatus } from '../git/api';
import { governanceTaskClose, governanceTaskDone, threadEngine } from '../lib/commands';
import { originTaskFlights, useOriginTaskInFlight } from '../tasks/originTaskFlights';
import type { EngineState } from './CloseTask';
import { closeFailed, markDoneFailed, type CloseView, type MarkDoneView } from './endingViews';
import type { EngineRecord, TaskClose, TaskDone } from './types';

export interface TaskEndings {
  marking: boolean;
  askedDone: string | null;
  doneOutcome: MarkDoneView | null;
  askedClose: string | null;
  closeOutcome: CloseView | null;
  engine: EngineState;
  branch: string | undefined;
  askDone: (taskId: string) => void;
  cancelDone: () => void;
  confirmDone: () => void;
  /** Opens the close confirmation; the root's branch is read when the root is known. */
  askClose: (taskId: string, root: string) => void;
  cancelClose: () => void;
  confirmClose: () => void;
}

export function useTaskEndings(threadId: string, offersClose: boolean): TaskEndings {
  const marking = useOriginTaskInFlight(threadId);
  const [askedDone, setAskedDone] = useState<string | null>(null);
  const [doneOutcome, setDoneOutcome] = useState<MarkDoneView | null>(null);
  const [askedClose, setAskedClose] = useState<string | null>(null);
  const [closeOutcome, setCloseOutcome] = useState<CloseView | null>(null);
  const [engine, setEngine] = useState<EngineState>(undefined);
  const [branch, setBranch] = useState<string | undefined>(undefined);
  const mounted = useRef(true);
  const branchRead = useRef(0);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (!offersClose) return undefined;
    let current = true;
    setEngine(undefined);
    threadEngine(threadId).then(
      (record) => {
        if (current) setEngine((record as EngineRecord | null) ?? null);
      },
      () => {
        if (current) setEngine(null);
      },
    );
    return () => {
      current = false;
    };
  }, [threadId, offersClose]);

  const confirmDone = useCallback(() => {
    const task = askedDone;
    setAskedDone(null);
    if (task === null) return;
    const started = originTaskFlights.start(threadId, () => governanceTaskDone(threadId, task));
    if (!started) return;
    setDoneOutcome(null);
    started.then(
      (answer) => {
        if (!mounted.current) return;
        const done = answer as TaskDone;
        setDoneOutcome(
          done.outcome === 'alreadyDone' ? { kind: 'alreadyDone', task } : { kind: 'proposed', task, branch: done.branch, whole: done.proposal },
        );
      },
      (failure: unknown) => {
        if (mounted.current) setDoneOutcome(markDoneFailed(task, failure));
      },
    );
  }, [askedDone, threadId]);

  const askClose = useCallback((taskId: string, root: string) => {
    setBranch(undefined);
    setAskedClose(taskId);
    const read = ++branchRead.current;
    if (root === '') return;
    gitStatus(root).then(
      (status) => {
        if (mounted.current && read === branchRead.current && typeof status?.branch === 'string') setBranch(status.branch);
      },
      () => undefined,
    );
  }, []);

  const confirmClose = useCallback(() => {
    const task = askedClose;
    setAskedClose(null);
    if (task === null) return;
    const started = originTaskFlights.start(threadId, () => governanceTaskClose(threadId, task));
    if (!started) return;
    setCloseOutcome(null);
    started.then(
      (answer) => {
        if (mounted.current) setCloseOutcome({ kind: 'closed', task, closed: answer as TaskClose });
      },
      (failure: unknown) => {
        if (mounted.current) setCloseOutcome(closeFailed(task, failure));
      },
    );
  }, [askedClose, threadId]);

  return {
    marking,
    askedDone,
    doneOutcome,
    askedClose,
    closeOutcome,
    engine: offersClose ? engine : null,
    branch,
    askDone: setAskedDone,
    cancelDone: useCallback(() => setAskedDone(null), []),
    confirmDone,
    askClose,
    cancelClose: useCallback(() => setAskedClose(null), []),
    confirmClose,
  };
}
