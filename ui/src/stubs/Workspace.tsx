// The workspace's place until the sessions subsystem lands: the four regions and their
// dividers as the layout defines them; the rail shows the project tree with the thread deletion
// flow, the tree panel the active thread's files and the stage its git view and open tabs, the
// other regions only their placeholders.
import { useState, type ReactNode } from 'react';
import { ProposeDialog, type ProposeTarget } from '../developments/ProposeDialog';
import { RailHead } from '../frame/RailHead';
import { Shell } from '../frame/Shell';
import { translate } from '../i18n/translate';
import { Divider } from '../layout/Divider';
import { flexRegion, LAYOUT_MINIMUMS, maxRegionWidth, regionWidth, type SizedRegion } from '../layout/model';
import { RegionAside } from '../layout/RegionAside';
import type { LayoutHandle } from '../layout/useLayout';
import type { TabsMap } from '../app/tabs';
import { Stage } from '../workspace/Stage';
import { FileTree } from './files';
import type { ThreadRoots } from '../governance/roots';
import { Placeholder } from './Placeholder';
import type { Project, Thread } from './types';
import type { Development } from '../developments/types';
import { Dialog } from '../kit';
import { ProjectTree, type FocusedDevelopment } from '../projects/tree/ProjectTree';
import type { RootDirty, RootMerge } from '../threads/model';
import { ThreadDeletionConfirm, ThreadDeletionFailure } from '../threads/ThreadDeletion';
import { useThreadDeletion } from '../threads/useThreadDeletion';

export interface WorkspaceProps {
  layout: LayoutHandle;
  aside?: ReactNode;
  treeHeader?: ReactNode;
  output?: ReactNode;
  stageRef: (element: HTMLElement | null) => void;
  onRefresh?: () => void;
  projectNote?: string | null;
  activeId: string | null;
  activeRoots: ThreadRoots;
  threads: Thread[];
  tabs: TabsMap;
  onOpenFile: (threadId: string, root: string, path: string) => void;
  onOpenDiff: (threadId: string, root: string, path: string, staged: boolean) => void;
  onOpenCommit: (threadId: string, root: string, sha: string) => void;
  onCloseTab: (threadId: string, key: string) => void;
  onActivateTab: (threadId: string, key: string | null) => void;
  gitOpen: boolean;
  onCloseGit: (threadId: string) => void;
  projects: Project[];
  orphanThreadIds: string[];
  onSelectThread: (threadId: string | null) => void;
  onDeleteThread: (id: string, confirmDirty: boolean, confirmUnmerged: boolean) => Promise<unknown>;
  dirtyRoots: (id: string) => Promise<RootDirty[]>;
  unmergedRoots: (id: string) => Promise<RootMerge[]>;
  onMoveThread: (threadId: string, projectId: string | null) => void;
  missingFor: Record<string, string>;
  launching: Record<string, true>;
  collapsed: Record<string, true>;
  onToggleCollapsed: (key: string) => void;
  closingProjects: ReadonlySet<string>;
  deletingDevelopmentFor: Record<string, true>;
  onFocusProject: (projectId: string | null) => void;
  onOpenConsole: (projectId: string) => void;
  focusedDevelopment: FocusedDevelopment | null;
  onFocusDevelopment: (focus: FocusedDevelopment | null) => void;
  onRetireDevelopment: (projectId: string, developmentId: string) => void;
  onDevelopmentPieces: (development: Development) => void;
  [prop: string]: unknown;
}

