// Everything the app root mounts over the workspace: the application tasks panel and the
// dialogs, each only while its state asks for it.
import type { CSSProperties } from 'react';
import { translate } from '../i18n/translate';
import { ChainDialogs } from '../menus/ChainDialogs';
import { OtherDialogs } from '../menus/OtherDialogs';
import { OrphanDialogs, PlanTaskDialog } from '../menus/PlanAndOrphanDialogs';
import { RoutedDialogs } from '../menus/RoutedDialogs';
import type { ChainFlows } from '../menus/useChainFlows';
import type { ViewRecord } from '../settings/model';
import { AppTasksPanel } from '../stubs/tasks';
import type { Development, Project, Thread } from '../stubs/types';
import type { AppStores } from './useAppStores';
import type { CloseRequest } from './useCloseRequest';
import type { useLastVzkRuns } from './useLastVzkRuns';

export interface AppDialogsProps {
  app: AppStores;
  chains: ChainFlows;
  close: CloseRequest;
  lastVzk: ReturnType<typeof useLastVzkRuns>;
  createProject: (name: string, foundational: unknown, root?: string) => Promise<Project>;
  launchable: Development | null;
  taskVars: CSSProperties;
}

export function AppDialogs({ app, chains, close, lastVzk, createProject, launchable, taskVars }: AppDialogsProps) {
  const { projects, threads, profiles, dialogs, flows, shared, focusedProject, offer, appTasks } = app;
  const planAndOrphans = {
    flows,
    projects,
    focusedProject,
    offer,
    focusedModel: app.focusedModel,
    profiles: profiles.profiles,
    appTasks,
    threads: threads.threads,
  };
  return (
    <>
      {app.tasksOpen && (
        <AppTasksPanel
          tasks={appTasks}
          vars={taskVars}
          onPlan={(task) => flows.setPlanTask(task as { id: string; text: string; description?: string })}
          planBlocked={null}
          focusedProject={focusedProject ? { name: focusedProject.name, folder: focusedProject.root } : null}
          registeredFolders={[...new Set([...projects.recent, ...projects.open].map((project) => project.root))]}
          identifierClass={() => ({ kind: 'noProject' })}
          onRunIdentifier={(task, identifier) =>
            flows.setIdentifierMode({ taskId: (task as { id: string }).id, identifier, error: null })
          }
          onClose={() => app.setTasksOpen(false)}
        />
      )}
      <RoutedDialogs
        dialogs={dialogs}
        projects={projects}
        threads={threads}
        profiles={profiles}
        visibleThreads={app.visibleThreads}
        focusedProject={focusedProject}
        launchable={launchable}
        offer={offer}
        createProject={createProject}
        modelRoot={app.modelRoot}
        activeModel={app.activeModel}
        activeRoots={app.activeRoots}
        taskVars={taskVars}
        view={shared.view}
        setView={(view: ViewRecord) => shared.setView(view)}
        languages={app.languages}
        delivery={app.delivery}
      />
      <OtherDialogs
        dialogs={dialogs}
        projects={projects}
        closing={app.closing}
        runs={app.runs}
        threads={threads.threads}
        orphanThreadIds={app.orphanThreadIds}
        closeAsked={close.closeAsked}
        onCloseCancel={close.cancel}
        onCloseConfirm={close.confirm}
        setMessage={shared.setMessage}
        onResetDone={(thread: Thread, worktree: string) => {
          shared.setMessage(translate('reset.done', { worktree }));
          lastVzk.refresh(thread.id);
        }}
        resetWorktreeOf={() => undefined}
      />
      <PlanTaskDialog {...planAndOrphans} />
      <OrphanDialogs {...planAndOrphans} />
      <ChainDialogs
        flows={flows}
        chains={chains}
        threads={threads.threads}
        focusedModel={app.focusedModel.model}
        appTasks={appTasks}
        lastVzkRuns={lastVzk.lastRuns}
      />
    </>
  );
}
