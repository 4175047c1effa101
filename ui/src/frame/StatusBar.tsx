// The status bar: focus, engine notice, session count, the message, machine load, tasks toggle.
import { Badge, Icon, IconButton, Text } from '../kit';
import { translate } from '../i18n/translate';
import type { Project } from '../projects/types';
import { machineLoadText } from './model';
import { useMachineLoad } from './useMachineLoad';
import { useSessionCount } from './useSessionCount';
import { WithoutSessionContext } from './WithoutSessionContext';

export function SessionCounter({ threadIds }: { threadIds: readonly string[] }) {
  const { label } = useSessionCount(threadIds);
  return (
    <span className="session-counter" role="status" aria-live="polite">
      {label}
    </span>
  );
}

export function MachineLoadMeter() {
  const load = useMachineLoad();
  return (
    <span className="machine-load" aria-label={translate('statusBar.machineLoad')}>
      {machineLoadText(load)}
    </span>
  );
}

export interface StatusBarProps {
  project?: Project | null;
  thread?: { name: string; branch: string } | null;
  engineMissing?: { minimum: string } | null;
  countSessions: boolean;
  /** The visible threads, each counted unless it is known to have no session. */
  threadIds: readonly string[];
  withoutSession: Readonly<Record<string, true>>;
  message: string;
  tasksOpen: boolean;
  onToggleTasks: () => void;
  tasksLabel: string;
  tasksTitle: string;
}

export function StatusBar({
  project,
  thread,
  engineMissing,
  countSessions,
  threadIds,
  withoutSession,
  message,
  tasksOpen,
  onToggleTasks,
  tasksLabel,
  tasksTitle,
}: StatusBarProps) {
  return (
    <footer className="status mq-statusbar">
      {project && (
        <span className="project-status" title={project.root}>
          {project.name}
        </span>
      )}
      {thread && (
        <span className="thread">
          {thread.name}
          <Text variant="id">{thread.branch}</Text>
        </span>
      )}
      {engineMissing && (
        <Badge tone="warn" className="engine" title={translate('engine.needsVersion', { minimum: engineMissing.minimum })}>
          <Icon name="warn" small />
          {translate('engine.missing')}
        </Badge>
      )}
      {countSessions && (
        <WithoutSessionContext.Provider value={withoutSession}>
          <SessionCounter threadIds={threadIds} />
        </WithoutSessionContext.Provider>
      )}
      <span className="message">{message}</span>
      <MachineLoadMeter />
      <IconButton
        icon="tasks"
        size="sm"
        className={tasksOpen ? 'status-toggle active' : 'status-toggle'}
        aria-pressed={tasksOpen}
        label={tasksLabel}
        title={tasksTitle}
        onClick={onToggleTasks}
      />
    </footer>
  );
}
