// The profile editor: the rail of listed profiles, the form of the selected one, and a footer
// that shows the discard question, a confirmation, or the actions.
import { translate } from '../i18n/translate';
import { Alert, Button, Confirm, IconButton } from '../kit';
import { canSaveProfile } from './model';
import { ProfileRow } from './parts';
import { ProfileDetail } from './ProfileDetail';
import type { AgentProfile } from './types';
import { useProfileEditor, type ProfileEditorActions, type ProfileEditorState } from './useProfileEditor';

export interface ProfileEditorProps extends ProfileEditorActions {
  profiles: AgentProfile[];
  onRequestClose: () => void;
  asking: boolean;
  onKeepEditing: () => void;
  onDiscard: () => void;
}

function Rail({ profiles, editor }: { profiles: AgentProfile[]; editor: ProfileEditorState }) {
  const { selection, draft } = editor;
  return (
    <div className="profile-rail">
      <header>
        <span className="mq-label">{translate('profile.heading')}</span>
        <span className="profile-count">{profiles.length}</span>
        <IconButton icon="plus" size="sm" label={translate('profile.new')} onClick={editor.startNew} />
      </header>
      <div className="profile-list">
        {profiles.map((profile) => (
          <ProfileRow
            key={profile.id}
            name={profile.name}
            command={profile.command}
            active={selection.kind === 'listed' && selection.id === profile.id}
            onSelect={() => editor.select(profile.id)}
          />
        ))}
        {draft && (
          <ProfileRow
            name={draft.name}
            command={draft.command}
            active={selection.kind === 'draft'}
            onSelect={editor.selectDraft}
          />
        )}
      </div>
      <footer>
        <Button size="sm" variant="ghost" onClick={editor.restoreMissing}>
          {translate('profile.restoreMissing')}
        </Button>
      </footer>
    </div>
  );
}

function Footer({ editor, props }: { editor: ProfileEditorState; props: ProfileEditorProps }) {
  const { form, listed, pendingDelete, pendingReplace } = editor;
  if (props.asking) {
    return (
      <Confirm
        framed={false}
        destructive
        title={translate('profile.discard.question')}
        cancelLabel={translate('profile.discard.keepEditing')}
        confirmLabel={translate('profile.discard.discard')}
        onCancel={props.onKeepEditing}
        onConfirm={props.onDiscard}
      >
        <p>{translate('profile.discard.question')}</p>
      </Confirm>
    );
  }
  if (pendingDelete !== null) {
    return (
      <Confirm
        framed={false}
        destructive
        title={`${translate('profile.confirm.deleteBefore')} ${pendingDelete}`}
        cancelLabel={translate('common.cancelLower')}
        confirmLabel={translate('common.deleteLower')}
        onCancel={editor.cancelDelete}
        onConfirm={editor.confirmDelete}
      >
        <p>
          {translate('profile.confirm.deleteBefore')} <strong>{pendingDelete}</strong>
          {translate('profile.confirm.deleteAfter')} <em>{translate('profile.confirm.missingProfile')}</em>
          {translate('profile.confirm.deleteEnd')}
        </p>
      </Confirm>
    );
  }
  if (pendingReplace !== null) {
    return (
      <Confirm
        framed={false}
        destructive
        title={translate('profile.confirm.replaceTitle', { id: pendingReplace })}
        cancelLabel={translate('common.cancelLower')}
        confirmLabel={translate('profile.confirm.replace')}
        onCancel={editor.cancelReplace}
        onConfirm={editor.confirmReplace}
      >
        <p>{translate('profile.confirm.replaceText', { id: pendingReplace })}</p>
      </Confirm>
    );
  }
  return (
    <div className="actions">
      <div className="start">
        <Button variant="destructive" disabled={!listed} onClick={editor.askDelete}>
          {translate('common.deleteLower')}
        </Button>
        <Button disabled={!listed} onClick={editor.duplicate}>
          {translate('common.duplicateLower')}
        </Button>
      </div>
      <div className="end">
        <Button onClick={props.onRequestClose}>{translate('common.cancelLower')}</Button>
        <Button variant="primary" disabled={!form || !canSaveProfile(form)} onClick={editor.save}>
          {translate('common.saveLower')}
        </Button>
      </div>
    </div>
  );
}

export function ProfileEditor(props: ProfileEditorProps) {
  const editor = useProfileEditor(props.profiles, props);
  return (
    <section className="profile-editor">
      <Rail profiles={props.profiles} editor={editor} />
      {editor.form ? <ProfileDetail editor={editor} form={editor.form} /> : <div className="profile-detail" />}
      <div className="profile-footer">
        {editor.notice !== null && (
          <Alert tone="info" selectable className="notice">
            {editor.notice}
          </Alert>
        )}
        <Footer editor={editor} props={props} />
      </div>
    </section>
  );
}
