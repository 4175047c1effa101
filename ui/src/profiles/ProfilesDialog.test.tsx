import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../i18n/translate';
import { errorText } from '../lib/errors';
import { previewSlug } from '../lib/slug';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { ProfilesDialog } from './ProfilesDialog';
import type { AgentProfile, SetupStatus } from './types';

const profile = (id: string, extra: Partial<AgentProfile> = {}): AgentProfile => ({
  id,
  name: id.toUpperCase(),
  command: `${id}-cli`,
  args: [],
  resume: { kind: 'none' },
  waitingFile: '.agent/waiting',
  workingFile: '.agent/working',
  ...extra,
});

const WATCHED = profile('watched', {
  args: ['--fast'],
  waitingSetup: { file: '.agent/waiting', workingFile: '.agent/working', steps: [{ kind: 'file', path: '~/.w/hook', content: 'x' }] },
});

/** A profile store in memory, shaped like the window's: every change lists again. */
function renderDialog(initial: AgentProfile[], options: { affected?: string[]; restored?: string[] } = {}) {
  const calls = { save: vi.fn(), remove: vi.fn(), close: vi.fn(), reload: vi.fn() };
  let current = initial;
  function Harness() {
    const [profiles, setProfiles] = useState(initial);
    const list = (next: AgentProfile[]) => {
      current = next;
      setProfiles(next);
    };
    return (
      <ProfilesDialog
        profiles={profiles}
        onSave={async (saved) => {
          calls.save(saved);
          const stored = { ...saved, id: previewSlug(saved.id) };
          list([...current.filter((p) => p.id !== stored.id), stored]);
          return stored;
        }}
        onDelete={async (id) => {
          calls.remove(id);
          list(current.filter((p) => p.id !== id));
          return options.affected ?? [];
        }}
        onRestoreDefaults={async () => options.restored ?? []}
        onReload={async () => {
          calls.reload();
        }}
        onClose={calls.close}
      />
    );
  }
  render(<Harness />);
  return calls;
}

const button = (name: string) => screen.getByRole('button', { name });
const idField = () => screen.queryByLabelText<HTMLInputElement>(translate('profile.field.id'));
const field = (key: string) => screen.getByLabelText<HTMLInputElement>(translate(key));
const type = (input: HTMLElement, value: string) => fireEvent.change(input, { target: { value } });
const settle = () => act(async () => undefined);
const notice = () => document.querySelector('.profile-footer > .notice')?.textContent ?? null;
const rows = () => screen.getAllByRole('button').filter((b) => b.classList.contains('profile-row'));
const openGroup = (key: string) => fireEvent.click(screen.getByRole('button', { name: new RegExp(translate(key)) }));

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

