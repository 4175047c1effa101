// One root of the changes panel: its branch, a commit form and one row per changed path with
// the gestures its state allows. While a gesture of the root runs, every button waits.
import { useState } from 'react';
import { translate } from '../../i18n/translate';
import { Alert, Badge, Button, EmptyText, PanelHeader, Row, Text } from '../../kit';
import type { ExcludeScope, RootStatus } from '../api';
import { CommitForm } from '../CommitForm';
import { changeRows, rowActions, type ChangeRow, type RowAction } from './model';

export interface ChangesRootProps {
  root: string;
  status: RootStatus | undefined;
  reading: boolean;
  writing: string | undefined;
  writeError: string | undefined;
  onAdd: (path: string) => void;
  onUnstage: (path: string) => void;
  onExclude: (path: string, scope: ExcludeScope) => void;
  onDiscard: (row: ChangeRow) => void;
  onCommit: (message: string) => Promise<boolean>;
}

const ACTION_TEXT: Readonly<Record<RowAction, () => string>> = {
  add: () => translate('gitPanel.add'),
  unstage: () => translate('gitPanel.unstage'),
  exclude: () => translate('gitPanel.exclude'),
  discard: () => translate('gitPanel.discard'),
};

const ACTION_LABEL: Readonly<Record<RowAction, (path: string) => string>> = {
  add: (path) => translate('gitPanel.addOf', { path }),
  unstage: (path) => translate('gitPanel.unstageOf', { path }),
  exclude: (path) => translate('gitPanel.excludeOf', { path }),
  discard: (path) => translate('gitPanel.discardOf', { path }),
};

export function ChangesRoot(props: ChangesRootProps) {
  const { root, status, reading, writing, writeError } = props;
  const [formOpen, setFormOpen] = useState(false);
  const [excluding, setExcluding] = useState<string | null>(null);
  const busy = writing !== undefined;
  const busyTitle = busy ? translate('gitPanel.busy', { what: writing }) : undefined;
  const rows = status ? changeRows(status) : [];

  const exclude = (path: string, scope: ExcludeScope) => {
    setExcluding(null);
    props.onExclude(path, scope);
  };

  const actionButton = (row: ChangeRow, action: RowAction) => {
    if (action === 'exclude' && excluding === row.path) {
      return (
        <span key={action}>
          <Button size="sm" disabled={busy} title={busyTitle} onClick={() => exclude(row.path, 'local')}>
            {translate('gitPanel.excludeLocal')}
          </Button>
          <Button size="sm" disabled={busy} title={busyTitle} onClick={() => exclude(row.path, 'repository')}>
            {translate('gitPanel.excludeRepository')}
          </Button>
        </span>
      );
    }
    const run = {
      add: () => props.onAdd(row.path),
      unstage: () => props.onUnstage(row.path),
      exclude: () => setExcluding(row.path),
      discard: () => props.onDiscard(row),
    }[action];
    return (
      <Button
        key={action}
        size="sm"
        variant={action === 'discard' ? 'destructive' : 'secondary'}
        aria-label={ACTION_LABEL[action](row.path)}
        disabled={busy}
        title={busyTitle}
        onClick={run}
      >
        {ACTION_TEXT[action]()}
      </Button>
    );
  };

  const body = () => {
    if (!status) return reading ? <EmptyText>{translate('gitPanel.reading')}</EmptyText> : null;
    if (rows.length === 0) return <EmptyText>{translate('gitPanel.clean')}</EmptyText>;
    return (
      <ul>
        {rows.map((row) => (
          <Row
            as="li"
            small
            key={row.path}
            end={
              <>
                <span className={`state ${row.state}`}>{translate(`gitPanel.state.${row.state}`)}</span>
                <Text variant="caption">{translate(`gitPanel.where.${row.where}`)}</Text>
                <span className="actions">{rowActions(row).map((action) => actionButton(row, action))}</span>
              </>
            }
          >
            <code className="mq-mono path">{row.path}</code>
          </Row>
        ))}
      </ul>
    );
  };

  return (
    <section className="root" aria-label={translate('gitPanel.rootOf', { root })}>
      <PanelHeader
        title={
          <code className="mq-mono" title={root}>
            {status?.branch ?? ''}
          </code>
        }
        actions={
          <>
            <Text variant="caption" className="path">
              {root}
            </Text>
            {busy && (
              <Badge tone="working" role="status">
                {writing}
              </Badge>
            )}
            <Button size="sm" disabled={busy} title={busyTitle} aria-expanded={formOpen} onClick={() => setFormOpen((open) => !open)}>
              {translate('gitPanel.commit')}
            </Button>
          </>
        }
      />
      {formOpen && (
        <CommitForm
          busy={busyTitle}
          onCommit={async (message) => {
            const committed = await props.onCommit(message);
            if (committed) setFormOpen(false);
            return committed;
          }}
        />
      )}
      {body()}
      {writeError !== undefined && (
        <Alert tone="error" selectable>
          {writeError}
        </Alert>
      )}
    </section>
  );
}
