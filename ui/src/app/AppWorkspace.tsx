// The workspace as the app root mounts it: every store handed down in the groups the workspace
// takes (threads, session life, projects, developments, prompts, runs, tabs, look, slots).
import { translate } from '../i18n/translate';
import { Button } from '../kit';
import type { Theme } from '../settings/model';
import type { Thread } from '../threads/types';
import { isRunLive, latestRun, liveVzkRuns, markedRestored, type RunKind } from '../runs/model';
import { InFlightProvider } from '../governance/inFlight';
import { Workspace } from '../workspace/Workspace';
import { specifyOrder } from '../workspace/useTreeWiring';
import { AppOutput } from './AppOutput';
import { AppPublishBar } from './AppPublishBar';
import { useSessionEndedMessage } from './useSessionEndedMessage';
import type { AppStores } from './useAppStores';
import type { useConsoles } from './useConsoles';
import type { useLastVzkRuns } from './useLastVzkRuns';
import type { useRequestEntries } from './useRequestEntries';

export interface AppWorkspaceProps {
  app: AppStores;
  consoles: ReturnType<typeof useConsoles>;
  requests: ReturnType<typeof useRequestEntries>;
  lastVzk: ReturnType<typeof useLastVzkRuns>;
  projectNote: string | null;
  look: { terminalFont: { family: string; size: number }; theme: Theme; taskVars: React.CSSProperties };
  /** Closing a stage tab, which may ask first. */
  onCloseTab: (threadId: string, key: string) => void;
}

export function AppWorkspace({ app, consoles, requests, lastVzk, projectNote, look, onCloseTab }: AppWorkspaceProps) {
  const { threads, projects, shared, sessions, runs, dialogs, flows, profiles, activeThread, fail, expand } = app;
  const live = (threadId: string, kind: RunKind) => isRunLive(latestRun(runs.runs, threadId, kind));
  const { setMessage } = shared;
  const onSessionExit = useSessionEndedMessage(setMessage, sessions.withoutSession, threads.threads);
  return (
    <InFlightProvider own={app.inFlight}>
      <Workspace
        layout={app.layout}
        threads={app.visibleThreads}
        activeId={threads.activeId}
        onSelectThread={threads.setActiveId}
        onRenameThread={threads.rename}
        onDuplicateThread={threads.duplicate}
        onCopyName={threads.copyName}
        onDeleteThread={threads.remove}
        dirtyRoots={threads.dirtyRoots}
        unmergedRoots={threads.unmergedRoots}
        missingFor={profiles.missingFor}
        activeRoots={app.activeRoots}
        orphanThreadIds={app.orphanThreadIds}
        launching={sessions.launching}
        onLaunching={sessions.onLaunching}
        withoutSession={sessions.withoutSession}
        onWithoutSession={sessions.onWithoutSession}
        stoppedAtLoad={sessions.stoppedAtLoad}
        onStoppedConsumed={sessions.onStoppedConsumed}
        onSessionExit={onSessionExit}
        onError={setMessage}
        delivery={app.delivery}
        projects={projects.open}
        developments={app.developments}
        preferences={app.preferences}
        liveRuns={liveVzkRuns(runs.runs)}
        onRunOriginTask={flows.openTaskChain}
        focusedProjectId={shared.focusedProjectId}
        onFocusProject={shared.focusProject}
        onOpenConsole={(projectId: string) => {
          shared.focusProject(projectId);
          consoles.open({ kind: 'project', projectId });
        }}
        onOpenThreadConsole={(threadId: string) => consoles.open({ kind: 'thread', threadId })}
        onMoveThread={(threadId: string, projectId: string | null) => {
          projects.move(threadId, projectId).catch(fail);
        }}
        onRefresh={app.refreshTree}
        closingProjects={app.closing.closing}
        collapsed={shared.collapsed}
        onToggleCollapsed={shared.toggleCollapsed}
        projectNote={projectNote}
        focusedDevelopment={app.focusedDevelopment}
        onFocusDevelopment={app.setFocusedDevelopment}
        launchSets={app.offer?.sets ?? []}
        onRetireDevelopment={(projectId: string, developmentId: string) => dialogs.setRetireTarget({ projectId, developmentId })}
        onDevelopmentPieces={dialogs.setPiecesFor}
        deletingDevelopmentFor={projects.deletingDevelopments}
        promptSent={requests.promptSent}
        onSpecify={specifyOrder(requests.record)}
        requests={requests}
        requestsOpen={activeThread ? Boolean(shared.requestsOpen[activeThread.id]) : false}
        onCloseRequests={(threadId: string) => shared.closeView('requests', threadId)}
        specTest={{
          engine: app.engine,
          live: (threadId: string) => live(threadId, 'test'),
          reveal: expand,
          trigger: (thread: Thread) => runs.trigger(thread, 'test').catch(fail),
        }}
        vzk={{
          preferences: app.preferences,
          live: (threadId: string) => live(threadId, 'vzk'),
          runOf: (threadId: string) => markedRestored(latestRun(runs.runs, threadId, 'vzk'), runs.restoredRuns),
          hasRecord: lastVzk.resumable,
          act: (thread: Thread, worktree: string | null, mode: 'fresh' | 'resume') => {
            if (live(thread.id, 'vzk')) runs.trigger(thread, 'vzk').catch(fail);
            else if (worktree) flows.setVzkConfirmFor({ thread, worktree, mode });
          },
        }}
        tabs={shared.tabs}
        onOpenFile={shared.openFile}
        onOpenDiff={shared.openDiff}
        onOpenCommit={shared.openCommit}
        onCloseTab={onCloseTab}
        onActivateTab={shared.activateTab}
        gitOpen={activeThread ? Boolean(shared.gitOpen[activeThread.id]) : false}
        onCloseGit={(threadId: string) => shared.closeView('git', threadId)}
        terminalFont={look.terminalFont}
        terminalTheme={look.theme}
        taskVars={look.taskVars}
        aside={
          <Button icon="plus" className="drawer-toggle" onClick={() => dialogs.setOpenDialog('new-thread')}>
            {translate('chrome.newThread')}
          </Button>
        }
        treeHeader={<AppPublishBar root={app.publicationRoot} publication={app.publication} preferences={app.preferences} expand={expand} fail={fail} />}
        stageRef={app.bottom.stageRef}
        output={
          <AppOutput
            bottom={app.bottom}
            threads={app.visibleThreads}
            allThreads={threads.threads}
            activeThread={activeThread}
            activeRoots={app.activeRoots.roots}
            runs={runs}
            shared={shared}
            preferences={app.preferences}
            developments={app.developments}
            projects={projects.open}
            publicationRoot={app.publicationRoot}
            publication={app.publication}
            consoles={consoles}
            terminalFont={look.terminalFont}
            theme={look.theme}
          />
        }
      />
    </InFlightProvider>
  );
}