describe('ProfilesDialog', () => {
  it('selects the first profile once per opening, not again after a delete', async () => {
    const calls = renderDialog([profile('a'), profile('b')]);
    expect(idField()?.value).toBe('a');
    expect(idField()).toBeDisabled();
    fireEvent.click(button(translate('common.deleteLower')));
    const confirm = screen.getByRole('alertdialog');
    expect(confirm).toHaveTextContent(`Delete a${translate('profile.confirm.deleteAfter')}`);
    fireEvent.click(within(confirm).getByRole('button', { name: translate('common.deleteLower') }));
    await settle();
    expect(calls.remove).toHaveBeenCalledWith('a');
    expect(idField()).toBeNull();
    expect(rows().map((row) => row.textContent)).toEqual(['Bb-cli']);
    expect(notice()).toBe(translate('profile.notice.deleted', { id: 'a' }));
    for (const name of ['common.deleteLower', 'common.duplicateLower', 'common.saveLower']) {
      expect(button(translate(name))).toBeDisabled();
    }
  });

  it('starts empty with nothing selected, and a new profile can still be made', async () => {
    const calls = renderDialog([]);
    expect(idField()).toBeNull();
    expect(button(translate('common.saveLower'))).toBeDisabled();
    fireEvent.click(button(translate('profile.new')));
    type(field('profile.field.id'), 'My Agent');
    type(field('profile.field.command'), 'agent');
    fireEvent.click(button(translate('common.saveLower')));
    await settle();
    expect(calls.save).toHaveBeenCalledWith(expect.objectContaining({ id: 'My Agent', name: 'My Agent' }));
    // Selected under the id as saved, which is the listed one now.
    expect(idField()?.value).toBe('my-agent');
    expect(idField()).toBeDisabled();
    expect(rows()).toHaveLength(1);
    expect(notice()).toBe(translate('profile.notice.saved', { name: 'My Agent' }));
  });

  it('keeps one draft: a new profile replaces the old draft without asking', () => {
    renderDialog([profile('a')]);
    fireEvent.click(button(translate('profile.new')));
    type(field('profile.field.id'), 'first');
    fireEvent.click(button(translate('profile.new')));
    expect(idField()?.value).toBe('');
    expect(rows()).toHaveLength(2);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('keeps edits across switching, and they all count for the discard question', () => {
    const calls = renderDialog([profile('a'), profile('b')]);
    const name = () => field('profile.field.name');
    type(name(), 'Edited A');
    fireEvent.click(rows()[1]!);
    expect(name().value).toBe('B');
    fireEvent.click(rows()[0]!);
    expect(name().value).toBe('Edited A');

    fireEvent.click(button(translate('common.cancelLower')));
    expect(screen.getByRole('alertdialog', { name: translate('profile.discard.question') })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: translate('common.saveLower') })).toBeNull();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(calls.close).not.toHaveBeenCalled();

    // Undoing the edit of a leaves nothing unsaved until b is edited.
    type(name(), 'A');
    fireEvent.click(rows()[1]!);
    type(field('profile.field.command'), 'other');
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(button(translate('profile.discard.keepEditing')));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: translate('common.closeLower') }));
    fireEvent.click(button(translate('profile.discard.discard')));
    expect(calls.close).toHaveBeenCalledTimes(1);
  });

  it('closes at once without unsaved changes; an untouched duplicate is none', () => {
    const calls = renderDialog([profile('a')]);
    fireEvent.click(button(translate('common.duplicateLower')));
    expect(idField()?.value).toBe('');
    expect(field('profile.field.name').value).toBe('A');
    expect(notice()).toBe(translate('profile.notice.duplicating'));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(calls.close).toHaveBeenCalledTimes(1);
  });

  it('turns a save with a channel problem into a notice and sends nothing', () => {
    const calls = renderDialog([profile('a')]);
    openGroup('profile.setup.region');
    type(field('profile.field.waitingFile'), '  ');
    expect(screen.getByRole('alert')).toHaveTextContent(translate('profile.channelProblem.noWaiting'));
    const save = button(translate('common.saveLower'));
    expect(save).toBeEnabled();
    fireEvent.click(save);
    expect(notice()).toBe(translate('profile.channelProblem.noWaiting'));
    expect(calls.save).not.toHaveBeenCalled();
  });

  it('asks before a new profile is written over a listed one', async () => {
    const calls = renderDialog([profile('a'), profile('b')]);
    fireEvent.click(button(translate('common.duplicateLower')));
    type(field('profile.field.id'), 'B');
    fireEvent.click(button(translate('common.saveLower')));
    const question = screen.getByRole('alertdialog', { name: translate('profile.confirm.replaceTitle', { id: 'b' }) });
    expect(calls.save).not.toHaveBeenCalled();
    fireEvent.click(within(question).getByRole('button', { name: translate('common.cancelLower') }));
    expect(calls.save).not.toHaveBeenCalled();
    fireEvent.click(button(translate('common.saveLower')));
    fireEvent.click(button(translate('profile.confirm.replace')));
    await settle();
    expect(calls.save).toHaveBeenCalledWith(expect.objectContaining({ id: 'B', name: 'A', command: 'a-cli' }));
  });

  it.each<[string, { affected?: string[]; restored?: string[] }, string, string]>([
    [
      'a delete that leaves threads without their profile',
      { affected: ['t1', 't2'] },
      'common.deleteLower',
      translate('profile.notice.deletedWithThreads', { id: 'a', count: 2, threads: 't1, t2' }),
    ],
    ['a restore with nothing missing', { restored: [] }, 'profile.restoreMissing', translate('profile.notice.nothingWasMissing')],
    ['a restore', { restored: ['claude', 'codex'] }, 'profile.restoreMissing', translate('profile.notice.restored', { restored: 'claude, codex' })],
  ])('tells %s', async (_name, options, action, text) => {
    renderDialog([profile('a')], options);
    fireEvent.click(button(translate(action)));
    const confirm = screen.queryByRole('alertdialog');
    if (confirm) fireEvent.click(within(confirm).getByRole('button', { name: translate('common.deleteLower') }));
    await settle();
    expect(notice()).toBe(text);
  });

  it('offers watching only for a listed profile with a waiting setup', () => {
    renderDialog([profile('a'), WATCHED]);
    openGroup('profile.setup.region');
    expect(screen.queryByRole('button', { name: translate('profile.watching') })).toBeNull();
    fireEvent.click(rows()[1]!);
    expect(button(translate('profile.watching'))).toBeInTheDocument();
  });

  it('checks and installs the profile as listed while its form has edits', async () => {
    const missing: SetupStatus = { profileReady: false, steps: [{ path: '~/.w/hook', describe: 'the hook', satisfied: false }], verified: 'unknown' };
    const ready: SetupStatus = { profileReady: true, steps: [{ path: '~/.w/hook', describe: 'the hook', satisfied: true }], verified: 'unknown' };
    const check = bridge.hold('waiting_setup_check');
    bridge.answer('waiting_setup_repair', { profile: WATCHED, status: ready });
    const calls = renderDialog([WATCHED]);
    type(field('profile.field.command'), 'edited');
    openGroup('profile.setup.region');
    fireEvent.click(button(translate('profile.watching')));
    expect(button(translate('profile.watching'))).toBeDisabled();
    await act(async () => check.resolve(missing));
    expect(bridge.callsOf('waiting_setup_check')).toEqual([{ profile: WATCHED }]);
    const panel = screen.getByRole('region', { name: translate('profile.setup.region') });
    expect(panel).toHaveTextContent(translate('profile.setup.noChannelsYet'));
    expect(panel).toHaveTextContent(`${translate('profile.setup.stepMissing')} the hook ~/.w/hook`);

    fireEvent.click(within(panel).getByRole('button', { name: translate('common.install') }));
    const confirm = screen.getByRole('alertdialog', { name: translate('profile.setup.region') });
    expect(confirm).toHaveTextContent('~/.w/hook');
    fireEvent.click(within(confirm).getByRole('button', { name: translate('common.install') }));
    await settle();
    expect(bridge.callsOf('waiting_setup_repair')).toEqual([{ profile: WATCHED }]);
    expect(notice()).toBe(translate('profile.notice.watchingInstalled', { name: 'WATCHED' }));
    expect(calls.reload).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('region', { name: translate('profile.setup.region') })).toHaveTextContent(
      translate('profile.setup.ready'),
    );
    expect(field('profile.field.command').value).toBe('edited');
  });

  it('shows a failed check as the notice, the native text as it stands', async () => {
    const unbuilt = { kind: 'notImplemented', message: 'not implemented yet: waiting setup' };
    bridge.reject('waiting_setup_check', unbuilt);
    renderDialog([WATCHED]);
    openGroup('profile.setup.region');
    fireEvent.click(button(translate('profile.watching')));
    await settle();
    expect(notice()).toBe(errorText(unbuilt));
    bridge.reject('waiting_setup_check', 'invalid args `{}` for command `waiting_setup_check`: bad');
    fireEvent.click(button(translate('profile.watching')));
    await settle();
    expect(notice()).toBe('invalid args `{}` for command `waiting_setup_check`: bad');
  });
});
