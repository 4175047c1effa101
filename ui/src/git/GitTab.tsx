// The git tab of a thread: one status block per mounted root, watched while the tab shows.
import { translate } from '../i18n/translate';
import { gitAdd, gitCommit, gitExclude, gitFetch, gitPrCreate, gitPush } from './api';
import { isReading } from './model';
import { NoRootsText } from '../files/NoRootsText';
import { RootGitStatus } from './RootGitStatus';
import { useGit } from './useGit';
import { useGitWrites } from './useGitWrites';
import { useStableList } from './useStableList';

/** A root the thread mounts; only its worktree folder matters here. */
export interface MountedRoot {
  worktree: string;
}

export interface GitTabProps {
  threadId: string;
  roots: readonly MountedRoot[];
  dangling?: boolean;
  visible: boolean;
  onOpenDiff: (threadId: string, root: string, path: string, staged: boolean) => void;
  onOpenCommit: (threadId: string, root: string, sha: string) => void;
}

const NONE: readonly string[] = [];

export function GitTab({ threadId, roots, dangling = false, visible, onOpenDiff, onOpenCommit }: GitTabProps) {
  const folders = useStableList(roots.map((root) => root.worktree));
  // Hidden, the tab watches nothing; shown again, it watches and reloads every root.
  const git = useGit(visible ? folders : NONE);
  const writes = useGitWrites(git.refresh);

  return (
    <div className="git-tab" style={{ display: visible ? 'flex' : 'none' }}>
      {folders.length === 0 ? (
        <NoRootsText dangling={dangling} />
      ) : (
        folders.map((root) => {
          const status = git.statusByRoot[root];
          const run = (label: string, gesture: () => Promise<unknown>) => writes.run(root, label, gesture);
          return (
            <RootGitStatus
              key={root}
              root={root}
              status={status}
              log={git.logByRoot[root]}
              drift={git.drift[root]}
              reading={isReading(status !== undefined, git.inFlight[root] === true)}
              more={git.moreFor(root)}
              rev={git.revByRoot[root]}
              onSetRev={(rev) => git.setRev(root, rev)}
              writing={writes.writing[root]}
              writeError={writes.writeError[root]}
              onLoadMore={() => git.loadMore(root)}
              onOpenDiff={(at, path, staged) => onOpenDiff(threadId, at, path, staged)}
              onOpenCommit={(at, sha) => onOpenCommit(threadId, at, sha)}
              onAdd={(path) => void run(translate('git.adding'), () => gitAdd(root, path))}
              onExclude={(path, scope) => void run('excluyendo', () => gitExclude(root, path, scope))}
              onPush={() => void run('push', () => gitPush(root))}
              onFetch={() => void run('fetch', () => gitFetch(root))}
              onCreatePr={() => void run(translate('git.createPr'), () => gitPrCreate(root))}
              onCommit={(message) => run('confirmando', () => gitCommit(root, message))}
            />
          );
        })
      )}
    </div>
  );
}
