// The question before a project is closed.
import { translate } from '../i18n/translate';
import { Confirm } from '../kit';

export interface CloseProjectConfirmProps {
  name: string;
  onConfirm: () => void;
  onCancel: () => void;
}

export function CloseProjectConfirm({ name, onConfirm, onCancel }: CloseProjectConfirmProps) {
  return (
    <Confirm
      severity="warning"
      title={translate('project.closeConfirm.title', { name })}
      cancelLabel={translate('common.cancel')}
      confirmLabel={translate('menu.file.closeProject')}
      onCancel={onCancel}
      onConfirm={onConfirm}
    >
      <p>{translate('project.closeConfirm.body')}</p>
    </Confirm>
  );
}
