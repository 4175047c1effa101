// The frame of the three pending-task panels: it reads a thread's pieces of work, keeps them
// current, holds the one chosen task and hosts the action row with the mark-done and close
// gestures.
import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import { translate } from '../i18n/translate';
import { Alert, Dialog, FloatingWindow, Text } from '../kit';
import { onGovernanceChanged } from '../lib/commands';
import { errorText } from '../lib/errors';
import { noSessionReason, type SessionFacts } from '../sessions/noSessionReason';
import { CloseTaskButton, CloseTaskConfirm, CloseTaskOutcome } from './CloseTask';
import { GovernanceRefreshAction } from './GovernanceRefreshDialog';
import { MarkDoneButton, MarkDoneConfirm, MarkDoneOutcome } from './MarkDone';
import { PendingTaskListbox, type ListedTask } from './PendingTaskListbox';
import { useTaskEndings } from './useTaskEndings';

export interface PanelTask extends ListedTask {
  ownsResources?: string[];
}

export interface PanelPiece<T> {
  artifact: string;
  empty: string | null;
  root: string;
  tasks: T[];
}

export interface CloseOffer<T> {
  threadName: string;
  kindOf: (task: T) => string | null;
  session: SessionFacts;
}

export interface PendingTaskPanelProps<T extends PanelTask> {
  frame: 'dialog' | 'floating';
  threadId: string;
  title: string;
  askedAgain?: number;
  read: (threadId: string) => Promise<unknown>;
  listLabel: (piece: PanelPiece<T>) => string;
  emptyPhrase: (piece: PanelPiece<T>) => string;
  /** The panel's own action for the chosen task; `close` closes the panel. */
  action: (chosen: T | undefined, piece: PanelPiece<T> | undefined, close: () => void) => ReactNode;
  extra?: (piece: PanelPiece<T>, chosen: T | undefined) => ReactNode;
  selectable?: (task: T) => boolean;
  finished?: (task: T) => boolean;
  dialogId?: string;
  widthWanted?: (pieces: PanelPiece<T>[]) => number;
  collapsible?: boolean;
  close?: CloseOffer<T>;
  onClose: () => void;
}

type ReadState<T> = { kind: 'reading' } | { kind: 'read'; pieces: PanelPiece<T>[] } | { kind: 'failed'; why: string };

interface Choice {
  artifact: string;
  id: string;
}

const everyTask = () => true;

