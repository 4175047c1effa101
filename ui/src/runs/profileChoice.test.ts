import { describe, expect, it } from 'vitest';
import { profileArgument, profileChoiceFailed, profileChoiceOf, profileCheckRefused, profilesWanted, PROFILE_CHOICE_ASKING } from './profileChoice';

const answer = {
  path: '/k/profiles.toml',
  default: 'std',
  profiles: [
    { id: 'std', phases: [{ phase: 'developer', adapter: 'claude', model: 'm' }] },
    { id: 'fast', phases: [] },
  ],
};

describe('profileChoiceOf', () => {
  it.each([
    ['the default until a check counts', undefined, null, 'std', 'Asking Kestrune to check this profile…', undefined],
    ['an accepted check of the selection', undefined, { profile: 'std', accepted: true }, 'std', undefined, undefined],
    ['a check of another profile does not count', 'fast', { profile: 'std', accepted: true }, 'fast', 'Asking Kestrune to check this profile…', undefined],
    ['a refused check with its output', 'fast', { profile: 'fast', accepted: false, stderr: 'bad\n' }, 'fast', 'Kestrune does not accept the profile “fast”, so nothing can be run with it. What it said is below, raw.', 'bad\n'],
    ['a blank refusal shows no raw block', 'fast', { profile: 'fast', accepted: false, stderr: '  ' }, 'fast', expect.any(String), undefined],
    ['an unknown pick falls back to the default', 'gone', null, 'std', expect.any(String), undefined],
  ])('%s', (_, picked, check, selected, why, raw) => {
    const choice = profileChoiceOf(answer, picked, check);
    expect(choice).toMatchObject({ selected, why, raw, path: '/k/profiles.toml' });
  });
});

describe('profileChoiceFailed', () => {
  it.each([
    ['profilesExitCode', { code: 2, stdout: 'out', stderr: ' ' }, 'Kestrune answered 2 when asked for its profiles, so nothing was run. What it printed is below, raw.', 'out'],
    ['profilesEmpty', { path: '/p' }, '/p declares no profiles, so there is nothing to choose. Nothing was run.', undefined],
    ['profilesDefaultMissing', { default: 'x', ids: 'a, b' }, 'Kestrune declares “x” as its default profile and does not list it (it lists: a, b). Nothing was run.', undefined],
  ])('%s', (kind, data, why, raw) => {
    expect(profileChoiceFailed({ kind, message: 'm', data })).toEqual({ options: [], phases: [], why, raw });
  });

  it('uses the failure text for any other kind', () => {
    expect(profileChoiceFailed('no bridge').why).toBe('no bridge');
    expect(PROFILE_CHOICE_ASKING.why).toBe('Asking Kestrune which profiles it has…');
  });

  it('keeps the runner stderr of a refused check, else the failure text', () => {
    expect(profileCheckRefused('p', { kind: 'profileCheckFailed', message: 'm', data: { stderr: 'why' } })).toEqual({ profile: 'p', accepted: false, stderr: 'why' });
    expect(profileCheckRefused('p', 'gone').stderr).toBe('gone');
  });
});

describe('profilesWanted and profileArgument', () => {
  it.each([
    ['a fresh run', { mode: 'fresh' }, false, null, false, true],
    ['a resume with the recorded profile', { mode: 'resume' }, false, null, false, false],
    ['a resume with another profile', { mode: 'resume' }, false, null, true, true],
    ['a thread chain', null, true, null, false, true],
    ['a task chain still resolving', null, false, { target: null }, false, false],
    ['a task chain resuming', null, false, { target: { resumption: 'resume' } }, false, false],
    ['a task chain starting fresh', null, false, { target: { resumption: 'fresh' } }, false, true],
    ['nothing open', null, false, null, true, false],
  ])('%s', (_, vzk, chainOpen, task, other, wanted) => {
    expect(profilesWanted(vzk, chainOpen, task, other)).toBe(wanted);
  });

  it('sends no profile to resume as recorded, the ready one otherwise, and nothing while not ready', () => {
    const ready = profileChoiceOf(answer, undefined, { profile: 'std', accepted: true });
    expect(profileArgument(PROFILE_CHOICE_ASKING, true, false)).toEqual({ profile: undefined });
    expect(profileArgument(ready, false, false)).toEqual({ profile: 'std' });
    expect(profileArgument(PROFILE_CHOICE_ASKING, true, true)).toBeNull();
  });
});
