// One task of a panel: its checkbox and text, its identifiers, and at the end its priority,
// author, creation time, state and actions.
import { translate } from '../i18n/translate';
import { Badge, Checkbox, IconButton, Row, Select } from '../kit';
import { IdentifierList, type IdentifierListProps } from './IdentifierList';
import { authorTitle, formatWhen, priorityLabel, stateName, taskAuthorKind, taskAuthorLabel, TASK_STATES } from './model';
import type { Task, TaskState } from './types';

export interface TaskRowActions extends Omit<IdentifierListProps, 'task'> {
  onSetDone: (taskId: string, done: boolean) => void;
  onSetState: (taskId: string, state: TaskState) => void;
  onSend?: (task: Task) => void;
  sendBlocked?: string;
  sending: boolean;
  onPlan?: (task: Task) => void;
  planBlocked?: string | null;
  onEdit: (task: Task) => void;
  onDiscard: (task: Task) => void;
}

export function TaskWhen({ at }: { at: string }) {
  if (at === '') {
    return (
      <time className="when" title={translate('task.whenMissingTitle')}>
        {translate('task.whenMissing')}
      </time>
    );
  }
  return (
    <time className="when" title={at} dateTime={at}>
      {formatWhen(at)}
    </time>
  );
}

export function TaskRow({ task, actions }: { task: Task; actions: TaskRowActions }) {
  const states = (TASK_STATES as readonly string[]).includes(task.state) ? TASK_STATES : [task.state, ...TASK_STATES];
  const planReason = actions.planBlocked || (task.realized ? translate('task.alreadyDeveloping') : undefined);
  const end = (
    <>
      {task.priority && (
        <Badge
          className="priority"
          title={translate('task.priorityOf', { priority: priorityLabel(task.priority) })}
          aria-label={translate('task.priorityOf', { priority: priorityLabel(task.priority) })}
        >
          {translate('task.priorityOf', { priority: priorityLabel(task.priority) })}
        </Badge>
      )}
      <Badge className="by" title={authorTitle(task.by)}>
        {taskAuthorLabel(task)}
      </Badge>
      <TaskWhen at={task.at} />
      <span className="state" title={`estado: ${stateName(task.state)}`}>
        <Select
          aria-label={translate('task.stateOf', { task: task.text })}
          value={task.state}
          onChange={(event) => actions.onSetState(task.id, event.target.value as TaskState)}
        >
          {states.map((state) => (
            <option key={state} value={state}>
              {stateName(state)}
            </option>
          ))}
        </Select>
      </span>
      {actions.onSend && (
        <span className="send task-action" title={actions.sendBlocked ?? translate('task.sendHint')}>
          <IconButton
            icon="terminal"
            size="sm"
            disabled={actions.sendBlocked !== undefined || actions.sending}
            label={
              actions.sendBlocked !== undefined
                ? translate('task.sendBlocked', { task: task.text, reason: actions.sendBlocked })
                : translate('task.sendOf', { task: task.text })
            }
            onClick={() => actions.onSend?.(task)}
          />
        </span>
      )}
      {actions.onPlan && task.state === 'pending' && (
        <span className="plan task-action" title={planReason ?? translate('task.doHint')}>
          <IconButton
            icon="plus"
            size="sm"
            disabled={Boolean(planReason)}
            label={planReason ? translate('task.doBlocked', { task: task.text, reason: planReason }) : translate('task.doOf', { task: task.text })}
            onClick={() => actions.onPlan?.(task)}
          />
        </span>
      )}
      <IconButton icon="edit" size="sm" className="task-action" label={translate('task.editOf', { task: task.text })} onClick={() => actions.onEdit(task)} />
      <IconButton
        icon="close"
        size="sm"
        className="drop task-action"
        label={translate('task.discardOf', { task: task.text })}
        onClick={() => actions.onDiscard(task)}
      />
    </>
  );
  return (
    <Row
      as="li"
      className="task-row"
      data-done={task.done || undefined}
      data-by={taskAuthorKind(task)}
      end={end}
      below={(task.identifiers?.length ?? 0) > 0 ? <IdentifierList task={task} {...actions} /> : undefined}
    >
      <Checkbox
        className="task-check"
        label={<span className="text">{task.text}</span>}
        checked={task.done}
        onChange={(event) => actions.onSetDone(task.id, event.target.checked)}
      />
    </Row>
  );
}
