// The general task list of the focused project, beside the stage: search, export, import and
// the adoption of tasks that belong to no project.
import { useState, type CSSProperties } from 'react';
import { translate } from '../i18n/translate';
import { Button, IconButton, PanelHeader, SearchBox, Text } from '../kit';
import { errorText } from '../lib/errors';
import { pickFile } from './commands';
import type { IdentifierClass } from './IdentifierList';
import { groupAppTasks, matchingTasks } from './model';
import { TaskPanel } from './TaskPanel';
import type { Task } from './types';
import type { AppTaskStore } from './useAppTasks';

export interface AppTasksPanelProps {
  tasks: AppTaskStore;
  vars: CSSProperties;
  onPlan: (task: Task) => void;
  planBlocked: string | null;
  onRunIdentifier: (task: Task, identifier: string) => void;
  identifierClass: (task: Task, identifier: string) => IdentifierClass;
  focusedProject: { name: string; folder: string } | null | undefined;
  registeredFolders: readonly string[];
  onClose: () => void;
}

export function AppTasksPanel(props: AppTasksPanelProps) {
  const { tasks: store, focusedProject } = props;
  const [query, setQuery] = useState('');
  const [status, setStatus] = useState<string | null>(null);
  const [exchanging, setExchanging] = useState(false);
  const groups = groupAppTasks(store.tasks, focusedProject?.folder ?? null, props.registeredFolders);
  const noProject = focusedProject ? undefined : translate('task.exchangeNeedsProject');

  const exchange = async (run: () => Promise<string | null>) => {
    if (exchanging) return;
    setExchanging(true);
    try {
      const text = await run();
      if (text !== null) setStatus(text);
    } catch (failure) {
      setStatus(errorText(failure));
    } finally {
      setExchanging(false);
    }
  };
  const exportTasks = () =>
    exchange(async () => {
      const answer = await store.exportTasks(`${focusedProject?.name ?? ''}.tasks.json`);
      return answer ? translate('task.exported', { count: answer.count, path: answer.path }) : null;
    });
  const importTasks = () =>
    exchange(async () => {
      const picked = await pickFile(translate('task.importPickerTitle'), ['json']);
      if (!picked) return null;
      const { added, skipped } = await store.importTasks(picked.content);
      return skipped === 0 ? translate('task.imported', { added }) : translate('task.importedSkipped', { added, skipped });
    });

  return (
    <aside className="tasks-panel" role="region" aria-label={translate('appTasks.region')}>
      <PanelHeader
        title={translate('task.plural')}
        actions={
          <>
            <Button variant="ghost" size="sm" disabled={noProject !== undefined || exchanging} title={noProject} onClick={() => void exportTasks()}>
              {translate('task.exportTasks')}
            </Button>
            <Button variant="ghost" size="sm" disabled={noProject !== undefined || exchanging} title={noProject} onClick={() => void importTasks()}>
              {translate('task.importTasks')}
            </Button>
            <IconButton icon="close" size="sm" label={translate('task.closePanel')} onClick={props.onClose} />
          </>
        }
      />
      {noProject !== undefined && <Text variant="caption">{noProject}</Text>}
      {status !== null && (
        <Text variant="caption" role="status">
          {status}
        </Text>
      )}
      <SearchBox
        className="tasks-search"
        value={query}
        onChange={setQuery}
        placeholder={translate('task.searchPlaceholder')}
        label={translate('task.searchLabel')}
        clearLabel={translate('task.clearSearch')}
      />
      <TaskPanel
        scope="app"
        tasks={matchingTasks(groups.main, query)}
        loading={store.loading}
        error={store.error}
        hidden={false}
        vars={props.vars}
        onAdd={store.add}
        onSetDone={store.setDone}
        onSetState={store.setState}
        onEdit={store.edit}
        onDrop={store.drop}
        onPlan={props.onPlan}
        planBlocked={props.planBlocked}
        addInto={focusedProject?.name}
        addBlocked={focusedProject ? undefined : translate('task.addNeedsProject')}
        orphans={{ tasks: matchingTasks(groups.orphans, query), adoptable: groups.adoptable, into: focusedProject?.name, onAdopt: store.adopt }}
        onRunIdentifier={props.onRunIdentifier}
        runIdentifierBlocked={store.runIdentifierBlocked}
        identifierClass={props.identifierClass}
      />
    </aside>
  );
}