export function PendingTaskPanel<T extends PanelTask>(props: PendingTaskPanelProps<T>) {
  const { threadId, read, selectable = everyTask, close } = props;
  const [state, setState] = useState<ReadState<T>>({ kind: 'reading' });
  const [reloads, setReloads] = useState(0);
  const [choice, setChoice] = useState<Choice | null>(null);
  const endings = useTaskEndings(threadId, close !== undefined);

  useEffect(() => {
    let current = true;
    setState({ kind: 'reading' });
    read(threadId).then(
      (pieces) => {
        if (current) setState({ kind: 'read', pieces: Array.isArray(pieces) ? (pieces as PanelPiece<T>[]) : [] });
      },
      (failure: unknown) => {
        if (current) setState({ kind: 'failed', why: errorText(failure) });
      },
    );
    return () => {
      current = false;
    };
  }, [threadId, reloads, read]);

  const pieces = state.kind === 'read' ? state.pieces : null;
  // Listened to only while pieces are read, and only for their roots.
  const roots = useMemo(() => (pieces ? [...new Set(pieces.map((piece) => piece.root))] : []), [pieces]);
  const rootsKey = JSON.stringify(roots);
  useEffect(() => {
    const watched = new Set(JSON.parse(rootsKey) as string[]);
    if (watched.size === 0) return undefined;
    let live = true;
    let stop: (() => void) | undefined;
    onGovernanceChanged((payload) => {
      const root = (payload as { root?: unknown } | null)?.root;
      if (live && typeof root === 'string' && watched.has(root)) setReloads((count) => count + 1);
    }).then(
      (unlisten) => {
        if (live) stop = unlisten;
        else unlisten();
      },
      () => undefined,
    );
    return () => {
      live = false;
      stop?.();
    };
  }, [rootsKey]);

  const reloadClearing = useCallback(() => {
    setChoice(null);
    setReloads((count) => count + 1);
  }, []);

  const placement = useMemo(() => {
    if (!pieces || !choice) return undefined;
    const pieceAt = pieces.findIndex((piece) => piece.artifact === choice.artifact);
    const taskAt = pieceAt < 0 ? -1 : (pieces[pieceAt]?.tasks.findIndex((task) => task.id === choice.id) ?? -1);
    if (taskAt < 0) return undefined;
    const task = pieces[pieceAt]?.tasks[taskAt];
    return task && selectable(task) ? { pieceAt, taskAt, piece: pieces[pieceAt] as PanelPiece<T>, task } : undefined;
  }, [pieces, choice, selectable]);
  const chosen = placement?.task;

  const confirming = endings.askedDone !== null || (endings.askedClose !== null && !!endings.engine);
  const requestClose = () => {
    if (!confirming) props.onClose();
  };

  const showsActions = pieces !== null && pieces.some((piece) => piece.empty === null);
  const body = (
    <section className="pending-development">
      {state.kind === 'reading' && (
        <Text variant="caption" as="p" role="status">
          {translate('pendingDevelopment.reading')}
        </Text>
      )}
      {state.kind === 'failed' && (
        <Alert tone="error" selectable>
          {state.why}
        </Alert>
      )}
      {pieces?.map((piece, pieceAt) => (
        <div key={`${pieceAt}:${piece.artifact}`} className="piece">
          <p>{translate('pendingDevelopment.piece', { artifact: piece.artifact })}</p>
          {piece.empty !== null ? (
            <Text variant="caption" as="p" role="status">
              {props.emptyPhrase(piece)}
            </Text>
          ) : (
            <>
              {props.extra?.(piece, placement?.pieceAt === pieceAt ? chosen : undefined)}
              <PendingTaskListbox
                label={props.listLabel(piece)}
                tasks={piece.tasks}
                chosen={placement?.pieceAt === pieceAt ? placement.taskAt : undefined}
                selectable={selectable}
                finished={props.finished}
                onChoose={(index) => {
                  const task = piece.tasks[index];
                  if (task) setChoice({ artifact: piece.artifact, id: task.id });
                }}
              />
            </>
          )}
        </div>
      ))}
      {endings.doneOutcome && <MarkDoneOutcome said={endings.doneOutcome} />}
      {endings.closeOutcome && <CloseTaskOutcome said={endings.closeOutcome} />}
      {showsActions ? (
        <GovernanceRefreshAction threadId={threadId} onRefreshed={reloadClearing}>
          {props.action(chosen, placement?.piece, props.onClose)}
          <MarkDoneButton task={chosen?.id} marking={endings.marking} onAsk={endings.askDone} />
          {close && (
            <CloseTaskButton
              task={chosen?.id}
              kind={chosen ? close.kindOf(chosen) : null}
              marking={endings.marking}
              engine={endings.engine}
              onAsk={(taskId) => endings.askClose(taskId, placement?.piece.root ?? '')}
            />
          )}
        </GovernanceRefreshAction>
      ) : (
        <GovernanceRefreshAction
          threadId={threadId}
          whyNot={state.kind === 'reading' ? translate('pendingDevelopment.whyReading') : undefined}
          onRefreshed={reloadClearing}
        />
      )}
    </section>
  );

  const wantsWidth = pieces && props.dialogId && props.widthWanted ? props.widthWanted(pieces) : undefined;
  return (
    <>
      {props.frame === 'floating' ? (
        <FloatingWindow
          id={props.dialogId ?? ''}
          title={props.title}
          askedAgain={props.askedAgain}
          collapsible={props.collapsible}
          wantsWidth={wantsWidth}
          onClose={requestClose}
        >
          {body}
        </FloatingWindow>
      ) : (
        <Dialog id={props.dialogId} title={props.title} resizable={props.dialogId !== undefined} wantsWidth={wantsWidth} onClose={requestClose}>
          {body}
        </Dialog>
      )}
      {endings.askedDone !== null && (
        <MarkDoneConfirm task={endings.askedDone} onConfirm={endings.confirmDone} onCancel={endings.cancelDone} />
      )}
      {close && endings.askedClose !== null && endings.engine && (
        <CloseTaskConfirm
          task={endings.askedClose}
          threadName={close.threadName}
          engine={endings.engine}
          owned={chosen?.id === endings.askedClose ? (chosen.ownsResources ?? []) : []}
          branch={endings.branch}
          sessionAlive={noSessionReason(close.session) === undefined}
          onConfirm={endings.confirmClose}
          onCancel={endings.cancelClose}
        />
      )}
    </>
  );
}
