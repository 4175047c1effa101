// The three pending-task panels of a thread: development tasks run through the chain runner,
// governance tasks delivered into the thread's session, and all tasks with their graph.
import { useEffect, useRef, useState } from 'react';
import { translate } from '../i18n/translate';
import { Alert, Text } from '../kit';
import { threadPendingDevelopment, threadPendingGovernance, threadPendingTasks } from '../lib/commands';
import { errorText } from '../lib/errors';
import type { SessionFacts } from '../sessions/noSessionReason';
import { originTaskRemedy } from '../tasks/OriginTaskButton';
import { pendingTasksWidthWanted } from './graphLayout';
import { GuardedButton } from './GuardedButton';
import {
  governanceDeliverBlockReason,
  implementingIdentifiers,
  pendingGovernanceEmptyPhrase,
  pendingTaskBlockReason,
  pendingTasksEmptyPhrase,
} from './panelReasons';
import { PendingTaskPanel, type PanelPiece } from './PendingTaskPanel';
import { emptyPendingText, pendingLaunchReason, type LaunchSubject } from './reasons';
import { TaskGraph } from './TaskGraph';
import { TaskSpecLine } from './TaskDialogs';
import type { PendingDevelopmentTask, PendingTask } from './types';

export interface PendingSubject extends LaunchSubject {
  originTask?: string;
  remedy?: { developmentId: string; name: string; folder: string };
}

/** What the host hands the panels: the facts of the thread and the ways to run a task. */
export interface PendingAction {
  subject: PendingSubject;
  run: (taskId: string) => void;
  session: SessionFacts;
  delivering: boolean;
  deliver: (task: { id: string; summary: string }) => Promise<unknown>;
  /** Told the text of a delivery that failed after the panel closed. */
  onFailed?: (text: string) => void;
}

export interface PendingPanelProps {
  threadId: string;
  threadName: string;
  action: PendingAction;
  onClose: () => void;
}

function ReasonCaption({ reason }: { reason: string | undefined }) {
  return reason === undefined ? null : (
    <Text variant="caption" as="p">
      {reason}
    </Text>
  );
}

function RunDevelopmentTaskControl({ action, chosen, close }: { action: PendingAction; chosen: PendingDevelopmentTask | undefined; close: () => void }) {
  const reason = pendingLaunchReason(action.subject, chosen);
  return (
    <>
      <ReasonCaption reason={reason} />
      {originTaskRemedy({ why: reason, remedy: action.subject.remedy })}
      <GuardedButton
        label={translate('pendingDevelopment.run')}
        blocked={(why) => translate('pendingDevelopment.runBlocked', { reason: why })}
        reason={reason}
        onClick={() => {
          if (!chosen) return;
          close();
          action.run(chosen.id);
        }}
      />
    </>
  );
}

function DeliverGovernanceTaskControl({ action, chosen, close }: { action: PendingAction; chosen: PendingDevelopmentTask | undefined; close: () => void }) {
  const [delivering, setDelivering] = useState(false);
  const [failed, setFailed] = useState<string | null>(null);
  // Two quick clicks land before the state changes: the ref keeps the second from delivering.
  const underWay = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const reason = governanceDeliverBlockReason(action.session, delivering, chosen);
  const deliver = () => {
    if (!chosen || underWay.current) return;
    underWay.current = true;
    setDelivering(true);
    setFailed(null);
    action.deliver(chosen).then(
      () => {
        underWay.current = false;
        if (mounted.current) close();
      },
      (failure: unknown) => {
        underWay.current = false;
        if (!mounted.current) return;
        setFailed(errorText(failure));
        setDelivering(false);
      },
    );
  };
  return (
    <>
      {failed !== null && (
        <Alert tone="error" selectable>
          {failed}
        </Alert>
      )}
      <ReasonCaption reason={reason} />
      <GuardedButton
        label={translate('pendingGovernance.run')}
        blocked={(why) => translate('pendingGovernance.runBlocked', { reason: why })}
        reason={reason}
        onClick={deliver}
      />
    </>
  );
}

function reportFailure(action: PendingAction, failure: unknown) {
  const text = errorText(failure);
  if (action.onFailed) action.onFailed(text);
  else console.error(text);
}

