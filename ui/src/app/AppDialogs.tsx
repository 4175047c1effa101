// Everything the app root mounts over the workspace: the application tasks panel and the
// dialogs, each only while its state asks for it.
import type { CSSProperties } from 'react';
import { translate } from '../i18n/translate';
import { ChainDialogs } from '../menus/ChainDialogs';
import { PiecesDialog, ProjectDialogs, ResetDialog, RetireDialog } from '../menus/OtherDialogs';
import { OrphanDialogs, PlanTaskDialog } from '../menus/PlanAndOrphanDialogs';
import { RoutedDialogs } from '../menus/RoutedDialogs';
import { taskResolver } from '../governance/modelQueries';
import { soleGovernedWorktree } from '../governance/roots';
import type { GovernanceModel } from '../governance/types';
import type { ChainFlows } from '../menus/useChainFlows';
import type { PlanTask } from '../menus/useFlowDialogs';
import { AppTasksPanel } from '../tasks/AppTasksPanel';
import type { Project } from '../projects/types';
import type { Thread } from '../threads/types';
import type { Development } from '../developments/types';
import { realizeBlockReason } from '../tasks/realize';
import type { TopologyChoice } from '../projects/topology';
import type { AppStores } from './useAppStores';
import type { CloseRequest } from './useCloseRequest';
import type { useLastVzkRuns } from './useLastVzkRuns';

export interface AppDialogsProps {
  app: AppStores;
  chains: ChainFlows;
  close: CloseRequest;
  lastVzk: ReturnType<typeof useLastVzkRuns>;
  createProject: (name: string, foundational: unknown, root?: string, topology?: TopologyChoice) => Promise<Project>;
  launchable: Development | null;
  taskVars: CSSProperties;
}

export function AppDialogs({ app, chains, close, lastVzk, createProject, launchable, taskVars }: AppDialogsProps) {
  const { projects, threads, profiles, dialogs, flows, shared, focusedProject, offer, appTasks } = app;
  const plan = {
    flows,
    projects,
    focusedProject,
    offer,
    focusedModel: app.focusedModel,
    profiles: profiles.profiles,
    appTasks,
    setMessage: shared.setMessage,
  };
  const routed = {
    dialogs,
    projects,
    threads,
    profiles,
    visibleThreads: app.visibleThreads,
    focusedProject,
    launchable,
    offer,
    createProject,
    modelRoot: app.modelRoot,
    activeModel: app.activeModel,
    activeRoots: app.activeRoots,
    taskVars,
    view: shared.view,
    setView: shared.setView,
    languages: app.languages,
    delivery: app.delivery,
    setMessage: shared.setMessage,
  };
  const other = { dialogs, projects, threads: threads.threads };
  // In the order they stack, the last on top.
  return (
    <>
      <RoutedDialogs slot="projects" {...routed} />
      <ProjectDialogs
        {...other}
        closing={app.closing}
        runs={app.runs}
        orphanThreadIds={app.orphanThreadIds}
        closeAsked={close.closeAsked}
        closeUnsaved={close.unsaved ?? []}
        onCloseCancel={close.cancel}
        onCloseConfirm={close.confirm}
        setMessage={shared.setMessage}
      />
      {app.tasksOpen && (
        <AppTasksPanel
          tasks={appTasks}
          vars={taskVars}
          onPlan={(task) => flows.setPlanTask(task as unknown as PlanTask)}
          planBlocked={realizeBlockReason(focusedProject, offer?.governanceRoot, offer?.sets) ?? null}
          focusedProject={focusedProject ? { name: focusedProject.name, folder: focusedProject.root } : null}
          registeredFolders={[...new Set([...projects.recent, ...projects.open].map((project) => project.root))]}
          identifierClass={(task, identifier) =>
            focusedProject !== null && (task as { project?: unknown }).project === focusedProject.root
              ? taskResolver(app.focusedModel.model as GovernanceModel | null)(identifier)
              : { kind: 'noProject' as const }
          }
          onRunIdentifier={(task, identifier) => flows.setIdentifierMode({ taskId: task.id, identifier, error: null })}
          onClose={() => app.setTasksOpen(false)}
        />
      )}
      <PlanTaskDialog {...plan} />
      <RoutedDialogs slot="newThread" {...routed} />
      <PiecesDialog {...other} />
      <RoutedDialogs slot="development" {...routed} />
      <RetireDialog {...other} />
      <OrphanDialogs flows={flows} threads={threads.threads} />
      <ChainDialogs
        flows={flows}
        chains={chains}
        threads={threads.threads}
        focusedModel={app.focusedModel.model}
        appTasks={appTasks}
        lastVzkRuns={lastVzk.lastRuns}
      />
      <ResetDialog
        {...other}
        onResetDone={(thread: Thread, worktree: string) => {
          shared.setMessage(translate('reset.done', { worktree }));
          lastVzk.refresh(thread.id);
        }}
        resetWorktreeOf={(thread) => soleGovernedWorktree(thread, app.developments)}
      />
      <RoutedDialogs slot="last" {...routed} />
    </>
  );
}
