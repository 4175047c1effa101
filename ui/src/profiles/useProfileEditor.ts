// The profile editor's state while the dialog is open: what is selected, the edits kept per
// listed profile, the one new draft, the notice, and the actions on them.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { translate } from '../i18n/translate';
import { errorText } from '../lib/errors';
import { previewSlug } from '../lib/slug';
import { waitingSetupCheck, waitingSetupRepair } from './commands';
import {
  DEFAULT_WAITING_FILE,
  DEFAULT_WORKING_FILE,
  channelProblem,
  duplicateForm,
  emptyForm,
  formToProfile,
  profileToForm,
  sameProfileForm,
  type ProfileForm,
} from './model';
import type { AgentProfile, SetupStatus } from './types';

export type GroupName = 'identity' | 'launch' | 'resume' | 'briefing' | 'watching';
export type Selection = { kind: 'none' } | { kind: 'listed'; id: string } | { kind: 'draft' };

export interface ProfileEditorActions {
  onSave: (profile: AgentProfile) => Promise<AgentProfile>;
  onDelete: (id: string) => Promise<string[]>;
  onRestoreDefaults: () => Promise<string[]>;
  /** Lists again; never rejects. */
  onReload?: () => Promise<void>;
  onUnsavedChanges: (unsaved: boolean) => void;
}

const FIRST_OPEN: Record<GroupName, boolean> = {
  identity: true,
  launch: true,
  resume: true,
  briefing: false,
  watching: false,
};

const NONE: Selection = { kind: 'none' };

function without<T>(map: Record<string, T>, key: string): Record<string, T> {
  if (!Object.prototype.hasOwnProperty.call(map, key)) return map;
  const next = { ...map };
  delete next[key];
  return next;
}

