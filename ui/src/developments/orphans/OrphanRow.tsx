// One entry of a project's worktree folder: its verdict, what would be lost and the acceptances
// that let the user mark it anyway.
import { translate } from '../../i18n/translate';
import { Alert, Badge, Button, Checkbox, Progress, Row } from '../../kit';
import { canRemove, classText, formatSize, heldByRun, heldBySession, isUnmerged, worktreeLabel } from './model';
import type { Acceptances, OrphanWorktree } from './types';

export interface OrphanRowProps {
  worktree: OrphanWorktree;
  accepted: Acceptances;
  marked: boolean;
  busy: boolean;
  beingRemoved: boolean;
  removed: boolean;
  leftBehind: string | undefined;
  threadName: (threadId: string) => string;
  onMark: (on: boolean) => void;
  onAccept: (which: keyof Acceptances, on: boolean) => void;
  onRemove: () => void;
}

function holderText(kind: string, name: string): string {
  if (kind === 'session') return translate('orphans.signal.heldBySession', { name });
  if (kind === 'console') return translate('orphans.signal.heldByConsole', { name });
  return translate('orphans.signal.heldByTerminal', { name });
}

function Signals({ worktree, accepted, busy, threadName, onAccept }: Pick<OrphanRowProps, 'worktree' | 'accepted' | 'busy' | 'threadName' | 'onAccept'>) {
  const unmerged = isUnmerged(worktree);
  const sessions = worktree.heldBy.filter((holder) => holder.kind !== 'run');
  if (worktree.dirty === false && !unmerged && worktree.heldBy.length === 0) return null;
  const disabled = busy || !worktree.removable;
  const acceptance = (which: keyof Acceptances, label: string) => (
    <Checkbox label={label} checked={accepted[which]} disabled={disabled} onChange={(event) => onAccept(which, event.target.checked)} />
  );
  const merge = worktree.merge;
  return (
    <ul className="orphan-signals">
      {worktree.dirty !== false && (
        <li>
          <Badge tone="warn" className="orphan-signal">
            {worktree.dirty === true ? translate('orphans.signal.dirty') : translate('orphans.signal.dirtyUnknown')}
          </Badge>
          {acceptance('dirty', translate('orphans.accept.dirty'))}
        </li>
      )}
      {unmerged && merge && (
        <li>
          <Badge tone="error" className="orphan-signal">
            {merge.unknown !== undefined && merge.unknown !== null
              ? translate('orphans.signal.unknown', { reason: merge.unknown })
              : merge.ahead === 1
                ? translate('orphans.signal.unmergedOne', { count: merge.ahead })
                : translate('orphans.signal.unmergedMany', { count: merge.ahead })}
          </Badge>
          {acceptance('unmerged', translate('orphans.accept.unmerged'))}
        </li>
      )}
      {sessions.map((holder, index) => (
        <li key={`${index}:${holder.kind}:${holder.threadId}`}>
          <Badge tone="warn" className="orphan-signal">
            {holderText(holder.kind, threadName(holder.threadId))}
          </Badge>
        </li>
      ))}
      {heldBySession(worktree) && <li>{acceptance('stop', translate('orphans.accept.stop'))}</li>}
      {heldByRun(worktree) && (
        <li>
          <Badge tone="error" className="orphan-signal">
            {translate('orphans.signal.heldByRun')}
          </Badge>
        </li>
      )}
    </ul>
  );
}

export function OrphanRow(props: OrphanRowProps) {
  const { worktree, accepted, marked, busy, beingRemoved, removed, leftBehind } = props;
  const label = worktreeLabel(worktree);
  const removable = canRemove(worktree, accepted);
  const kind = classText(worktree);
  let size = translate('orphans.size', { files: worktree.files, size: formatSize(worktree.bytes) });
  if (worktree.sizeIncomplete) size += ` ${translate('orphans.sizeIncomplete')}`;
  if (worktree.class === 'unregistered') size += ` · ${translate('orphans.sizeNotCounted')}`;
  return (
    <Row
      as="li"
      className="orphan-row"
      selected={marked}
      start={
        worktree.removable ? (
          <Checkbox
            aria-label={translate('orphans.row.mark', { path: label })}
            checked={marked}
            disabled={busy || !removable}
            onChange={(event) => props.onMark(event.target.checked)}
          />
        ) : (
          <span className="mq-caption">{translate('orphans.row.notRemovable')}</span>
        )
      }
      end={
        <>
          {beingRemoved && (
            <span className="orphan-verdict">
              <span className="mq-caption">{translate('orphans.row.retiring')}</span>
              <Progress />
            </span>
          )}
          {removed && <Badge tone="ok">{translate('orphans.row.removed')}</Badge>}
          {worktree.removable && (
            <Button
              size="sm"
              variant="destructive"
              aria-label={translate('orphans.row.removeAria', { path: label })}
              disabled={busy || !removable}
              onClick={props.onRemove}
            >
              {translate('orphans.row.remove')}
            </Button>
          )}
        </>
      }
      below={
        <>
          {leftBehind !== undefined && (
            <Alert tone="severe" live={false} selectable>
              {translate('orphans.row.stillOnDisk', { reason: leftBehind })}
            </Alert>
          )}
          <p className="orphan-class">{kind ?? ''}</p>
          <p className="orphan-facts">
            <span>{worktree.branch === null ? translate('orphans.noBranch') : translate('orphans.branch', { branch: worktree.branch })}</span>
            <span>{size}</span>
          </p>
          <Signals worktree={worktree} accepted={accepted} busy={busy} threadName={props.threadName} onAccept={props.onAccept} />
          <details className="orphan-evidence">
            <summary>{translate('orphans.evidence')}</summary>
            <ul className="paths mq-selectable">
              {worktree.evidence.map((line, index) => (
                <li key={`${index}:${line}`}>{line}</li>
              ))}
            </ul>
          </details>
        </>
      }
    >
      <code className="orphan-path" title={worktree.path}>
        {label}
      </code>
    </Row>
  );
}
