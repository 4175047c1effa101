// The main area whenever a project is open or a thread exists: the thread rail with the
// project tree, the active thread's files, the stage with every thread's agent terminal, and
// the artifact region, between three dividers. It owns the window's side of the sessions.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { RailHead } from '../frame/RailHead';
import { Shell } from '../frame/Shell';
import { translate } from '../i18n/translate';
import { Dialog } from '../kit';
import { Divider } from '../layout/Divider';
import { dividerMinimum, flexRegion, maxRegionWidth, regionWidth, type SizedRegion } from '../layout/model';
import { RegionAside } from '../layout/RegionAside';
import { ProjectTree } from '../projects/tree/ProjectTree';
import { noSessionReason } from '../sessions/noSessionReason';
import { useTasksOfThreads } from '../tasks/useTasksOfThreads';
import { openTaskCount } from '../tasks/model';
import { useThreadTasks } from '../tasks/useThreadTasks';
import { ThreadFiles } from './ThreadFiles';
import { ThreadDeletionConfirm, ThreadDeletionFailure } from '../threads/ThreadDeletion';
import { deletedRoots } from '../threads/deletion';
import { useThreadDeletion } from '../threads/useThreadDeletion';
import { ProposeDialog, type ProposeTarget } from '../developments/ProposeDialog';
import { threadRunActions } from '../runs/threadRunActions';
import { ArtifactPanel, artifactBranches, emptyArtifactFor } from './ArtifactPanel';
import { useArtifacts } from './useArtifacts';
import { GitStatusDialog } from './GitStatusDialog';
import { AgentTerminals, SessionArea } from './SessionArea';
import { SessionDialogHosts } from './SessionDialogs';
import { Stage } from './Stage';
import { ThreadViews } from './ThreadViews';
import { useThreadMenus } from './ThreadMenus';
import { useAgentMarks } from './useAgentMarks';
import { useSessionBook } from './useSessionBook';
import type { WorkspaceProps } from './types';
import { useTreeActions } from './useTreeActions';
import { useTreeWiring } from './useTreeWiring';

export type { WorkspaceProps };

