// Asks before a file tab whose text was edited and not saved is closed.
import { translate } from '../i18n/translate';
import { Confirm } from '../kit';

export interface UnsavedTabConfirmProps {
  /** The file's path relative to its root. */
  path: string;
  onKeep: () => void;
  onDiscard: () => void;
}

export function UnsavedTabConfirm({ path, onKeep, onDiscard }: UnsavedTabConfirmProps) {
  return (
    <Confirm
      className="file-close-unsaved"
      title={translate('file.closeUnsavedTitle', { path })}
      cancelLabel={translate('file.keepEditing')}
      confirmLabel={translate('file.discardAndClose')}
      destructive
      onCancel={onKeep}
      onConfirm={onDiscard}
    >
      <p>{translate('file.closeUnsavedMessage')}</p>
    </Confirm>
  );
}