function RunPendingTaskControl({ action, chosen, close }: { action: PendingAction; chosen: PendingTask | undefined; close: () => void }) {
  const reason = pendingTaskBlockReason(action, chosen);
  const runnerOf = (task: PendingTask): (() => void) | undefined => {
    if (task.kind === 'development') return () => action.run(task.id);
    // Not awaited: the panel is gone by then, so a failure goes to the host.
    if (task.kind === 'governance') return () => void action.deliver(task).catch((failure: unknown) => reportFailure(action, failure));
    return undefined;
  };
  return (
    <>
      <ReasonCaption reason={reason} />
      {originTaskRemedy({ why: reason, remedy: action.subject.remedy })}
      <GuardedButton
        label={translate('pendingTasks.run')}
        blocked={(why) => translate('pendingTasks.runBlocked', { reason: why })}
        reason={reason}
        onClick={() => {
          const runner = chosen ? runnerOf(chosen) : undefined;
          if (!runner) return;
          close();
          runner();
        }}
      />
    </>
  );
}

const governanceKind = () => 'governance';

export function PendingDevelopmentPanel({ threadId, threadName, action, onClose }: PendingPanelProps) {
  return (
    <PendingTaskPanel<PendingDevelopmentTask>
      frame="dialog"
      threadId={threadId}
      title={translate('pendingDevelopment.title', { name: threadName })}
      read={threadPendingDevelopment}
      listLabel={(piece) => translate('pendingDevelopment.listLabel', { artifact: piece.artifact })}
      emptyPhrase={emptyPendingText}
      action={(chosen, _piece, close) => <RunDevelopmentTaskControl action={action} chosen={chosen} close={close} />}
      onClose={onClose}
    />
  );
}

export function PendingGovernancePanel({ threadId, threadName, action, onClose }: PendingPanelProps) {
  return (
    <PendingTaskPanel<PendingDevelopmentTask>
      frame="dialog"
      threadId={threadId}
      title={translate('pendingGovernance.title', { name: threadName })}
      read={threadPendingGovernance}
      listLabel={(piece) => translate('pendingGovernance.listLabel', { artifact: piece.artifact })}
      emptyPhrase={pendingGovernanceEmptyPhrase}
      action={(chosen, _piece, close) => <DeliverGovernanceTaskControl action={action} chosen={chosen} close={close} />}
      close={{ threadName, kindOf: governanceKind, session: action.session }}
      onClose={onClose}
    />
  );
}

const isReady = (task: PendingTask) => task.ready;
const isFinished = (task: PendingTask) => !task.pending;
const kindOfTask = (task: PendingTask) => task.kind;

export interface PendingTasksPanelProps extends PendingPanelProps {
  askedAgain?: number;
  liveRuns: unknown;
}

/**
 * The least width the pending-tasks window asks for, whatever its graph needs: room for a blocked
 * task's specification line and reason on a line each and its five buttons on one, so that the
 * action row stays small beside the graph in a window of the default height.
 */
export const PENDING_TASKS_ACTION_WIDTH = 44 * 16;

export function PendingTasksPanel({ threadId, threadName, action, askedAgain, liveRuns, onClose }: PendingTasksPanelProps) {
  const implementing = implementingIdentifiers(liveRuns);
  return (
    <PendingTaskPanel<PendingTask>
      frame="floating"
      dialogId="pendingTasks"
      collapsible
      askedAgain={askedAgain}
      threadId={threadId}
      title={translate('pendingTasks.title', { name: threadName })}
      read={threadPendingTasks}
      listLabel={(piece) => translate('pendingTasks.listLabel', { artifact: piece.artifact })}
      emptyPhrase={pendingTasksEmptyPhrase}
      selectable={isReady}
      finished={isFinished}
      extra={(piece, chosen) => <TaskGraph piece={piece as PanelPiece<PendingTask>} chosen={chosen} implementing={implementing} />}
      widthWanted={(pieces) => Math.max(PENDING_TASKS_ACTION_WIDTH, pendingTasksWidthWanted(pieces, implementing))}
      action={(chosen, piece, close) => (
        <>
          <TaskSpecLine task={chosen} root={piece?.root ?? ''} />
          <RunPendingTaskControl action={action} chosen={chosen} close={close} />
        </>
      )}
      close={{ threadName, kindOf: kindOfTask, session: action.session }}
      onClose={onClose}
    />
  );
}
