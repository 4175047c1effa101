// The commit message and its button; a blank message is refused here, before anything is sent.
import { useState } from 'react';
import { translate } from '../i18n/translate';
import { Alert, Button, Field, TextArea } from '../kit';

export interface CommitFormProps {
  onCommit: (message: string) => Promise<boolean>;
  /** Why the button is held (a gesture of the root runs), shown as its tooltip. */
  busy?: string;
}

export function CommitForm({ onCommit, busy }: CommitFormProps) {
  const [message, setMessage] = useState('');
  const [blank, setBlank] = useState(false);

  const commit = async () => {
    if (message.trim() === '') {
      setBlank(true);
      return;
    }
    setBlank(false);
    // Sent as typed: surrounding blanks are the author's.
    if (await onCommit(message)) setMessage('');
  };

  return (
    <div className="commit-form">
      <Field label={translate('git.commitMessage')}>
        <TextArea
          rows={3}
          value={message}
          spellCheck
          onChange={(event) => {
            setMessage(event.target.value);
            if (event.target.value.trim() !== '') setBlank(false);
          }}
        />
      </Field>
      {blank && <Alert tone="warning">{translate('git.writeCommitMessage')}</Alert>}
      <Button
        variant="primary"
        size="sm"
        aria-label={translate('git.commitAction')}
        disabled={busy !== undefined}
        title={busy}
        onClick={() => void commit()}
      >
        {translate('git.commit')}
      </Button>
    </div>
  );
}
