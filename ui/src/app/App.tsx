// The root component: calls every feature store once, holds what several screens share, and
// composes the frame, the workspace (or start screen), the dialogs and the status bar.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { AppRoot } from '../frame/AppRoot';
import { StatusBar } from '../frame/StatusBar';
import { TitleBar } from '../frame/TitleBar';
import { translate } from '../i18n/translate';
import { useLanguages } from '../i18n/useLanguages';
import { Button } from '../kit';
import { errorText } from '../lib/errors';
import { useLayout } from '../layout/useLayout';
import { appMenus } from '../menus/appMenus';
import { OtherDialogs } from '../menus/OtherDialogs';
import { RoutedDialogs } from '../menus/RoutedDialogs';
import { useDialogs } from '../menus/useDialogs';
import { useBottomPanel } from '../panel/useBottomPanel';
import { resolveTheme, terminalTypography, typographyVars } from '../settings/model';
import { useAppTypography } from '../settings/useAppTypography';
import { useTheme } from '../settings/useTheme';
import { developmentsOf, hiddenThreadIds, rootsOfThread, unclaimedThreadIds } from '../stubs/helpers';
import { StartScreen } from '../stubs/projects';
import { AppTasksPanel } from '../stubs/tasks';
import { InFlightProvider } from '../stubs/threads';
import { startDiagnostics } from '../stubs/startDiagnostics';
import { useAppTasks } from '../stubs/useAppTasks';
import { useDelivery } from '../stubs/useDelivery';
import { useEngineStatus } from '../stubs/useEngineStatus';
import { useGovernanceModel } from '../stubs/useGovernanceModel';
import { useInFlightScope } from '../stubs/useInFlightScope';
import { useIsInFlight } from '../stubs/useIsInFlight';
import { useProfiles } from '../stubs/useProfiles';
import { useProjectClosing } from '../stubs/useProjectClosing';
import { useProjects } from '../stubs/useProjects';
import { usePublication } from '../stubs/usePublication';
import { useRuns } from '../stubs/useRuns';
import { useThreads } from '../stubs/useThreads';
import { Workspace } from '../stubs/Workspace';
import type { Project } from '../stubs/types';
import { AppOutput } from './AppOutput';
import { AppPublishBar } from './AppPublishBar';
import { useDeleteNotices } from './useDeleteNotices';
import { useLastVzkRuns } from './useLastVzkRuns';
import { useRequestEntries } from './useRequestEntries';
import { useCloseRequest } from './useCloseRequest';
import { useConsoles } from './useConsoles';
import { useLaunchOffer } from './useLaunchOffer';
import { usePreferences } from './usePreferences';
import { useSharedState } from './useSharedState';
import { useStartup } from './useStartup';
import { useSessionLife } from './useSessionLife';
import { useUiState } from './useUiState';
import { useUiStateSaving } from './useUiStateSaving';

