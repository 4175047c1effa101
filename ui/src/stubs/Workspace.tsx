// The workspace's place until the sessions subsystem lands: the four regions and their
// dividers as the layout defines them, each region showing only its placeholder.
import type { ReactNode } from 'react';
import { RailHead } from '../frame/RailHead';
import { Shell } from '../frame/Shell';
import { translate } from '../i18n/translate';
import { Divider } from '../layout/Divider';
import { flexRegion, LAYOUT_MINIMUMS, maxRegionWidth, regionWidth, type SizedRegion } from '../layout/model';
import { RegionAside } from '../layout/RegionAside';
import type { LayoutHandle } from '../layout/useLayout';
import { tabsOf, type TabsMap } from '../app/tabs';
import { FileEditor, FileTree } from './files';
import type { ThreadRoots } from './helpers';
import { Placeholder } from './Placeholder';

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
  tabs: TabsMap;
  onOpenFile: (threadId: string, root: string, path: string) => void;
  [prop: string]: unknown;
}

function Stage({ activeId, tabs }: { activeId: string | null; tabs: TabsMap }) {
  const state = activeId === null ? null : tabsOf(tabs, activeId);
  const file = state?.files.find((tab) => !tab.diff && `${tab.root} ${tab.path}` === state.active);
  if (!file) return <Placeholder name="Stage" />;
  return <FileEditor key={`${file.root} ${file.path}`} root={file.root} path={file.path} />;
}

export function Workspace(props: WorkspaceProps) {
  const { layout: handle, aside, treeHeader, output, stageRef, onRefresh, projectNote, activeId, activeRoots } = props;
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
        <Placeholder name="ProjectTree" />
      </RailHead>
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
      <main className="stage" ref={stageRef} data-collapsed={layout.stageCollapsed || undefined}>
        <div className="stage-body">
          <Stage activeId={activeId} tabs={props.tabs} />
        </div>
        {output}
      </main>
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
