// The root component: calls every feature store once (useAppStores), runs the window-wide
// effects, and composes the frame, the workspace (or start screen), the dialogs and the status
// bar.
import { useCallback, useEffect, useMemo } from 'react';
import { AppRoot } from '../frame/AppRoot';
import { StatusBar } from '../frame/StatusBar';
import { TitleBar } from '../frame/TitleBar';
import { translate } from '../i18n/translate';
import { appMenus } from '../menus/appMenus';
import { useChainFlows } from '../menus/useChainFlows';
import { resolveTheme, terminalTypography, typographyVars } from '../settings/model';
import { useAppTypography } from '../settings/useAppTypography';
import { useTheme } from '../settings/useTheme';
import { StartScreen } from '../projects/StartScreen';
import { applyTopologyChoice, type TopologyChoice } from '../projects/topology';
import { errorText } from '../lib/errors';
import type { Project } from '../projects/types';
import { isLaunched, type LaunchOffer } from '../developments/types';
import { lazyComponent } from '../lib/lazyComponent';
import { UnsavedEditsProvider, useUnsavedEditsStore } from '../files/unsavedEdits';
import { unsavedEntries } from './unsavedOnClose';
import { UnsavedTabConfirm } from '../files/UnsavedTabConfirm';
import { AppWorkspace } from './AppWorkspace';
import { useAppStores, type AppStores } from './useAppStores';
import { useCloseRequest } from './useCloseRequest';
import { useTabClosing } from './useTabClosing';
import { useConsoles } from './useConsoles';
import { useDeleteNotices } from './useDeleteNotices';
import { useLastVzkRuns } from './useLastVzkRuns';
import { useRequestEntries } from './useRequestEntries';
import { useStartup } from './useStartup';
import { useUiStateSaving } from './useUiStateSaving';

const AppDialogs = lazyComponent(() => import('./AppDialogs').then((m) => m.AppDialogs));

/** The workspace's project note: the offer's failure, a missing governance root, or its problems. */
export function projectNoteOf(offer: LaunchOffer | null, offerError: string | null): string | null {
  if (offerError) return offerError;
  if (offer && offer.governanceRoot === '') return translate('launch.noRoot');
  if (offer && offer.problems.length > 0) return offer.problems.map((problem) => problem.message).join(' · ');
  return null;
}

/** A development of the focused project, chosen in its tree, created but never launched. */
function launchableOf(app: AppStores) {
  const { focusedDevelopment, focusedProject } = app;
  if (!focusedProject || focusedDevelopment?.projectId !== focusedProject.id) return null;
  return (
    focusedProject.developments.find(
      (development) => development.id === focusedDevelopment.developmentId && !isLaunched(development),
    ) ?? null
  );
}