export function App() {
  const threads = useThreads();
  const projects = useProjects(threads.reload);
  const closing = useProjectClosing({ open: projects.open, close: projects.close });
  useEffect(() => startDiagnostics(), []);
  const delivery = useDelivery();
  const profiles = useProfiles();
  const ui = useUiState();
  // A saved state without panel sizes (a first start) restores the default layout.
  const layout = useLayout(ui.restored ? (ui.restored.panelSizes ?? {}) : undefined, ui.restored);
  const shared = useSharedState(ui.restored, projects.open, threads.setActiveId);
  const { setMessage } = shared;
  const developments = useMemo(() => developmentsOf(projects.open), [projects.open]);
  const runs = useRuns(developments, ui.restored?.dismissedRuns);
  const restoredSizes = ui.restored?.panelSizes;
  const bottom = useBottomPanel({ height: restoredSizes?.output, collapsed: restoredSizes?.outputCollapsed }, shared.setSavedBottom);
  const inFlight = useInFlightScope();
  const refreshing = useIsInFlight(inFlight.scope.registry, threads.activeId);
  const publication = usePublication();
  const dialogs = useDialogs();
  const [tasksOpen, setTasksOpen] = useState(false);
  const sessions = useSessionLife();
  const [focusedDevelopment, setFocusedDevelopment] = useState<{ projectId: string; developmentId: string } | null>(null);
  const preferences = usePreferences(dialogs.openDialog !== null);
  const languages = useLanguages();
  const engine = useEngineStatus();

  // Derived each render.
  const hidden = hiddenThreadIds(projects.open, projects.claimed);
  const visibleThreads = threads.threads.filter((thread) => !hidden.has(thread.id));
  const visibleIds = useMemo(() => visibleThreads.map((thread) => thread.id), [visibleThreads]);
  const orphanThreadIds = unclaimedThreadIds(projects.open, projects.claimed, threads.threads.map((thread) => thread.id));
  const activeThread = threads.threads.find((thread) => thread.id === threads.activeId) ?? null;
  const activeRoots = activeThread ? rootsOfThread(activeThread, developments) : { roots: [], dangling: false };
  const governanceRoot = activeRoots.roots.find((root) => root.role === 'governance');
  const modelRoot = governanceRoot?.worktree ?? activeRoots.roots[0]?.worktree ?? null;
  const publicationRoot = governanceRoot?.worktree ?? null;
  const activeModel = useGovernanceModel(modelRoot);
  const focusedProject = projects.open.find((project) => project.id === shared.focusedProjectId) ?? null;
  const { offer, error: offerError } = useLaunchOffer(focusedProject?.id ?? null);
  useGovernanceModel(offer?.governanceRoot ? offer.governanceRoot : null);
  const appTasks = useAppTasks(tasksOpen, focusedProject?.root ?? null, { sets: offer?.sets ?? [], preferences, launching: () => false });

  useEffect(() => {
    if (threads.activeId !== null && !visibleIds.includes(threads.activeId)) threads.setActiveId(null);
  }, [threads, visibleIds]);

  useStartup({
    threadsReady: threads.ready,
    uiStateArrived: ui.restored !== null,
    stoppedAtLoad: sessions.stoppedAtLoad,
    visibleIds,
    launchingCount: Object.keys(sessions.launching).length,
  });

  // View settings reach the document, the task containers and every terminal.
  useAppTypography(shared.view);
  useTheme(shared.view);
  const taskVars = typographyVars('tasks', shared.view.tasks);
  const terminalFont = terminalTypography(shared.view.terminal);
  const theme = resolveTheme(shared.view.theme);

  useUiStateSaving(
    shared.applied && layout.ready,
    {
      activeThread: threads.activeId,
      activeProject: shared.focusedProjectId,
      collapsed: shared.collapsed,
      layout: layout.layout,
      bottom: shared.savedBottom,
      tabs: shared.tabs,
      dismissedRuns: runs.dismissedRuns,
      runRoots: shared.runRoots,
      view: shared.view,
    },
    ui.save,
  );

  const close = useCloseRequest(ui.flush);
  const requests = useRequestEntries(useMemo(() => threads.threads.map((thread) => thread.id), [threads.threads]));
  const lastVzk = useLastVzkRuns(visibleIds, JSON.stringify(runs.runs));
  useDeleteNotices(projects.open, null, false, setMessage);

  const expand = useCallback(() => {
    if (bottom.collapsed) bottom.toggle();
  }, [bottom]);
  const consoles = useConsoles(projects.open.map((project) => project.id), visibleIds, expand);

  const createProject = useCallback(
    async (name: string, foundational: unknown, root?: string): Promise<Project> => {
      const project = await projects.create(name, foundational, root);
      if (orphanThreadIds.length > 0) dialogs.setImportThreadsFor({ id: project.id, name: project.name });
      return project;
    },
    [projects, orphanThreadIds.length, dialogs],
  );

  const fail = (error: unknown) => setMessage(errorText(error));
  // A development created but never launched, chosen in the focused project's tree.
  const launchable =
    (focusedDevelopment?.projectId === focusedProject?.id &&
      focusedProject?.developments.find(
        (development) => development.id === focusedDevelopment?.developmentId && development.roots.length === 0,
      )) ||
    null;
  const menus = appMenus({
    projects,
    closing,
    threads,
    profiles,
    runs,
    dialogs,
    shared,
    inFlight,
    offer,
    focusedProject,
    launchable,
    activeThread,
    activeRoots: activeRoots.roots,
    refreshing,
    expand,
    fail,
  });

  let projectNote: string | null = null;
  if (offerError) projectNote = offerError;
  else if (offer && offer.governanceRoot === '') projectNote = translate('launch.noRoot');
  else if (offer && offer.problems.length > 0) projectNote = offer.problems.map((problem) => problem.message).join(' · ');

  const showStart = projects.ready && projects.open.length === 0 && visibleThreads.length === 0;
  const problem = threads.error ?? profiles.error;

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
        problem={problem}
        onClearProblem={() => (threads.error ? threads.clearError() : profiles.clearError())}
      />
      {showStart ? (
        <StartScreen recent={projects.recent} onOpen={projects.open_} onCreate={createProject} />
      ) : (
        <InFlightProvider own={inFlight}>
          <Workspace
            layout={layout}
            threads={visibleThreads}
            activeId={threads.activeId}
            onSelectThread={threads.setActiveId}
            launching={sessions.launching}
            onLaunching={sessions.onLaunching}
            withoutSession={sessions.withoutSession}
            onWithoutSession={sessions.onWithoutSession}
            onError={setMessage}
            delivery={delivery}
            projects={projects.open}
            focusedProjectId={shared.focusedProjectId}
            onFocusProject={shared.focusProject}
            focusedDevelopment={focusedDevelopment}
            onFocusDevelopment={setFocusedDevelopment}
            launchSets={offer?.sets ?? []}
            stoppedAtLoad={sessions.stoppedAtLoad ?? {}}
            onStoppedConsumed={sessions.onStoppedConsumed}
            onSessionExit={(code: number | null) =>
              setMessage(code === null ? translate('session.ended') : translate('session.endedWithCode', { code }))
            }
            onMoveThread={(threadId: string, projectId: string) => {
              projects.move(threadId, projectId).catch(fail);
            }}
            closingProjects={closing.closing}
            onRetireDevelopment={(projectId: string, developmentId: string) => dialogs.setRetireTarget({ projectId, developmentId })}
            onDevelopmentPieces={dialogs.setPiecesFor}
            deletingDevelopmentFor={projects.deletingDevelopments}
            activeRoots={activeRoots}
            missingFor={profiles.missingFor}
            gitOpen={activeThread ? Boolean(shared.gitOpen[activeThread.id]) : false}
            onCloseGit={(threadId: string) => shared.closeView('git', threadId)}
            requestsOpen={activeThread ? Boolean(shared.requestsOpen[activeThread.id]) : false}
            onCloseRequests={(threadId: string) => shared.closeView('requests', threadId)}
            onOpenConsole={(projectId: string) => {
              shared.focusProject(projectId);
              consoles.open({ kind: 'project', projectId });
            }}
            onOpenThreadConsole={(threadId: string) => consoles.open({ kind: 'thread', threadId })}
            onRefresh={projects.refresh}
            collapsed={shared.collapsed}
            onToggleCollapsed={shared.toggleCollapsed}
            projectNote={projectNote}
            orphanThreadIds={orphanThreadIds}
            tabs={shared.tabs}
            onOpenFile={shared.openFile}
            onOpenDiff={shared.openDiff}
            onOpenCommit={shared.openCommit}
            onCloseTab={shared.closeTab}
            onActivateTab={shared.activateTab}
            promptSent={requests.promptSent}
            requests={{ entries: requests.entries, record: requests.record, clear: requests.clear }}
            vzk={{ preferences, hasRecord: lastVzk.resumable }}
            terminalFont={terminalFont}
            terminalTheme={theme}
            taskVars={taskVars}
            aside={
              <Button icon="plus" className="drawer-toggle" onClick={() => dialogs.setOpenDialog('new-thread')}>
                {translate('chrome.newThread')}
              </Button>
            }
            treeHeader={
              <AppPublishBar root={publicationRoot} publication={publication} preferences={preferences} expand={expand} fail={fail} />
            }
            stageRef={bottom.stageRef}
            output={
              <AppOutput
                bottom={bottom}
                threads={visibleThreads}
                allThreads={threads.threads}
                activeThread={activeThread}
                activeRoots={activeRoots.roots}
                runs={runs}
                shared={shared}
                preferences={preferences}
                developments={developments}
                projects={projects.open}
                publicationRoot={publicationRoot}
                publication={publication}
                consoles={consoles}
                terminalFont={terminalFont}
                theme={theme}
              />
            }
          />
        </InFlightProvider>
      )}
      {tasksOpen && (
        <AppTasksPanel
          tasks={appTasks}
          vars={taskVars}
          onPlan={() => undefined}
          planBlocked={null}
          focusedProject={focusedProject ? { name: focusedProject.name, folder: focusedProject.root } : null}
          registeredFolders={[...new Set([...projects.recent, ...projects.open].map((project) => project.root))]}
          identifierClass={() => ({ kind: 'noProject' })}
          onRunIdentifier={() => undefined}
          onClose={() => setTasksOpen(false)}
        />
      )}
      <RoutedDialogs
        dialogs={dialogs}
        projects={projects}
        threads={threads}
        profiles={profiles}
        visibleThreads={visibleThreads}
        focusedProject={focusedProject}
        launchable={launchable}
        offer={offer}
        createProject={createProject}
        modelRoot={modelRoot}
        activeModel={activeModel}
        activeRoots={activeRoots}
        taskVars={taskVars}
        view={shared.view}
        setView={shared.setView}
        languages={languages}
        delivery={delivery}
      />
      <OtherDialogs
        dialogs={dialogs}
        projects={projects}
        closing={closing}
        runs={runs}
        threads={threads.threads}
        orphanThreadIds={orphanThreadIds}
        closeAsked={close.closeAsked}
        onCloseCancel={close.cancel}
        onCloseConfirm={close.confirm}
        setMessage={setMessage}
        onResetDone={(_thread, worktree) => setMessage(translate('reset.done', { worktree }))}
        resetWorktreeOf={() => undefined}
      />
      <StatusBar
        project={focusedProject}
        thread={activeThread ? { name: activeThread.name, branch: activeThread.branch || activeThread.id } : null}
        engineMissing={engine && !engine.available ? { minimum: engine.minimum } : null}
        countSessions={projects.open.length > 0}
        withoutSession={sessions.withoutSession}
        message={shared.message}
        tasksOpen={tasksOpen}
        onToggleTasks={() => setTasksOpen((open) => !open)}
        tasksLabel={translate('appTasks.region')}
        tasksTitle={translate('appTasks.title')}
      />
    </AppRoot>
  );
}
