// The confirmations of the agent sessions: closing the window, restarting and stopping a
// thread's session.
import { translate } from '../i18n/translate';
import { Alert, Confirm, Dialog, Field, Select } from '../kit';
import type { useSessionBook } from './useSessionBook';

export interface CloseAppConfirmProps {
  onConfirm: () => void;
  onCancel: () => void;
}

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

export interface RestartSessionConfirmProps {
  profiles: readonly { id: string; name?: string }[];
  profileId: string;
  onProfileIdChange: (profileId: string) => void;
  onConfirm: () => void;
  onCancel: () => void;
}

export function RestartSessionConfirm({ profiles, profileId, onProfileIdChange, onConfirm, onCancel }: RestartSessionConfirmProps) {
  return (
    <Confirm
      framed={false}
      title={translate('session.restartConfirm')}
      cancelLabel={translate('common.cancelLower')}
      confirmLabel={translate('session.restartAction')}
      destructive
      onCancel={onCancel}
      onConfirm={onConfirm}
    >
      <p>{translate('session.restartAgentEnded')}</p>
      <p>{translate('session.restartWorktreeStays')}</p>
      <Field label={translate('session.restartAgent')}>
        <Select value={profileId} onChange={(event) => onProfileIdChange(event.target.value)}>
          {profiles.map((profile) => (
            <option key={profile.id} value={profile.id}>
              {profile.name || profile.id}
            </option>
          ))}
        </Select>
      </Field>
      <Alert tone="warning" live={false}>
        {translate('session.restartContinues')}
      </Alert>
    </Confirm>
  );
}

export function StopSessionConfirm({ onConfirm, onCancel }: { onConfirm: () => void; onCancel: () => void }) {
  return (
    <Confirm
      framed={false}
      title={translate('session.stopConfirm')}
      cancelLabel={translate('common.cancelLower')}
      confirmLabel={translate('session.stopAction')}
      destructive
      onCancel={onCancel}
      onConfirm={onConfirm}
    >
      <p>{translate('session.stopAgentEnded')}</p>
      <p>{translate('session.stopWorktreeStays')}</p>
    </Confirm>
  );
}

/** The restart and stop dialogs of the session book, while one is asked. */
export function SessionDialogHosts({ book, profiles }: { book: ReturnType<typeof useSessionBook>; profiles: readonly { id: string; name?: string }[] }) {
  return (
    <>
      {book.restartDialog && (
        <Dialog title={translate('session.restartTitle')} onClose={book.cancelRestart}>
          <RestartSessionConfirm
            profiles={profiles}
            profileId={book.restartDialog.profileId}
            onProfileIdChange={book.setRestartProfile}
            onConfirm={() => void book.confirmRestart()}
            onCancel={book.cancelRestart}
          />
        </Dialog>
      )}
      {book.stopDialog !== null && (
        <Dialog title={translate('session.stopTitle')} onClose={book.cancelStop}>
          <StopSessionConfirm onConfirm={book.confirmStop} onCancel={book.cancelStop} />
        </Dialog>
      )}
    </>
  );
}