export function Workspace(props: WorkspaceProps) {
  const { layout: handle, threads, activeId, activeRoots, onSelectThread, onActivateTab, onError, requests } = props;
  const deletion = useThreadDeletion({ onDelete: props.onDeleteThread, dirtyRoots: props.dirtyRoots, unmergedRoots: props.unmergedRoots });
  const marks = useAgentMarks();
  const [proposeTarget, setProposeTarget] = useState<ProposeTarget | null>(null);
  const [gitStatusFor, setGitStatusFor] = useState<string | null>(null);
  const book = useSessionBook({
    launching: props.launching,
    withoutSession: props.withoutSession,
    onLaunching: props.onLaunching,
    onWithoutSession: props.onWithoutSession,
    onStoppedConsumed: props.onStoppedConsumed,
    onSessionExit: props.onSessionExit,
    onError,
    entryCount: (threadId) => requests.entries(threadId).length,
  });

  const ended = useMemo(() => ({ ...props.withoutSession, ...marks.absent }), [props.withoutSession, marks.absent]);
  const sessionOf = useCallback(
    (id: string) => ({ missingProfile: props.missingFor[id], ended: Boolean(ended[id]) }),
    [props.missingFor, ended],
  );
  const blockedFor: Record<string, string> = {};
  for (const thread of threads) {
    const reason = noSessionReason(sessionOf(thread.id));
    if (reason !== undefined) blockedFor[thread.id] = reason;
  }

  const { record } = requests;
  const reveal = useCallback(
    (threadId: string) => {
      onSelectThread(threadId);
      onActivateTab(threadId, null);
    },
    [onSelectThread, onActivateTab],
  );
  const onSent = useCallback((threadId: string, path: string, text: string) => record(threadId, path, text), [record]);
  const threadTasks = useThreadTasks(activeId, activeId === null ? {} : sessionOf(activeId), (threadId, text) => onSent(threadId, 'taskOrder', text));
  const pendingCount = openTaskCount(threadTasks.tasks);
  const threadIds = useMemo(() => threads.map((thread) => thread.id), [threads]);
  const originTasks = useTasksOfThreads(threadIds);
  const tree = useTreeActions({
    threads,
    projects: props.projects,
    developments: props.developments,
    launchSets: props.launchSets,
    preferences: props.preferences,
    originTasks,
    sessionOf,
    blockedFor,
    liveRuns: props.liveRuns,
    onSent,
    reveal,
    onError,
    onOpenThreadConsole: props.onOpenThreadConsole,
    runOriginTask: props.onRunOriginTask,
  });
  const menus = useThreadMenus({
    threads,
    onRenameThread: props.onRenameThread,
    onCopyName: props.onCopyName,
    onDuplicateThread: props.onDuplicateThread,
    onDelete: deletion.ask,
    onSelectThread,
    onError,
  });

  const wiring = useTreeWiring({
    threads,
    developments: props.developments,
    launchSets: props.launchSets,
    activeId,
    ended,
    runOf: props.vzk?.runOf,
    onSpecify: props.onSpecify,
    onError,
  });
  const runActions = threadRunActions({
    threads,
    developments: props.developments,
    roleSets: props.launchSets,
    deleting: deletion.deleting,
    specTest: props.specTest,
    vzk: props.vzk,
  });

  // A thread being deleted cannot stay active.
  useEffect(() => {
    if (activeId !== null && deletion.deleting.has(activeId)) onSelectThread(null);
  }, [activeId, deletion.deleting, onSelectThread]);

  const activeThread = activeId === null ? undefined : threads.find((thread) => thread.id === activeId);
  const activeTab = activeId === null ? null : (props.tabs[activeId]?.active ?? null);
  const sessionShown = activeId !== null && activeTab === null;
  const governance = activeRoots.roots.find((root) => root.role === 'governance')?.worktree;
  const branches = useMemo(
    () => (activeThread ? artifactBranches(activeThread, props.developments) : []),
    [activeThread, props.developments],
  );
  const found = useArtifacts(governance, branches, activeId !== null && !handle.layout.artifactCollapsed);
  const { artifacts } = found;
  // The region takes width from the stage only for a thread with something to show: not while
  // no thread is selected, nor while a thread's artifacts are still being read, so that no agent
  // starts or sits squeezed beside a region that folds a moment later.
  const { foldEmptyArtifact } = handle;
  const shownFor = useRef<string | null>(null);
  const emptyFor = emptyArtifactFor(activeId, found, shownFor.current);
  useLayoutEffect(() => {
    shownFor.current = emptyFor === null ? activeId : null;
    foldEmptyArtifact(emptyFor);
  }, [activeId, emptyFor, foldEmptyArtifact]);

  const { layout, available } = handle;
  const flex = flexRegion(layout);
  const dividerOf = (region: SizedRegion) => ({
    divider: region,
    width: regionWidth(layout, region),
    min: dividerMinimum(layout, region),
    max: maxRegionWidth(layout, region, available),
    onPointerDown: (event: React.PointerEvent<HTMLDivElement>) => handle.beginDrag(region, event),
    onNudge: (delta: number) => handle.nudge(region, delta),
  });
  const control = (region: 'rail' | 'tree' | 'stage' | 'artifact', label: string) => ({
    region,
    label,
    collapsed: layout[`${region}Collapsed`],
    onToggle: () => handle.toggleRegion(region),
  });

  let turn: 'working' | 'waiting' | undefined;
  if (activeId !== null && marks.working[activeId]) turn = 'working';
  else if (activeId !== null && marks.waiting[activeId]) turn = 'waiting';
  const notice = activeId === null ? undefined : (book.notices[activeId] ?? book.stopErrors[activeId]);

  const threadViews = (threadId: string, active: string | null) => (
    <ThreadViews
      threadId={threadId}
      active={active}
      requestsOpen={props.requestsOpen}
      entries={requests.entries(threadId)}
      cuts={book.cuts[threadId] ?? []}
      tasks={threadTasks}
      vars={props.taskVars}
      project={props.projects.find((project) => project.threadIds.includes(threadId))?.name}
      delivery={props.delivery}
      onShowSession={() => onActivateTab(threadId, null)}
    />
  );

  return (
    <Shell ref={handle.shellRef} flex={flex}>
      <RailHead
        collapsed={layout.railCollapsed}
        onRefresh={props.onRefresh}
        governanceRefresh={wiring.rail}
        note={(props.focusedProjectId ?? null) !== null || props.projects.length === 1 ? (props.projectNote ?? undefined) : undefined}
        aside={props.aside}
      >
        {menus.duplicateEditor}
        <ProjectTree
          projects={props.projects}
          threads={threads}
          orphanIds={props.orphanThreadIds}
          activeThreadId={activeId}
          collapsed={props.collapsed}
          onToggleCollapsed={props.onToggleCollapsed}
          missingFor={props.missingFor}
          launchingFor={props.launching}
          waitingFor={marks.waiting}
          workingFor={marks.working}
          stoppedFor={ended}
          deletingFor={deletion.deleting}
          promptBlockedFor={blockedFor}
          promptSent={props.promptSent}
          deletingDevelopmentFor={props.deletingDevelopmentFor}
          closingProjects={props.closingProjects}
          onSelectThread={onSelectThread}
          onThreadContextMenu={menus.onThreadContextMenu}
          renderThreadRow={menus.renderThreadRow}
          onDeleteThread={deletion.ask}
          onMoveThread={props.onMoveThread}
          onFocusProject={props.onFocusProject}
          focusedProjectId={props.focusedProjectId ?? null}
          onOpenConsole={props.onOpenConsole}
          focusedDevelopment={props.focusedDevelopment}
          onFocusDevelopment={props.onFocusDevelopment}
          onRetireDevelopment={props.onRetireDevelopment}
          onDevelopmentPieces={props.onDevelopmentPieces}
          onDevelopmentPropose={(projectId, development) => setProposeTarget({ projectId, developmentId: development.id })}
          specTest={runActions.specTest}
          vzk={runActions.vzk}
          vzkRunFor={wiring.vzkRunFor}
          specify={wiring.specify}
          governanceRefresh={wiring.governanceRefresh}
          threadGitStatus={(id) => (threads.find((thread) => thread.id === id)?.developmentId ? { run: () => setGitStatusFor(id) } : undefined)}
          {...tree}
        />
        <ThreadDeletionFailure failure={deletion.failure} onRetry={deletion.retry} />
      </RailHead>
      <Divider {...dividerOf('rail')} label={translate('divider.threads')} disabled={flex === 'rail'} controls={[control('rail', translate('divider.threadsRegion'))]} />
      <RegionAside className="tree-panel" collapsed={layout.treeCollapsed} label={translate('divider.governanceRegion')}>
        {props.treeHeader}
        <ThreadFiles activeId={activeId} activeRoots={activeRoots} onOpenFile={props.onOpenFile} />
      </RegionAside>
      <Divider
        {...dividerOf('tree')}
        label={translate('divider.governanceAndHistory')}
        disabled={flex === 'tree'}
        controls={[control('tree', translate('divider.governanceRegion')), control('stage', translate('divider.stageRegion'))]}
      />
      <Stage
        threads={threads}
        activeId={activeId}
        activeRoots={activeRoots}
        tabs={props.tabs}
        gitOpen={props.gitOpen}
        onActivateTab={onActivateTab}
        onCloseTab={props.onCloseTab}
        onCloseGit={props.onCloseGit}
        onOpenDiff={props.onOpenDiff}
        onOpenCommit={props.onOpenCommit}
        requestsOpen={props.requestsOpen}
        onCloseRequests={props.onCloseRequests}
        pendingCount={pendingCount}
        onRestart={(threadId) => book.askRestart(threadId, threads.find((thread) => thread.id === threadId)?.agentProfileId ?? '')}
        onStop={book.askStop}
        collapsed={layout.stageCollapsed}
        stageRef={props.stageRef}
        output={props.output}
        sessionArea={
          <SessionArea notice={sessionShown ? notice : undefined} turn={sessionShown ? turn : undefined}>
            <AgentTerminals
              threadIds={threadIds}
              shownId={sessionShown ? activeId : null}
              frozen={layout.stageCollapsed}
              font={props.terminalFont}
              theme={props.terminalTheme}
              stoppedAtLoad={props.stoppedAtLoad}
              withoutSession={props.withoutSession}
              book={book}
            />
          </SessionArea>
        }
        threadViews={threadViews}
      />
      <Divider {...dividerOf('artifact')} label={translate('divider.stageAndArtifact')} controls={[control('artifact', translate('divider.artifactRegion'))]} />
      <RegionAside className="artifact-region" collapsed={layout.artifactCollapsed} label={translate('artifact.region')}>
        {activeId !== null && artifacts.length > 0 && <ArtifactPanel artifacts={artifacts} />}
      </RegionAside>
      {menus.contextMenu}
      <GitStatusDialog
        thread={gitStatusFor === null ? undefined : threads.find((thread) => thread.id === gitStatusFor)}
        projects={props.projects}
        developments={props.developments}
        onPropose={setProposeTarget}
        onClose={() => setGitStatusFor(null)}
      />
      <ProposeDialog projects={props.projects} target={proposeTarget} onClose={() => setProposeTarget(null)} />
      {deletion.pending?.stage === 'confirm' && (
        <Dialog title={translate('thread.delete')} onClose={deletion.cancel}>
          <ThreadDeletionConfirm
            pending={deletion.pending}
            onConfirm={deletion.confirm}
            onCancel={deletion.cancel}
            roots={deletedRoots(threads, deletion.pending.id)}
          />
        </Dialog>
      )}
      <SessionDialogHosts book={book} />
    </Shell>
  );
}

