// The active thread's tab strip: its session, its git view while open, and one tab per open
// file, diff or commit.
import { GIT_TAB, tabKey, type TabState } from '../app/tabs';
import { translate } from '../i18n/translate';
import { ButtonTabs } from '../kit';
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
}

export function StageTabs({ threadId, threadName, state, gitOpen, onActivateTab, onCloseTab, onCloseGit }: StageTabsProps) {
  const item = (id: string, rest: Omit<TabItem, 'id' | 'selected' | 'className' | 'closeClassName'>): TabItem => {
    const selected = id === 'session' ? state.active === null : state.active === id;
    return { id, selected, className: selected ? 'active' : undefined, closeClassName: 'close', ...rest };
  };
  // The session's restart and stop buttons, and the tasks and request tabs, come with the
  // screens they belong to.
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
  return <ButtonTabs items={items} variant="stage" className="tab-strip" />;
}
