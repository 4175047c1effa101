// Screens of the tasks and delivery subsystem, in place until it lands.
import type { CSSProperties } from 'react';
import { isNoOriginTaskReason } from '../governance/reasons';
import { translate } from '../i18n/translate';
import { Field, Input, Select, TextArea } from '../kit';
import { Placeholder, placeholderOf } from './Placeholder';
import type { AppTaskStore } from '../tasks/useAppTasks';
import type { DeliveryStore } from '../tasks/useDelivery';

export interface AppTasksPanelProps {
  tasks: AppTaskStore;
  vars: CSSProperties;
  onPlan: (task: unknown) => void;
  planBlocked: string | null;
  focusedProject: { name: string; folder: string } | null;
  registeredFolders: string[];
  identifierClass: (task: unknown, identifier: string) => unknown;
  onRunIdentifier: (task: unknown, identifier: string) => void;
  onClose: () => void;
}

const Panel = placeholderOf<AppTasksPanelProps>('AppTasksPanel');

/** Occupies the grid cell of the application tasks panel. */
export function AppTasksPanel(props: AppTasksPanelProps) {
  return (
    <aside className="tasks-panel">
      <Panel {...props} />
    </aside>
  );
}

export const DeliverySwitch = placeholderOf<{ delivery: DeliveryStore }>('DeliverySwitch');

export interface IdentifierModeDialogProps {
  identifier: string;
  agentBlocked?: string | null;
  agentBusy: boolean;
  vzkBlocked?: string | null;
  onAgent: () => void;
  onVzk: () => void;
  onCancel: () => void;
}
export const IdentifierModeDialog = placeholderOf<IdentifierModeDialogProps>('IdentifierModeDialog');

const known = (priority: string | null | undefined) => !priority || ['low', 'medium', 'high'].includes(priority);

function priorityLabel(priority: string | null | undefined): string {
  if (!priority) return translate('task.priority.none');
  if (priority === 'low') return translate('task.priority.low');
  if (priority === 'medium') return translate('task.priority.medium');
  if (priority === 'high') return translate('task.priority.high');
  return priority;
}

export interface TaskEditorProps {
  task?: { id?: string; text: string; description?: string | null; priority?: string | null };
  reading?: boolean;
}

/** The task editor's read-only view: the task's title, priority and description, nothing to change. */
export function TaskEditor({ task }: TaskEditorProps) {
  return (
    <div className="task-editor is-reading">
      <Field label={translate('task.title')}>
        <Input id="task-title" aria-label={translate('task.titleLabel')} value={task?.text ?? ''} readOnly />
      </Field>
      <Field label={translate('task.priorityLabel')}>
        <Select aria-label={translate('task.priority')} value={task?.priority ?? ''} disabled>
          <option value="">{priorityLabel(null)}</option>
          {['low', 'medium', 'high', ...(known(task?.priority) ? [] : [task?.priority ?? ''])].map((name) => (
            <option key={name} value={name}>
              {priorityLabel(name)}
            </option>
          ))}
        </Select>
      </Field>
      <TextArea aria-label={translate('task.descriptionLabel')} rows={30} value={task?.description ?? ''} readOnly />
    </div>
  );
}

/** Where the origin-task button would open the task editor; drawn only for the no-origin reason. */
export function originTaskRemedy({ why, remedy }: { why: string | undefined; remedy: unknown }) {
  return isNoOriginTaskReason(why) && remedy ? <Placeholder name="OriginTaskRemedy" /> : null;
}
