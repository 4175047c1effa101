// The changes of a development thread's worktrees, with the gestures that tidy them before a
// proposal. Discarding asks first: it cannot be undone.
import { useState } from 'react';
import { translate } from '../../i18n/translate';
import { Button, Confirm } from '../../kit';
import { gitAdd, gitCommit, gitDiscard, gitExclude, gitUnstage } from '../api';
import type { MountedRoot } from '../GitTab';
import { isReading } from '../model';
import { NoRootsText } from '../../files/NoRootsText';
import { useGit } from '../useGit';
import { useGitWrites } from '../useGitWrites';
import { useStableList } from '../useStableList';
import { ChangesRoot } from './ChangesRoot';
import type { ChangeRow } from './model';

export interface ChangesPanelProps {
  roots: readonly MountedRoot[];
  dangling?: boolean;
  onPropose?: () => void;
  developmentName?: string;
}

interface PendingDiscard {
  root: string;
  row: ChangeRow;
}

export function ChangesPanel({ roots, dangling = false, onPropose, developmentName }: ChangesPanelProps) {
  const folders = useStableList(roots.map((root) => root.worktree));
  const git = useGit(folders);
  const writes = useGitWrites(git.refresh);
  const [pending, setPending] = useState<PendingDiscard | null>(null);

  const confirmDiscard = () => {
    if (!pending) return;
    setPending(null);
    void writes.run(pending.root, translate('gitPanel.discarding'), () => gitDiscard(pending.root, pending.row.path));
  };

  const untracked = pending?.row.state === 'untracked';

  return (
    <section className="changes-panel">
      {onPropose && developmentName !== undefined && (
        <Button aria-label={translate('development.proposeOf', { name: developmentName })} onClick={onPropose}>
          {translate('development.propose')}
        </Button>
      )}
      {folders.length === 0 ? (
        <NoRootsText dangling={dangling} />
      ) : (
        folders.map((root) => {
          const status = git.statusByRoot[root];
          return (
            <ChangesRoot
              key={root}
              root={root}
              status={status}
              reading={isReading(status !== undefined, git.inFlight[root] === true)}
              writing={writes.writing[root]}
              writeError={writes.writeError[root]}
              onAdd={(path) => void writes.run(root, translate('gitPanel.adding'), () => gitAdd(root, path))}
              onUnstage={(path) => void writes.run(root, translate('gitPanel.unstaging'), () => gitUnstage(root, path))}
              onExclude={(path, scope) =>
                void writes.run(root, translate('gitPanel.excluding'), () => gitExclude(root, path, scope))
              }
              onDiscard={(row) => setPending({ root, row })}
              onCommit={(message) => writes.run(root, translate('gitPanel.committing'), () => gitCommit(root, message))}
            />
          );
        })
      )}
      {pending && (
        <Confirm
          title={translate('gitPanel.discardTitle')}
          severity="severe"
          destructive
          cancelLabel={translate('common.cancelLower')}
          confirmLabel={untracked ? translate('gitPanel.delete') : translate('gitPanel.discard')}
          onCancel={() => setPending(null)}
          onConfirm={confirmDiscard}
        >
          <p>
            {untracked
              ? translate('gitPanel.deleteQuestion', { path: pending.row.path })
              : translate('gitPanel.discardQuestion', { path: pending.row.path })}
          </p>
          <p>{translate('gitPanel.cannotUndo')}</p>
        </Confirm>
      )}
    </section>
  );
}
