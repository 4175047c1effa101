// Resetting a thread's governed worktree to start from scratch.
import { useState } from 'react';
import { translate } from '../i18n/translate';
import { Alert, Confirm } from '../kit';
import { errorText } from '../lib/errors';

export interface ResetWorktreeProps {
  name: string;
  worktree: string;
  run: () => Promise<unknown>;
  onDone: () => void;
  onCancel: () => void;
}

/** Stays open after a failure, which can be retried. */
export function ResetWorktree({ name, worktree, run, onDone, onCancel }: ResetWorktreeProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const reset = async () => {
    setBusy(true);
    setError(null);
    try {
      await run();
      onDone();
    } catch (failure) {
      setBusy(false);
      setError(errorText(failure));
    }
  };
  return (
    <Confirm
      title={translate('reset.confirm.title')}
      severity="severe"
      framed={false}
      destructive
      busy={busy}
      cancelLabel={translate('reset.confirm.cancel')}
      confirmLabel={translate('reset.confirm.go')}
      onCancel={onCancel}
      onConfirm={() => void reset()}
    >
      <p>{translate('reset.confirm.question', { name })}</p>
      <Alert tone="severe">{translate('reset.confirm.worktree', { worktree })}</Alert>
      <Alert tone="warning">{translate('reset.confirm.record')}</Alert>
      <Alert tone="warning">{translate('reset.confirm.untracked')}</Alert>
      <Alert tone="warning">{translate('reset.confirm.uncommitted')}</Alert>
      <p className="mq-caption">{translate('reset.confirm.session')}</p>
      {error !== null && (
        <Alert tone="error" selectable>
          {error}
        </Alert>
      )}
    </Confirm>
  );
}
