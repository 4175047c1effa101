// The actions menu of a thread row: only the entries whose feature is there for the thread.
import { translate } from '../../i18n/translate';
import { ContextMenu } from '../../kit';
import type { ContextMenuItem } from '../../kit/ContextMenu';
import type { Thread } from '../../threads/types';
import type { TreeProviders, ViewKind } from './providers';

export interface ThreadMenuProps {
  thread: Thread;
  at: { x: number; y: number };
  anchor: Element | null;
  providers: TreeProviders;
  onStatement: () => void;
  onView: (kind: ViewKind) => void;
  onClose: () => void;
}

export function threadMenuItems(thread: Thread, providers: TreeProviders, onStatement: () => void, onView: (kind: ViewKind) => void): ContextMenuItem[] {
  const name = thread.name;
  const items: ContextMenuItem[] = [{ label: translate('thread.statement'), name: translate('thread.statementOf', { name }), onSelect: onStatement }];
  const test = providers.specTest?.(thread.id);
  if (test) {
    if (test.live) items.push({ label: translate('thread.testSpecStop'), name: translate('thread.testSpecStopOf', { name }), onSelect: test.run });
    else
      items.push({
        label: translate('thread.testSpec'),
        name: test.reason ? translate('thread.testSpecBlocked', { name, reason: test.reason }) : translate('thread.testSpecOf', { name }),
        disabled: Boolean(test.reason),
        onSelect: test.run,
      });
  }
  const view = (kind: ViewKind, label: string, of: string) => {
    if (providers[kind]?.(thread.id)) items.push({ label: translate(label), name: translate(of, { name }), onSelect: () => onView(kind) });
  };
  view('originTask', 'thread.originTask', 'thread.originTaskOf');
  view('pendingDevelopment', 'thread.pendingDevelopment', 'thread.pendingDevelopmentOf');
  const consoleEntry = providers.threadConsole?.(thread.id);
  if (consoleEntry) items.push({ label: translate('thread.console'), name: translate('thread.consoleOf', { name }), onSelect: consoleEntry.run });
  view('pendingGovernance', 'thread.pendingGovernance', 'thread.pendingGovernanceOf');
  view('pendingTasks', 'thread.pendingTasks', 'thread.pendingTasksOf');
  if (thread.developmentId) {
    const git = providers.threadGitStatus?.(thread.id);
    if (git) items.push({ label: translate('thread.gitStatus'), name: translate('thread.gitStatusOf', { name }), onSelect: git.run });
    const refresh = providers.governanceRefresh?.(thread.id);
    if (refresh)
      items.push({
        label: translate('thread.governanceRefresh'),
        name: refresh.running
          ? translate('thread.governanceRefreshBlocked', { name, reason: translate('pendingDevelopment.whyRefreshing') })
          : translate('thread.governanceRefreshOf', { name }),
        disabled: refresh.running,
        onSelect: refresh.request,
      });
  }
  return items;
}

export function ThreadMenu({ thread, at, anchor, providers, onStatement, onView, onClose }: ThreadMenuProps) {
  return (
    <ContextMenu
      at={at}
      anchor={anchor}
      label={translate('thread.actionsMenuOf', { name: thread.name })}
      items={threadMenuItems(thread, providers, onStatement, onView)}
      onClose={onClose}
    />
  );
}