export function useProfileEditor(profiles: readonly AgentProfile[], actions: ProfileEditorActions) {
  const { onSave, onDelete, onRestoreDefaults, onReload, onUnsavedChanges } = actions;
  const [selection, setSelection] = useState<Selection>(NONE);
  const [kept, setKept] = useState<Record<string, ProfileForm>>({});
  const [draft, setDraft] = useState<{ draft: ProfileForm; baseline: ProfileForm } | null>(null);
  const [open, setOpen] = useState(FIRST_OPEN);
  const [notice, setNotice] = useState<string | null>(null);
  const [pendingDelete, setPendingDelete] = useState<string | null>(null);
  const [pendingReplace, setPendingReplace] = useState<string | null>(null);
  const [lastSetup, setLastSetup] = useState<{ profileId: string; status: SetupStatus } | null>(null);
  const [busy, setBusy] = useState(false);
  const [pendingInstall, setPendingInstall] = useState<AgentProfile | null>(null);
  const [autoSelected, setAutoSelected] = useState(false);

  useEffect(() => {
    if (autoSelected || profiles.length === 0) return;
    setAutoSelected(true);
    const first = profiles[0];
    if (first) setSelection((current) => (current.kind === 'none' ? { kind: 'listed', id: first.id } : current));
  }, [autoSelected, profiles]);

  const listed = selection.kind === 'listed' ? (profiles.find((profile) => profile.id === selection.id) ?? null) : null;
  const form: ProfileForm | null =
    selection.kind === 'draft'
      ? (draft?.draft ?? null)
      : listed
        ? (kept[listed.id] ?? profileToForm(listed))
        : null;

  const unsaved = useMemo(() => {
    if (draft && !sameProfileForm(draft.draft, draft.baseline)) return true;
    return profiles.some((profile) => {
      const edit = kept[profile.id];
      return edit !== undefined && !sameProfileForm(edit, profileToForm(profile));
    });
  }, [draft, kept, profiles]);

  useEffect(() => {
    onUnsavedChanges(unsaved);
  }, [unsaved, onUnsavedChanges]);

  const clearPending = () => {
    setPendingDelete(null);
    setPendingReplace(null);
  };

  const select = (id: string) => {
    setSelection({ kind: 'listed', id });
    clearPending();
    setNotice(null);
  };
  const selectDraft = () => {
    setSelection({ kind: 'draft' });
    clearPending();
  };
  const startNew = () => {
    setDraft({ draft: emptyForm(), baseline: emptyForm() });
    selectDraft();
    setNotice(null);
  };
  const duplicate = () => {
    if (!listed) return;
    setDraft({ draft: duplicateForm(listed), baseline: duplicateForm(listed) });
    selectDraft();
    setNotice(translate('profile.notice.duplicating'));
  };

  const edit = (patch: Partial<ProfileForm>) => {
    if (selection.kind === 'draft') {
      setDraft((current) => (current ? { ...current, draft: { ...current.draft, ...patch } } : current));
    } else if (listed) {
      setKept((current) => ({ ...current, [listed.id]: { ...(current[listed.id] ?? profileToForm(listed)), ...patch } }));
    }
    setPendingReplace(null);
  };

  const send = (shown: ProfileForm) => {
    const fromDraft = selection.kind === 'draft';
    setPendingReplace(null);
    onSave(formToProfile(shown)).then(
      (saved) => {
        if (fromDraft) setDraft(null);
        setKept((current) => without(current, saved.id));
        setSelection({ kind: 'listed', id: saved.id });
        setNotice(translate('profile.notice.saved', { name: saved.name }));
      },
      (failure: unknown) => setNotice(errorText(failure)),
    );
  };

  /** The listed profile a save of the shown form would be written over, other than itself. */
  const replaced = (shown: ProfileForm): AgentProfile | null => {
    const slug = previewSlug(shown.id.trim());
    const own = selection.kind === 'listed' ? selection.id : null;
    return profiles.find((profile) => profile.id === slug && profile.id !== own) ?? null;
  };

  const save = () => {
    if (!form) return;
    const problem = channelProblem(form);
    if (problem !== null) {
      setNotice(problem);
      return;
    }
    const target = replaced(form);
    if (target) {
      setPendingDelete(null);
      setPendingReplace(target.id);
      return;
    }
    send(form);
  };
  const confirmReplace = () => {
    if (form) send(form);
  };

  const askDelete = () => {
    if (!listed) return;
    setPendingReplace(null);
    setPendingDelete(listed.id);
  };
  const confirmDelete = () => {
    const id = pendingDelete;
    if (id === null) return;
    setPendingDelete(null);
    onDelete(id).then(
      (affected) => {
        setSelection(NONE);
        setKept((current) => without(current, id));
        setNotice(
          affected.length === 0
            ? translate('profile.notice.deleted', { id })
            : translate('profile.notice.deletedWithThreads', { id, count: affected.length, threads: affected.join(', ') }),
        );
      },
      (failure: unknown) => setNotice(errorText(failure)),
    );
  };

  const restoreMissing = () => {
    onRestoreDefaults().then(
      (restored) =>
        setNotice(
          restored.length === 0
            ? translate('profile.notice.nothingWasMissing')
            : translate('profile.notice.restored', { restored: restored.join(', ') }),
        ),
      (failure: unknown) => setNotice(errorText(failure)),
    );
  };

  // The watching commands take the profile as listed: what is installed or checked is what
  // sessions read, never an unsaved form.
  const checkWatching = () => {
    if (!listed || busy) return;
    const profile = listed;
    setBusy(true);
    setNotice(null);
    waitingSetupCheck(profile)
      .then(
        (status) => setLastSetup({ profileId: profile.id, status }),
        (failure: unknown) => setNotice(errorText(failure)),
      )
      .finally(() => setBusy(false));
  };

  const install = () => {
    const profile = pendingInstall;
    if (!profile || busy) return;
    setPendingInstall(null);
    setBusy(true);
    waitingSetupRepair(profile)
      .then(
        (answer) => {
          setLastSetup({ profileId: profile.id, status: answer.status });
          setNotice(translate('profile.notice.watchingInstalled', { name: profile.name }));
          // The installation rewrote the profile's channel files: a form still holding the old
          // ones would write them back on its next save and undo the installation.
          const repaired = answer.profile;
          setKept((current) => {
            const edit = current[profile.id];
            if (!edit || !repaired) return current;
            return {
              ...current,
              [profile.id]: {
                ...edit,
                waitingFile: repaired.waitingFile ?? DEFAULT_WAITING_FILE,
                workingFile: repaired.workingFile ?? DEFAULT_WORKING_FILE,
                source: repaired,
              },
            };
          });
          return onReload?.();
        },
        (failure: unknown) => setNotice(errorText(failure)),
      )
      .finally(() => setBusy(false));
  };

  const toggle = useCallback((group: GroupName) => setOpen((current) => ({ ...current, [group]: !current[group] })), []);

  return {
    selection,
    listed,
    form,
    draft: draft?.draft ?? null,
    open,
    notice,
    pendingDelete,
    pendingReplace,
    lastSetup,
    busy,
    pendingInstall: pendingInstall && lastSetup?.profileId === pendingInstall.id ? pendingInstall : null,
    select,
    selectDraft,
    startNew,
    duplicate,
    edit,
    save,
    confirmReplace,
    cancelReplace: () => setPendingReplace(null),
    askDelete,
    confirmDelete,
    cancelDelete: () => setPendingDelete(null),
    restoreMissing,
    checkWatching,
    askInstall: setPendingInstall,
    install,
    cancelInstall: () => setPendingInstall(null),
    toggle,
  };
}

export type ProfileEditorState = ReturnType<typeof useProfileEditor>;
