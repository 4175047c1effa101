// The stage of the active thread: its tab strip over the tab body. The session area with every
// thread's agent terminal sits outside the views keyed by the active thread, so switching
// threads never re-creates a terminal; the tasks, git, requests and file views are the active
// thread's, each shown only while its tab is active.
import { Fragment, useCallback, useState, type ReactNode } from 'react';
import { GIT_TAB, tabKey, tabsOf, type TabsMap } from '../app/tabs';
import { lazyComponent } from '../lib/lazyComponent';
import type { ThreadRoots } from '../governance/roots';
import { translate } from '../i18n/translate';
import { EmptyText } from '../kit';
import type { Thread } from '../threads/types';
import { diffTargetOf } from './model';
import { StageTabs } from './StageTabs';
import './workspace.css';

const FileEditor = lazyComponent(() => import('../files/FileEditor').then((m) => m.FileEditor));
const GitTab = lazyComponent(() => import('../git/GitTab').then((m) => m.GitTab));
const DiffTab = lazyComponent(() => import('../git/DiffTab').then((m) => m.DiffTab));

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
  requestsOpen?: boolean;
  onCloseRequests?: (threadId: string) => void;
  pendingCount?: number;
  onRestart?: (threadId: string) => void;
  onStop?: (threadId: string) => void;
  /** Every thread's terminals, kept mounted whichever thread is active. */
  sessionArea?: ReactNode;
  /** The active thread's task panel and request history, given its tab state. */
  threadViews?: (threadId: string, active: string | null) => ReactNode;
}

function TabViews(props: StageProps & { threadId: string }) {
  const { threadId, activeRoots, gitOpen, onOpenDiff: passOpenDiff } = props;
  const state = tabsOf(props.tabs, threadId);
  // How often each change was opened from the git view: opening it again reads its patch anew,
  // where the tab alone would only come back with the patch of its first opening.
  const [opened, setOpened] = useState<Readonly<Record<string, number>>>({});
  const onOpenDiff = useCallback(
    (thread: string, root: string, path: string, staged: boolean) => {
      const key = tabKey({ root, path, diff: { staged } });
      setOpened((current) => ({ ...current, [key]: (current[key] ?? 0) + 1 }));
      passOpenDiff(thread, root, path, staged);
    },
    [passOpenDiff],
  );
  return (
    <>
      {props.threadViews?.(threadId, state.active)}
      {gitOpen && (
        <GitTab
          threadId={threadId}
          roots={activeRoots.roots}
          dangling={activeRoots.dangling}
          visible={state.active === GIT_TAB}
          onOpenDiff={onOpenDiff}
          onOpenCommit={props.onOpenCommit}
        />
      )}
      {state.files.map((tab) => {
        const key = tabKey(tab);
        const hidden = state.active !== key;
        const target = diffTargetOf(tab);
        return target ? (
          <DiffTab key={key} root={tab.root} target={target} hidden={hidden} opened={opened[key] ?? 0} />
        ) : (
          <FileEditor key={key} root={tab.root} path={tab.path} hidden={hidden} threadId={threadId} />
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
          requestsOpen={props.requestsOpen}
          onCloseRequests={props.onCloseRequests}
          pendingCount={props.pendingCount}
          onRestart={props.onRestart}
          onStop={props.onStop}
        />
      )}
      <div className="stage-body tab-body">
        {props.sessionArea}
        {props.threads.length === 0 && <EmptyText className="hint">{translate('thread.noneYet')}</EmptyText>}
        {activeId !== null && (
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