export function App() {
  const app = useAppStores();
  const { threads, projects, closing, shared, sessions, dialogs, visibleIds, focusedProject, fail } = app;

  useEffect(() => {
    if (threads.activeId !== null && !visibleIds.includes(threads.activeId)) threads.setActiveId(null);
  }, [threads, visibleIds]);

  useStartup({
    threadsReady: threads.ready,
    uiStateArrived: app.ui.restored !== null,
    stoppedAtLoad: sessions.stoppedAtLoad,
    visibleIds,
    launchingCount: Object.keys(sessions.launching).length,
    launchBegun: sessions.launchBegun,
  });

  // View settings reach the document, the task containers and every terminal.
  useAppTypography(shared.view);
  useTheme(shared.view);
  const look = {
    taskVars: typographyVars('tasks', shared.view.tasks),
    terminalFont: terminalTypography(shared.view.terminal),
    theme: resolveTheme(shared.view.theme),
  };

  useUiStateSaving(
    shared.applied && app.layout.ready,
    {
      activeThread: threads.activeId,
      activeProject: shared.focusedProjectId,
      collapsed: shared.collapsed,
      layout: app.layout.wanted,
      bottom: shared.savedBottom,
      tabs: shared.tabs,
      dismissedRuns: app.runs.dismissedRuns,
      runRoots: shared.runRoots,
      view: shared.view,
    },
    app.ui.save,
  );

  const unsaved = useUnsavedEditsStore();
  const tabClosing = useTabClosing(unsaved, shared.tabs, shared.closeTab);
  const close = useCloseRequest(app.ui.flush);
  const closeUnsaved = close.closeAsked ? unsavedEntries(unsaved.dirtyFiles(shared.tabs), threads.threads) : [];
  const requests = useRequestEntries(useMemo(() => threads.threads.map((thread) => thread.id), [threads.threads]));
  const lastVzk = useLastVzkRuns(visibleIds, JSON.stringify(app.runs.runs));
  useDeleteNotices(projects.open, app.flows.retiringRecord, app.flows.orphanGroups !== null, shared.setMessage);
  const consoles = useConsoles(
    projects.open.map((project) => project.id),
    visibleIds,
    app.expand,
  );

  const { setActiveId } = threads;
  const { expand } = app;
  const reveal = useCallback(
    (threadId: string) => {
      setActiveId(threadId);
      expand();
    },
    [setActiveId, expand],
  );
  const chains = useChainFlows({
    flows: app.flows,
    threads: threads.threads,
    developments: app.developments,
    runs: app.runs,
    appTasks: app.appTasks,
    reveal,
    refreshProjects: projects.refresh,
    fail,
  });

  // Creates the project, offers the threads of no project, then declares where its work lives;
  // a failure of that last step leaves the project created and says so.
  const createProject = async (name: string, foundational: unknown, root?: string, topology?: TopologyChoice): Promise<Project> => {
    const project = await projects.create(name, foundational, root);
    // The engine may have been installed since the window last asked; a new project is when it is wanted.
    app.recheckEngine();
    if (app.orphanThreadIds.length > 0) dialogs.setImportThreadsFor({ id: project.id, name: project.name });
    if (topology) {
      try {
        await applyTopologyChoice(project.id, topology);
      } catch (error) {
        throw new Error(`${translate('project.createdButTopologyFailed')} ${errorText(error)}`, { cause: error });
      }
    }
    return project;
  };

  const launchable = launchableOf(app);
  const menus = appMenus({
    projects,
    closing,
    threads,
    profiles: app.profiles,
    runs: app.runs,
    dialogs,
    flows: app.flows,
    shared,
    inFlight: app.inFlight,
    offer: app.offer,
    focusedProject,
    launchable,
    activeThread: app.activeThread,
    activeRoots: app.activeRoots.roots,
    refreshing: app.refreshing,
    developments: app.developments,
    preferences: app.preferences,
    expand: app.expand,
    fail,
  });

  // While the project list cannot be read the workspace stays, with the failure in the title bar.
  const showStart = projects.ready && projects.error === null && projects.open.length === 0 && app.visibleThreads.length === 0;
  const activeThread = app.activeThread;
  const engine = app.engine;

  return (
    <AppRoot>
      <TitleBar
        menus={menus}
        project={focusedProject}
        onToggleProjectView={() => {
          if (focusedProject) projects.setView(focusedProject.id, focusedProject.view === 'folders' ? 'flat' : 'folders').catch(fail);
        }}
        onCloseProject={() => focusedProject && closing.request(focusedProject.id)}
        closing={focusedProject !== null && closing.closing.has(focusedProject.id)}
        problem={threads.error ?? projects.error ?? app.profiles.error}
        onClearProblem={() => {
          if (threads.error) threads.clearError();
          else if (projects.error) projects.clearError();
          else app.profiles.clearError();
        }}
      />
      {showStart ? (
        <StartScreen recent={projects.recent} onOpen={projects.open_} onCreate={createProject} />
      ) : (
        <UnsavedEditsProvider store={unsaved}>
          <AppWorkspace
            app={app}
            consoles={consoles}
            requests={requests}
            lastVzk={lastVzk}
            projectNote={projectNoteOf(app.offer, app.offerError)}
            look={look}
            onCloseTab={tabClosing.request}
          />
        </UnsavedEditsProvider>
      )}
      {tabClosing.asking && (
        <UnsavedTabConfirm path={tabClosing.asking.path} onKeep={tabClosing.keep} onDiscard={tabClosing.discard} />
      )}
      <AppDialogs
        app={app}
        chains={chains}
        close={{ ...close, unsaved: closeUnsaved }}
        lastVzk={lastVzk}
        createProject={createProject}
        launchable={launchable}
        taskVars={look.taskVars}
      />
      <StatusBar
        project={focusedProject}
        thread={activeThread ? { name: activeThread.name, branch: activeThread.branch || activeThread.id } : null}
        engineMissing={engine && !engine.available ? { minimum: engine.minimum } : null}
        countSessions={projects.open.length > 0}
        threadIds={visibleIds}
        withoutSession={sessions.withoutSession}
        message={shared.message}
        tasksOpen={app.tasksOpen}
        onToggleTasks={() => app.setTasksOpen((open) => !open)}
        tasksLabel={translate('appTasks.region')}
        tasksTitle={translate('appTasks.title')}
      />
    </AppRoot>
  );
}