export function Workspace(props: WorkspaceProps) {
  const { layout: handle, aside, treeHeader, output, stageRef, onRefresh, projectNote, activeId, activeRoots } = props;
  const [proposeTarget, setProposeTarget] = useState<ProposeTarget | null>(null);
  const deletion = useThreadDeletion({ onDelete: props.onDeleteThread, dirtyRoots: props.dirtyRoots, unmergedRoots: props.unmergedRoots });
  const { layout, available } = handle;
  const flex = flexRegion(layout);
  const dividerOf = (region: SizedRegion) => ({
    divider: region,
    width: regionWidth(layout, region),
    min: LAYOUT_MINIMUMS[region],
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
  return (
    <Shell ref={handle.shellRef} flex={flex}>
      <RailHead
        collapsed={layout.railCollapsed}
        onRefresh={onRefresh}
        governanceRefresh={{ blockedReason: translate('rail.whyNoActiveThread'), onRequest: () => undefined }}
        note={projectNote ?? undefined}
        aside={aside}
      >
        <ProjectTree
          projects={props.projects}
          threads={props.threads}
          orphanIds={props.orphanThreadIds}
          activeThreadId={activeId}
          collapsed={props.collapsed}
          onToggleCollapsed={props.onToggleCollapsed}
          missingFor={props.missingFor}
          launchingFor={props.launching}
          deletingFor={deletion.deleting}
          deletingDevelopmentFor={props.deletingDevelopmentFor}
          closingProjects={props.closingProjects}
          onSelectThread={props.onSelectThread}
          onDeleteThread={deletion.ask}
          onMoveThread={props.onMoveThread}
          onFocusProject={props.onFocusProject}
          onOpenConsole={props.onOpenConsole}
          focusedDevelopment={props.focusedDevelopment}
          onFocusDevelopment={props.onFocusDevelopment}
          onRetireDevelopment={props.onRetireDevelopment}
          onDevelopmentPieces={props.onDevelopmentPieces}
          onDevelopmentPropose={(projectId, development) => setProposeTarget({ projectId, developmentId: development.id })}
        />
        <ThreadDeletionFailure failure={deletion.failure} onRetry={deletion.retry} />
      </RailHead>
      <ProposeDialog projects={props.projects} target={proposeTarget} onClose={() => setProposeTarget(null)} />
      {deletion.pending?.stage === 'confirm' && (
        <Dialog title={translate('thread.delete')} onClose={deletion.cancel}>
          <ThreadDeletionConfirm pending={deletion.pending} onConfirm={deletion.confirm} onCancel={deletion.cancel} />
        </Dialog>
      )}
      <Divider
        {...dividerOf('rail')}
        label={translate('divider.threads')}
        disabled={flex === 'rail'}
        controls={[control('rail', translate('divider.threadsRegion'))]}
      />
      <RegionAside className="tree-panel" collapsed={layout.treeCollapsed} label={translate('divider.governanceRegion')}>
        {treeHeader}
        {activeId === null ? (
          <Placeholder name="FileTree" />
        ) : (
          <FileTree
            key={activeId}
            roots={activeRoots.roots}
            threadId={activeId}
            dangling={activeRoots.dangling}
            onOpen={(root, path) => props.onOpenFile(activeId, root, path)}
          />
        )}
      </RegionAside>
      <Divider
        {...dividerOf('tree')}
        label={translate('divider.governanceAndHistory')}
        disabled={flex === 'tree'}
        controls={[control('tree', translate('divider.governanceRegion')), control('stage', translate('divider.stageRegion'))]}
      />
      <Stage
        threads={props.threads}
        activeId={activeId}
        activeRoots={activeRoots}
        tabs={props.tabs}
        gitOpen={props.gitOpen}
        onActivateTab={props.onActivateTab}
        onCloseTab={props.onCloseTab}
        onCloseGit={props.onCloseGit}
        onOpenDiff={props.onOpenDiff}
        onOpenCommit={props.onOpenCommit}
        collapsed={layout.stageCollapsed}
        stageRef={stageRef}
        output={output}
      />
      <Divider
        {...dividerOf('artifact')}
        label={translate('divider.stageAndArtifact')}
        controls={[control('artifact', translate('divider.artifactRegion'))]}
      />
      <RegionAside className="artifact-region" collapsed={layout.artifactCollapsed} label={translate('artifact.region')}>
        <Placeholder name="Artifact" />
      </RegionAside>
    </Shell>
  );
}
