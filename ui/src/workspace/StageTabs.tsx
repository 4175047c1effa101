// The active thread's tab strip: its session with restart and stop, its tasks, its git view
// and requests while open, and one tab per open file, diff or commit.
import { useRef } from 'react';
import { GIT_TAB, REQUESTS_TAB, TASKS_TAB, tabKey, type TabState } from '../app/tabs';
import { translate } from '../i18n/translate';
import { ButtonTabs, IconButton } from '../kit';
import { useSelectedTabInView, useSidewaysStrip } from '../kit/useStrip';
import type { TabItem } from '../kit/Tabs';
import { tabCloseLabel, tabLabel } from './model';

export interface StageTabsProps {
  threadId: string;
  threadName: string;
  state: TabState;
  gitOpen: boolean;
  onActivateTab: (threadId: string, key: string | null) => void;
  onCloseTab: (threadId: string, key: string) => void;
  onCloseGit: (threadId: string) => void;
  requestsOpen?: boolean;
  onCloseRequests?: (threadId: string) => void;
  pendingCount?: number;
  onRestart?: (threadId: string) => void;
  onStop?: (threadId: string) => void;
}

export function StageTabs(props: StageTabsProps) {
  const { threadId, threadName, state, gitOpen, onActivateTab, onCloseTab, onCloseGit } = props;
  const strip = useRef<HTMLDivElement>(null);
  const item = (id: string, rest: Omit<TabItem, 'id' | 'selected' | 'className' | 'closeClassName'>): TabItem => {
    const selected = id === 'session' ? state.active === null : state.active === id;
    return { id, selected, className: selected ? 'active' : undefined, closeClassName: 'close', ...rest };
  };
  const items: TabItem[] = [
    item('session', {
      icon: 'terminal',
      label: (
        <span className="thread-name" title={threadName}>
          {threadName}
        </span>
      ),
      ariaLabel: translate('session.of', { name: threadName }),
      onSelect: () => onActivateTab(threadId, null),
      actions: (
        <>
          <IconButton icon="restart" size="sm" className="restart" label={translate('session.restart')} onClick={() => props.onRestart?.(threadId)} />
          <IconButton icon="stopped" size="sm" className="stop" label={translate('session.stop')} onClick={() => props.onStop?.(threadId)} />
        </>
      ),
    }),
    item(TASKS_TAB, {
      icon: 'tasks',
      label: threadName,
      ariaLabel: translate('tasks.of', { name: threadName }),
      count: (props.pendingCount ?? 0) > 0 ? props.pendingCount : undefined,
      countClassName: 'pending',
      onSelect: () => onActivateTab(threadId, TASKS_TAB),
    }),
  ];
  if (gitOpen) {
    items.push(
      item(GIT_TAB, {
        icon: 'diff',
        label: translate('tab.git'),
        closeLabel: translate('tab.closeGit'),
        onSelect: () => onActivateTab(threadId, GIT_TAB),
        onClose: () => onCloseGit(threadId),
      }),
    );
  }
  if (props.requestsOpen) {
    items.push(
      item(REQUESTS_TAB, {
        icon: 'terminal',
        label: translate('tab.requests'),
        closeLabel: translate('tab.closeRequests'),
        onSelect: () => onActivateTab(threadId, REQUESTS_TAB),
        onClose: () => props.onCloseRequests?.(threadId),
      }),
    );
  }
  for (const tab of state.files) {
    const key = tabKey(tab);
    items.push(
      item(key, {
        icon: tab.diff ? 'diff' : 'file',
        label: tabLabel(tab),
        closeLabel: tabCloseLabel(tab),
        onSelect: () => onActivateTab(threadId, key),
        onClose: () => onCloseTab(threadId, key),
      }),
    );
  }
  // A tab chosen elsewhere (a file opened from the tree, the git view) may lie past the strip's
  // edge in a narrow stage, and the stage also narrows under it when the artifact region opens or
  // the window shrinks.
  useSelectedTabInView(strip, [threadId, state.active, items.length]);
  useSidewaysStrip(strip);
  return <ButtonTabs ref={strip} items={items} variant="stage" className="tab-strip" />;
}
