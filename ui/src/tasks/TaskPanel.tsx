// A task list with its rows, the editor and the confirmations: a thread's register in the
// stage's tasks tab, or the general list in the application tasks panel.
import { useRef, useState, type CSSProperties } from 'react';
import { translate } from '../i18n/translate';
import { Alert, Button, Confirm, Dialog, EmptyText, PanelHeader, Text } from '../kit';
import { ThreadDeliveryToggle, type ThreadDeliveryToggleProps } from './Delivery';
import type { IdentifierClass } from './IdentifierList';
import { discardQuote } from './model';
import { TaskEditor } from './TaskEditor';
import { TaskRow, type TaskRowActions } from './TaskRow';
import type { Task, TaskPriority, TaskState } from './types';
import './tasks.css';

export interface TaskPanelProps {
  tasks: readonly Task[];
  loading: boolean;
  error: string | null;
  hidden: boolean;
  vars?: CSSProperties;
  scope?: 'thread' | 'app';
  onAdd: (text: string, description: string, priority?: TaskPriority) => Promise<unknown>;
  onSetDone: (taskId: string, done: boolean) => unknown;
  onSetState: (taskId: string, state: TaskState) => unknown;
  onEdit: (taskId: string, text: string, description: string, priority?: TaskPriority | null) => Promise<unknown>;
  onDrop: (taskId: string) => Promise<unknown>;
  onSend?: (task: Task) => Promise<unknown>;
  sendBlocked?: string;
  onPlan?: (task: Task) => void;
  planBlocked?: string | null;
  delivery?: ThreadDeliveryToggleProps;
  addInto?: string;
  project?: string;
  addBlocked?: string;
  orphans?: { tasks: readonly Task[]; adoptable: number; into?: string; onAdopt: () => Promise<unknown> };
  onRunIdentifier?: (task: Task, identifier: string) => void;
  runIdentifierBlocked?: (task: Task) => string | null | undefined;
  identifierClass?: (task: Task, identifier: string) => IdentifierClass;
}

type Editing = { task?: Task } | null;

export function TaskPanel(props: TaskPanelProps) {
  const { tasks, loading, error, hidden, vars, scope = 'thread', addBlocked } = props;
  const [editing, setEditing] = useState<Editing>(null);
  const [discarding, setDiscarding] = useState<Task | null>(null);
  const [adopting, setAdopting] = useState(false);
  const [sending, setSending] = useState<ReadonlySet<string>>(new Set());
  const sendingNow = useRef(new Set<string>());

  const send = async (task: Task) => {
    // A second click while the first send runs does nothing.
    if (!props.onSend || sendingNow.current.has(task.id)) return;
    sendingNow.current.add(task.id);
    setSending(new Set(sendingNow.current));
    try {
      await props.onSend(task);
    } finally {
      sendingNow.current.delete(task.id);
      setSending(new Set(sendingNow.current));
    }
  };

  const actions = (task: Task): TaskRowActions => ({
    onSetDone: (taskId, done) => void props.onSetDone(taskId, done),
    onSetState: (taskId, state) => void props.onSetState(taskId, state),
    onSend: props.onSend ? (chosen) => void send(chosen) : undefined,
    sendBlocked: props.sendBlocked,
    sending: sending.has(task.id),
    onPlan: props.onPlan,
    planBlocked: props.planBlocked,
    onEdit: (chosen) => setEditing({ task: chosen }),
    onDiscard: setDiscarding,
    onRunIdentifier: props.onRunIdentifier,
    runIdentifierBlocked: props.runIdentifierBlocked,
    identifierClass: props.identifierClass,
  });
  const list = (rows: readonly Task[]) => (
    <ul className="task-register">
      {rows.map((task) => (
        <TaskRow key={task.id} task={task} actions={actions(task)} />
      ))}
    </ul>
  );

  const confirmEdit = async (text: string, description: string, priority: TaskPriority | null) => {
    const task = editing?.task;
    if (!task) await props.onAdd(text, description, priority ?? undefined);
    else await props.onEdit(task.id, text, description, priority === (task.priority ?? null) ? undefined : priority);
    setEditing(null);
  };

  const orphans = props.orphans;
  let body;
  if (tasks.length === 0 && loading) body = <EmptyText>{translate('task.readingRegistry')}</EmptyText>;
  else if (tasks.length === 0) body = <EmptyText>{translate(scope === 'app' ? 'task.emptyApp' : 'task.emptyThread')}</EmptyText>;
  else body = list(tasks);

  let addTitle = addBlocked;
  if (addTitle === undefined) addTitle = translate(scope === 'app' ? 'task.addHintApp' : 'task.addHintThread');
  return (
    <div className="tasks-tab" data-hidden={hidden} hidden={hidden} style={vars}>
      <div className="new-task" title={addBlocked}>
        <Button variant="primary" disabled={addBlocked !== undefined} title={addTitle} onClick={() => setEditing({})}>
          {translate('task.add')}
        </Button>
        {addBlocked !== undefined ? (
          <Text variant="caption">{addBlocked}</Text>
        ) : (
          props.addInto !== undefined && <Text variant="caption">{translate('task.addInto', { project: props.addInto })}</Text>
        )}
      </div>
      {props.delivery && <ThreadDeliveryToggle {...props.delivery} />}
      {error !== null && (
        <Alert tone="error" selectable>
          {error}
        </Alert>
      )}
      {body}
      {orphans && orphans.tasks.length > 0 && (
        <section className="task-orphans">
          <PanelHeader
            title={translate('task.noProjectGroup')}
            actions={
              orphans.into !== undefined && orphans.adoptable > 0 ? (
                <Button size="sm" onClick={() => setAdopting(true)}>
                  {translate('task.adopt', { project: orphans.into })}
                </Button>
              ) : undefined
            }
          />
          {list(orphans.tasks)}
        </section>
      )}
      {editing !== null && (
        <Dialog title={translate(editing.task ? 'task.editTitle' : 'task.addTitle')} vars={vars} onClose={() => setEditing(null)}>
          <TaskEditor
            key={editing.task?.id ?? '\0new'}
            task={editing.task}
            project={editing.task?.project ?? props.addInto ?? props.project}
            onConfirm={confirmEdit}
            onCancel={() => setEditing(null)}
          />
        </Dialog>
      )}
      {adopting && orphans && (
        <Confirm
          title={translate('task.adoptTitle')}
          cancelLabel={translate('common.cancelLower')}
          confirmLabel={translate('task.adoptConfirmAction')}
          onCancel={() => setAdopting(false)}
          onConfirm={() => void orphans.onAdopt().finally(() => setAdopting(false))}
        >
          <p>
            {orphans.adoptable === 1
              ? translate('task.adoptConfirmOne', { project: orphans.into ?? '' })
              : translate('task.adoptConfirmMany', { count: String(orphans.adoptable), project: orphans.into ?? '' })}
          </p>
        </Confirm>
      )}
      {discarding !== null && (
        <Confirm
          title={translate('task.discardTitle')}
          cancelLabel={translate('common.cancelLower')}
          confirmLabel={translate('task.discard')}
          destructive
          onCancel={() => setDiscarding(null)}
          onConfirm={() => void props.onDrop(discarding.id).finally(() => setDiscarding(null))}
        >
          <p>{translate('task.discardConfirm', { task: discardQuote(discarding.text) })}</p>
        </Confirm>
      )}
    </div>
  );
}
