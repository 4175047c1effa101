import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import type { AgentProfile } from './types';
import { useProfiles } from './useProfiles';

const profile = (id: string): AgentProfile => ({ id, name: id, command: id, args: [], resume: { kind: 'none' } });

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

async function mounted() {
  const hook = renderHook(() => useProfiles());
  await waitFor(() => expect(bridge.listeners('profile_missing')).toBe(1));
  await act(async () => undefined);
  return hook;
}

describe('useProfiles', () => {
  it('lists at mount, and shows a failed listing as the error text', async () => {
    bridge.answer('profiles_list', [profile('a'), profile('b')]);
    const listed = await mounted();
    expect(listed.result.current.profiles.map((p) => p.id)).toEqual(['a', 'b']);
    expect(listed.result.current.error).toBeNull();
    listed.unmount();

    bridge.reject('profiles_list', 'the folder cannot be read');
    const failed = await mounted();
    expect(failed.result.current.error).toBe('the folder cannot be read');
    expect(failed.result.current.profiles).toEqual([]);
    act(() => failed.result.current.clearError());
    expect(failed.result.current.error).toBeNull();
  });

  it.each([
    [
      'save',
      'profile_save',
      { id: 'my-agent', name: 'My Agent' },
      (store: ReturnType<typeof useProfiles>) => store.save(profile('My Agent')),
      { profile: profile('My Agent') },
      { id: 'my-agent', name: 'My Agent' },
    ],
    [
      'remove',
      'profile_delete',
      { affectedThreadIds: ['t1', 't2'] },
      (store: ReturnType<typeof useProfiles>) => store.remove('a'),
      { id: 'a' },
      ['t1', 't2'],
    ],
    [
      'restoreDefaults',
      'profiles_restore_defaults',
      { restored: ['claude'] },
      (store: ReturnType<typeof useProfiles>) => store.restoreDefaults(),
      {},
      ['claude'],
    ],
  ])('%s sends its command, lists again and resolves to the answer', async (_name, command, answer, call, args, expected) => {
    bridge.answer('profiles_list', [profile('a')]);
    const { result } = await mounted();
    bridge.answer(command, answer);
    bridge.answer('profiles_list', [profile('a'), profile('z')]);
    let resolved: unknown;
    await act(async () => {
      resolved = await call(result.current);
    });
    expect(resolved).toEqual(expected);
    expect(bridge.callsOf(command)).toEqual([args]);
    expect(bridge.callsOf('profiles_list')).toHaveLength(2);
    expect(result.current.profiles.map((p) => p.id)).toEqual(['a', 'z']);
  });

  it('rejects when the command or the listing after it fails, without touching the error', async () => {
    bridge.answer('profiles_list', [profile('a')]);
    const { result } = await mounted();
    const invalid = { kind: 'profileInvalid', message: 'x', data: { id: 'a', reason: 'no' } };
    bridge.reject('profile_save', invalid);
    await expect(act(() => result.current.save(profile('a')))).rejects.toBe(invalid);
    expect(bridge.callsOf('profiles_list')).toHaveLength(1);

    bridge.answer('profile_delete', { affectedThreadIds: [] });
    bridge.reject('profiles_list', 'gone');
    await expect(act(() => result.current.remove('a'))).rejects.toBe('gone');
    expect(result.current.error).toBeNull();
  });

  it('reload shows a failed listing as the error instead of rejecting', async () => {
    bridge.answer('profiles_list', [profile('a')]);
    const { result } = await mounted();
    bridge.reject('profiles_list', 'gone');
    await act(() => result.current.reload());
    expect(result.current.error).toBe('gone');
    expect(result.current.profiles.map((p) => p.id)).toEqual(['a']);
  });

  it('keeps only the newest listing when an older one answers late', async () => {
    const listing = bridge.hold('profiles_list');
    const { result } = await mounted();
    bridge.answer('profile_save', profile('b'));
    let saving: Promise<unknown> = Promise.resolve();
    act(() => {
      saving = result.current.save(profile('b'));
    });
    await waitFor(() => expect(listing.pending()).toBe(2));
    // The listing at mount is the oldest one held.
    await act(async () => listing.resolve([profile('a')]));
    expect(result.current.profiles).toEqual([]);
    await act(async () => {
      listing.resolve([profile('a'), profile('b')]);
      await saving;
    });
    expect(result.current.profiles.map((p) => p.id)).toEqual(['a', 'b']);
  });

  it('marks the threads of each profile_missing event for the life of the page', async () => {
    bridge.answer('profiles_list', []);
    const { result } = await mounted();
    act(() => {
      bridge.emit('profile_missing', { threadId: 't1', profileId: 'gone' });
      bridge.emit('profile_missing', { threadId: 't2', profileId: 'gone' });
      bridge.emit('profile_missing', null);
    });
    expect(result.current.missingFor).toEqual({ t1: 'gone', t2: 'gone' });
  });
});
