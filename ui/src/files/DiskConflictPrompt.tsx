// Asks before a save replaces a file that changed on disk since the editor read it.
import { translate } from '../i18n/translate';
import { Confirm } from '../kit';
import type { DiskConflict } from './useFileDocument';

export interface DiskConflictPromptProps {
  conflict: DiskConflict;
  onOverwrite: () => void;
  onCancel: () => void;
}

export function DiskConflictPrompt({ conflict, onOverwrite, onCancel }: DiskConflictPromptProps) {
  return (
    <Confirm
      framed={false}
      className="file-conflict"
      title={translate('file.conflictTitle')}
      cancelLabel={translate('common.cancelLower')}
      confirmLabel={translate('file.overwrite')}
      destructive
      onCancel={onCancel}
      onConfirm={onOverwrite}
    >
      <p>
        {conflict.reason === 'changed'
          ? translate('file.changedOnDisk')
          : translate('file.uncheckedOnDisk', { error: conflict.error })}
      </p>
    </Confirm>
  );
}
