// The confirmations of the agent sessions: closing the window, restarting and stopping a
// thread's session.
import { useEffect, useState } from 'react';
import { translate } from '../i18n/translate';
import { Alert, Confirm, Dialog, Field, Select } from '../kit';
import { profilesList } from '../profiles/commands';
import type { UnsavedEntry } from '../app/unsavedOnClose';
import type { SessionBook } from './useSessionBook';

type ProfileOption = { id: string; name?: string };

export interface CloseAppConfirmProps {
  /** Files with unsaved edits, named so that closing never loses typed work unasked. */
  unsaved?: readonly UnsavedEntry[];
  onConfirm: () => void;
  onCancel: () => void;
}

export function CloseAppConfirm({ unsaved = [], onConfirm, onCancel }: CloseAppConfirmProps) {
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
      {unsaved.length > 0 && (
        <>
          <p>{translate('app.closeUnsaved')}</p>
          <ul className="mq-confirm-paths">
            {unsaved.map((entry, index) => (
              <li key={`${index}:${entry.path}`}>
                <code className="mq-mono">{entry.path}</code> {translate('app.closeUnsavedIn', { thread: entry.thread })}
              </li>
            ))}
          </ul>
        </>
      )}
    </Confirm>
  );
}

export interface RestartSessionConfirmProps {
  profiles: readonly ProfileOption[];
  profileId: string;
  onProfileIdChange: (profileId: string) => void;
  onConfirm: () => void;
  onCancel: () => void;
}

export function RestartSessionConfirm({ profiles, profileId, onProfileIdChange, onConfirm, onCancel }: RestartSessionConfirmProps) {
  // A profile the list does not hold (still being read, or gone since) stays the choice shown;
  // otherwise the select would show another agent while the restart asks for this one.
  const options = profileId === '' || profiles.some((profile) => profile.id === profileId) ? profiles : [{ id: profileId }, ...profiles];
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
          {options.map((profile) => (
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

/**
 * The restart dialog. Profiles are read each time it opens: one made since the window opened is
 * offered, and the thread's own stays chosen. A thread without a profile gets the first one.
 */
function RestartDialog({ book, dialog }: { book: SessionBook; dialog: NonNullable<SessionBook['restartDialog']> }) {
  const [profiles, setProfiles] = useState<ProfileOption[]>([]);
  const { setRestartProfile } = book;
  const unchosen = dialog.profileId === '';
  useEffect(() => {
    let open = true;
    profilesList().then(
      (answer) => {
        if (open) setProfiles(Array.isArray(answer) ? answer : []);
      },
      () => undefined,
    );
    return () => {
      open = false;
    };
  }, []);
  const first = profiles[0]?.id;
  useEffect(() => {
    if (unchosen && first !== undefined) setRestartProfile(first);
  }, [unchosen, first, setRestartProfile]);
  return (
    <Dialog title={translate('session.restartTitle')} onClose={book.cancelRestart}>
      <RestartSessionConfirm
        profiles={profiles}
        profileId={dialog.profileId}
        onProfileIdChange={setRestartProfile}
        onConfirm={() => void book.confirmRestart()}
        onCancel={book.cancelRestart}
      />
    </Dialog>
  );
}

/** The restart and stop dialogs of the session book, while one is asked. */
export function SessionDialogHosts({ book }: { book: SessionBook }) {
  return (
    <>
      {book.restartDialog && <RestartDialog book={book} dialog={book.restartDialog} />}
      {book.stopDialog !== null && (
        <Dialog title={translate('session.stopTitle')} onClose={book.cancelStop}>
          <StopSessionConfirm onConfirm={book.confirmStop} onCancel={book.cancelStop} />
        </Dialog>
      )}
    </>
  );
}
