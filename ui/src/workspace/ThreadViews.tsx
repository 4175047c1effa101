// The active thread's views beside its session: the request history and the task panel with
// its delivery switch.
import type { CSSProperties } from 'react';
import { REQUESTS_TAB, TASKS_TAB } from '../app/tabs';
import type { RequestEntry } from '../sessions/requestLog';
import { TaskPanel } from '../tasks/TaskPanel';
import type { DeliveryStore } from '../tasks/useDelivery';
import type { ThreadTaskStore } from '../tasks/useThreadTasks';
import { RequestHistoryView } from './RequestHistoryView';

export interface ThreadViewsProps {
  threadId: string;
  active: string | null;
  requestsOpen: boolean;
  entries: RequestEntry[];
  cuts: number[];
  tasks: ThreadTaskStore;
  vars: CSSProperties;
  project?: string;
  delivery: DeliveryStore;
  /** Shows the thread's session tab. */
  onShowSession: () => void;
}

export function ThreadViews({ threadId, active, requestsOpen, entries, cuts, tasks, vars, project, delivery, onShowSession }: ThreadViewsProps) {
  return (
    <>
      {requestsOpen && <RequestHistoryView entries={entries} cuts={cuts} visible={active === REQUESTS_TAB} />}
      <TaskPanel
        tasks={tasks.tasks}
        loading={tasks.loading}
        error={tasks.error}
        hidden={active !== TASKS_TAB}
        vars={vars}
        project={project}
        onAdd={tasks.add}
        onSetDone={tasks.setDone}
        onSetState={tasks.setState}
        onEdit={tasks.edit}
        onDrop={tasks.drop}
        onSend={async (task) => {
          if (await tasks.send(task)) onShowSession();
        }}
        sendBlocked={tasks.sendBlocked}
        delivery={{
          state: delivery.forThread(threadId),
          enabled: delivery.enabled,
          blocked: delivery.blocked,
          error: delivery.errorFor(threadId),
          onToggle: (on) => void delivery.setListening(threadId, on),
        }}
      />
    </>
  );
}
