// The agent profiles dialog: closing it with unsaved changes asks first.
import { useState } from 'react';
import { translate } from '../i18n/translate';
import { Dialog } from '../kit';
import { ProfileEditor } from './ProfileEditor';
import type { AgentProfile } from './types';
import './profiles.css';

export interface ProfilesDialogProps {
  profiles: AgentProfile[];
  onSave: (profile: AgentProfile) => Promise<AgentProfile>;
  onDelete: (id: string) => Promise<string[]>;
  onRestoreDefaults: () => Promise<string[]>;
  /** Lists again; never rejects. */
  onReload?: () => Promise<void>;
  onClose: () => void;
}

export function ProfilesDialog({ profiles, onSave, onDelete, onRestoreDefaults, onReload, onClose }: ProfilesDialogProps) {
  const [unsaved, setUnsaved] = useState(false);
  const [asking, setAsking] = useState(false);
  const requestClose = () => {
    if (asking) setAsking(false);
    else if (unsaved) setAsking(true);
    else onClose();
  };
  return (
    <Dialog id="profiles" title={translate('profiles.title')} resizable onClose={requestClose}>
      <ProfileEditor
        profiles={profiles}
        onSave={onSave}
        onDelete={onDelete}
        onRestoreDefaults={onRestoreDefaults}
        onReload={onReload}
        onRequestClose={requestClose}
        onUnsavedChanges={setUnsaved}
        asking={asking}
        onKeepEditing={() => setAsking(false)}
        onDiscard={onClose}
      />
    </Dialog>
  );
}
