// The question before a thread is deleted and the report of a deletion that did not end clean.
import { translate } from '../i18n/translate';
import { Alert, Button, Confirm } from '../kit';
import { deletionConfirmLabel, deletionQuestionAfter, type DeletedRoots } from './deletion';
import { PathList } from './PathList';
import type { DeletionFailure, PendingDeletion } from './useThreadDeletion';

export interface ThreadDeletionConfirmProps {
  pending: PendingDeletion | null;
  onConfirm: (id: string, confirmDirty: boolean, confirmUnmerged: boolean) => void;
  onCancel: () => void;
  /**
   * The worktrees the deletion touches: a development's role thread works in the development's,
   * which its deletion keeps, and the question says so.
   */
  roots?: DeletedRoots;
}

export function ThreadDeletionConfirm({ pending, onConfirm, onCancel, roots = 'own' }: ThreadDeletionConfirmProps) {
  if (pending === null || pending.stage !== 'confirm') return null;
  const { id, dirty, unmerged } = pending;
  const plain = dirty.length === 0 && unmerged.length === 0;
  return (
    <Confirm
      framed={false}
      title={translate('deletion.region')}
      severity={unmerged.length > 0 ? 'severe' : 'warning'}
      cancelLabel={translate('common.cancelLower')}
      confirmLabel={deletionConfirmLabel(dirty.length, unmerged)}
      destructive
      onCancel={onCancel}
      onConfirm={() => onConfirm(id, dirty.length > 0, unmerged.length > 0)}
    >
      {plain && (
        <p>
          {translate('deletion.confirmBefore')} <strong>{id}</strong>
          {deletionQuestionAfter(roots)}
        </p>
      )}
      {unmerged.length > 0 && (
        <Alert tone="severe">
          <p>
            <strong>{id}</strong> {translate('deletion.unmergedWarning')}
          </p>
          <ul className="mq-confirm-paths">
            {unmerged.map((entry, index) => (
              <li key={`${index}:${entry.repo}`}>
                <code className="mq-mono">{entry.repo}</code>{' '}
                <em>
                  {entry.unknown
                    ? translate('deletion.couldNotBeChecked', { reason: entry.unknown })
                    : entry.ahead === 1
                      ? translate('deletion.commitOne', { count: 1 })
                      : translate('deletion.commitMany', { count: entry.ahead })}
                </em>
              </li>
            ))}
          </ul>
        </Alert>
      )}
      {dirty.length > 0 && (
        <Alert tone="warning">
          <p>
            <strong>{id}</strong>{' '}
            {dirty.length === 1 ? translate('deletion.dirtyOne', { count: 1 }) : translate('deletion.dirtyMany', { count: dirty.length })}
          </p>
          <ul className="mq-confirm-paths">
            {dirty.map((path, index) => (
              <li key={`${index}:${path}`}>
                <code className="mq-mono">{path}</code>
              </li>
            ))}
          </ul>
        </Alert>
      )}
    </Confirm>
  );
}

export interface ThreadDeletionFailureProps {
  failure: DeletionFailure | null;
  onRetry?: (id: string) => void;
}

export function ThreadDeletionFailure({ failure, onRetry }: ThreadDeletionFailureProps) {
  if (failure === null) return null;
  return (
    <Alert tone="error" selectable>
      {failure.message}
      <PathList heading={translate('deletion.stillOnDisk')} paths={failure.paths} />
      {onRetry && !failure.deleted && (
        <Button size="sm" variant="destructive" onClick={() => onRetry(failure.id)}>
          {translate('deletion.retry')}
        </Button>
      )}
    </Alert>
  );
}
