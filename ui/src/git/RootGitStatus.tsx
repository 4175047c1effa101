// One root of the git tab: its branch and divergence, gestures, changes, commit form and log.
import { useId, useState } from 'react';
import { translate } from '../i18n/translate';
import { Alert, Badge, Button, EmptyText, IconButton, PanelHeader } from '../kit';
import type { BranchDrift, Commit, ExcludeScope, FileChange, RootStatus } from './api';
import { BranchMenu } from './BranchMenu';
import { ChangeList } from './ChangeList';
import { CommitForm } from './CommitForm';
import { GitLog } from './log/GitLog';
import { revisionFor, rootDisplayName } from './model';
import { useBranchMenu } from './useBranchMenu';

export interface RootGitStatusProps {
  root: string;
  status: RootStatus | undefined;
  log: readonly Commit[] | undefined;
  drift: BranchDrift | undefined;
  reading: boolean;
  more: boolean;
  rev: string | undefined;
  onSetRev: (rev: string | null) => void;
  writing: string | undefined;
  writeError: string | undefined;
  onLoadMore: () => void;
  onOpenDiff: (root: string, path: string, staged: boolean) => void;
  onOpenCommit: (root: string, sha: string) => void;
  onAdd: (path: string) => void;
  onExclude: (path: string, scope: ExcludeScope) => void;
  onPush: () => void;
  onFetch: () => void;
  onCreatePr: () => void;
  onCommit: (message: string) => Promise<boolean>;
}

export function RootGitStatus(props: RootGitStatusProps) {
  const { root, status, drift, reading, writing, writeError } = props;
  const titleId = useId();
  const [formOpen, setFormOpen] = useState(false);
  const [excluding, setExcluding] = useState<string | null>(null);
  const menu = useBranchMenu(root);
  const shownBranch = props.rev ?? status?.branch ?? '';

  const unstagedActions = (change: FileChange) => {
    if (excluding === change.path) {
      const choose = (scope: ExcludeScope) => {
        setExcluding(null);
        props.onExclude(change.path, scope);
      };
      return (
        <span className="exclude-scopes">
          <Button variant="link" size="sm" onClick={() => choose('local')}>
            {translate('git.excludeLocal')}
          </Button>
          <Button variant="link" size="sm" onClick={() => choose('repository')}>
            {translate('git.excludeInRepo')}
          </Button>
          <IconButton icon="close" size="sm" label={translate('git.unexclude')} onClick={() => setExcluding(null)} />
        </span>
      );
    }
    return (
      <span className="git-actions">
        <Button variant="link" size="sm" onClick={() => props.onAdd(change.path)}>
          {translate('common.addLower')}
        </Button>
        <Button variant="link" size="sm" onClick={() => setExcluding(change.path)}>
          {translate('git.exclude')}
        </Button>
      </span>
    );
  };

  const actions = (
    <>
      {status && (
        <Button variant="link" size="sm" className="branch-pick" aria-label={translate('git.pickLogBranch')} onClick={menu.toggle}>
          <code className="branch mq-mono">{shownBranch}</code>
        </Button>
      )}
      {status && status.ahead > 0 && <Badge tone="ok">↑{status.ahead}</Badge>}
      {status && status.behind > 0 && <Badge tone="warn">↓{status.behind}</Badge>}
      {writing !== undefined && (
        <Badge tone="working" className="writing" role="status">
          {writing}…
        </Badge>
      )}
      {status && (
        <span className="git-actions">
          <Button variant="link" size="sm" onClick={props.onFetch}>
            {translate('git.fetch')}
          </Button>
          <Button variant="link" size="sm" onClick={props.onPush}>
            {translate('git.push')}
          </Button>
          <Button variant="link" size="sm" aria-expanded={formOpen} onClick={() => setFormOpen((open) => !open)}>
            {translate('git.commit')}
          </Button>
          <Button variant="link" size="sm" onClick={props.onCreatePr}>
            {translate('git.createPr')}
          </Button>
        </span>
      )}
    </>
  );

  return (
    <section className="root-status" aria-labelledby={titleId}>
      <PanelHeader
        id={titleId}
        title={
          <span className="root-name" title={root}>
            {rootDisplayName(root)}
          </span>
        }
        actions={actions}
      />
      {status && menu.branches && (
        <BranchMenu
          branches={menu.branches}
          shown={shownBranch}
          checkedOut={status.branch}
          onChoose={(branch) => {
            menu.close();
            props.onSetRev(revisionFor(branch, status.branch));
          }}
        />
      )}
      {drift && (
        <Alert tone="warning" className="drift">
          {translate('git.driftBefore')} <code>{drift.actual}</code> {translate('git.driftAfter')} <code>{drift.expected}</code>.
        </Alert>
      )}
      {writeError !== undefined && (
        <Alert tone="error" selectable>
          {writeError}
        </Alert>
      )}
      {reading && (
        <EmptyText className="reading" role="status">
          {translate('git.readingStatus')}
        </EmptyText>
      )}
      {status && (
        <>
          <ChangeList
            title={translate('git.staged')}
            changes={status.staged}
            onOpen={(path) => props.onOpenDiff(root, path, true)}
          />
          {formOpen && <CommitForm onCommit={props.onCommit} />}
          <ChangeList
            title={translate('git.unstaged')}
            changes={status.unstaged}
            onOpen={(path) => props.onOpenDiff(root, path, false)}
            actions={unstagedActions}
          />
          {status.staged.length === 0 && status.unstaged.length === 0 && <EmptyText>{translate('git.noChanges')}</EmptyText>}
          <GitLog
            root={root}
            commits={props.log ?? []}
            currentBranch={status.branch}
            more={props.more}
            onLoadMore={props.onLoadMore}
            onOpenCommit={props.onOpenCommit}
          />
        </>
      )}
    </section>
  );
}
