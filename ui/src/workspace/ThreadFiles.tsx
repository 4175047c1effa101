// The tree panel's files: the active thread's roots in one file tree that lives as long as the
// workspace, so listings, open folders and failures survive a change of thread.
import { FileTree } from '../files/FileTree';
import type { ThreadRoots } from '../governance/roots';
import { translate } from '../i18n/translate';
import { EmptyText } from '../kit';

export interface ThreadFilesProps {
  activeId: string | null;
  activeRoots: ThreadRoots;
  onOpenFile: (threadId: string, root: string, path: string) => void;
}

export function ThreadFiles({ activeId, activeRoots, onOpenFile }: ThreadFilesProps) {
  if (activeId === null) return <EmptyText>{translate('thread.pickOne')}</EmptyText>;
  return <FileTree roots={activeRoots.roots} threadId={activeId} dangling={activeRoots.dangling} onOpen={(root, path) => onOpenFile(activeId, root, path)} />;
}
