// Pieces of the agent-sessions subsystem that the frame cannot do without until it lands.
import { translate } from '../i18n/translate';
import { Confirm } from '../kit';

export interface CloseAppConfirmProps {
  onConfirm: () => void;
  onCancel: () => void;
}

// Not a bare placeholder: without a confirm button the window could never be closed.
export function CloseAppConfirm({ onConfirm, onCancel }: CloseAppConfirmProps) {
  return (
    <Confirm
      framed={false}
      title={translate('app.closeTitle')}
      cancelLabel={translate('app.closeCancel')}
      confirmLabel={translate('app.closeAction')}
      destructive
      onCancel={onCancel}
      onConfirm={onConfirm}
    >
      <p>{translate('app.closeMessage')}</p>
    </Confirm>
  );
}
