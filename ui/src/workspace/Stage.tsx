// The stage of the active thread: its tab strip over the tab body, where the git view and one
// view per open file, diff or commit tab live, each shown only while its tab is active.
import { Fragment, type ReactNode } from 'react';
import { GIT_TAB, tabKey, tabsOf, type TabsMap } from '../app/tabs';
import { FileEditor } from '../files/FileEditor';
import { DiffTab, GitTab } from '../git';
import type { ThreadRoots } from '../governance/roots';
import { Placeholder } from '../stubs/Placeholder';
import type { Thread } from '../stubs/types';
import { diffTargetOf } from './model';
import { StageTabs } from './StageTabs';
import './workspace.css';

export interface StageProps {
  threads: readonly Thread[];
  activeId: string | null;
  activeRoots: ThreadRoots;
  tabs: TabsMap;
  gitOpen: boolean;
  onActivateTab: (threadId: string, key: string | null) => void;
  onCloseTab: (threadId: string, key: string) => void;
  onCloseGit: (threadId: string) => void;
  onOpenDiff: (threadId: string, root: string, path: string, staged: boolean) => void;
  onOpenCommit: (threadId: string, root: string, sha: string) => void;
  collapsed: boolean;
  stageRef: (element: HTMLElement | null) => void;
  output?: ReactNode;
}

function TabViews(props: StageProps & { threadId: string }) {
  const { threadId, activeRoots, gitOpen } = props;
  const state = tabsOf(props.tabs, threadId);
  return (
    <>
      {state.active === null && <Placeholder name="SessionArea" />}
      {gitOpen && (
        <GitTab
          threadId={threadId}
          roots={activeRoots.roots}
          dangling={activeRoots.dangling}
          visible={state.active === GIT_TAB}
          onOpenDiff={props.onOpenDiff}
          onOpenCommit={props.onOpenCommit}
        />
      )}
      {state.files.map((tab) => {
        const key = tabKey(tab);
        const hidden = state.active !== key;
        const target = diffTargetOf(tab);
        return target ? (
          <DiffTab key={key} root={tab.root} target={target} hidden={hidden} />
        ) : (
          <FileEditor key={key} root={tab.root} path={tab.path} hidden={hidden} />
        );
      })}
    </>
  );
}

export function Stage(props: StageProps) {
  const { activeId, collapsed, stageRef, output } = props;
  const thread = activeId === null ? undefined : props.threads.find((candidate) => candidate.id === activeId);
  return (
    <main className="stage" ref={stageRef} data-collapsed={collapsed || undefined}>
      {activeId !== null && (
        <StageTabs
          threadId={activeId}
          threadName={thread?.name ?? activeId}
          state={tabsOf(props.tabs, activeId)}
          gitOpen={props.gitOpen}
          onActivateTab={props.onActivateTab}
          onCloseTab={props.onCloseTab}
          onCloseGit={props.onCloseGit}
        />
      )}
      <div className="stage-body tab-body">
        {activeId === null ? (
          <Placeholder name="Stage" />
        ) : (
          // Re-created for another thread: its git view, watches and open views start afresh.
          <Fragment key={activeId}>
            <TabViews {...props} threadId={activeId} />
          </Fragment>
        )}
      </div>
      {output}
    </main>
  );
}
