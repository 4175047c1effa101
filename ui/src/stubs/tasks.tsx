// Screens of the tasks and delivery subsystem, in place until it lands.
import type { CSSProperties } from 'react';
import { placeholderOf } from './Placeholder';
import type { AppTaskStore } from './useAppTasks';
import type { DeliveryStore } from './useDelivery';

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
