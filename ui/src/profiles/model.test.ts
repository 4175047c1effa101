import { describe, expect, it } from 'vitest';
import { translate } from '../i18n/translate';
import {
  briefingProblem,
  canSaveProfile,
  channelProblem,
  duplicateForm,
  emptyForm,
  formToProfile,
  oneShotProblem,
  profileToForm,
  sameProfileForm,
  setupSummary,
  type ProfileForm,
} from './model';
import type { AgentProfile, SetupStatus } from './types';

const waitingSetup = {
  file: '.agent/waiting',
  workingFile: '.agent/working',
  steps: [{ kind: 'jsonMerge' as const, path: '~/.x/settings.json', marker: 'mq', value: { hooks: [1] } }],
  verify: { command: 'x', args: ['hooks'], contains: 'mq' },
};
const transcript = { format: 'claude-code-jsonl', dir: '~/.x/projects' };

const LISTED: AgentProfile = {
  id: 'claude',
  name: 'Claude',
  command: 'claude',
  args: ['--verbose'],
  env: { A: '1' },
  resume: { kind: 'id', args: ['--resume', '{sessionId}'] },
  sessionIdFile: '.agent/session',
  briefing: { kind: 'arg', args: ['--brief={briefing}'] },
  waitingFile: '.agent/waiting',
  workingFile: '.agent/working',
  waitingSetup,
  transcript,
  oneShot: { args: ['-p', '{prompt}'] },
};
const BARE: AgentProfile = { id: 'bare', name: 'Bare', command: 'bare', args: [], resume: { kind: 'none' } };

const edited = (profile: AgentProfile, patch: Partial<ProfileForm>): ProfileForm => ({ ...profileToForm(profile), ...patch });

describe('formToProfile', () => {
  it('gives back a listed profile unchanged when nothing was edited', () => {
    expect(formToProfile(profileToForm(LISTED))).toEqual(LISTED);
  });

  it.each<[string, ProfileForm, Partial<AgentProfile>, (keyof AgentProfile)[]]>([
    [
      'trims env keys, drops blank ones, and the later of two equal keys wins',
      edited(LISTED, { env: [{ key: ' A ', value: ' x ' }, { key: '  ', value: 'y' }, { key: 'A', value: 'z' }, { key: 'B', value: '' }] }),
      { env: { A: 'z', B: '' } },
      [],
    ],
    ['leaves env out when no row remains', edited(LISTED, { env: [{ key: ' ', value: 'v' }] }), {}, ['env']],
    ['sends a cwd resume without args when none remain', edited(LISTED, { resumeKind: 'cwd', resumeArgs: [''] }), { resume: { kind: 'cwd' } }, ['sessionIdFile']],
    [
      'keeps the cwd resume args that are not empty',
      edited(LISTED, { resumeKind: 'cwd', resumeArgs: ['', '--continue'] }),
      { resume: { kind: 'cwd', args: ['--continue'] } },
      ['sessionIdFile'],
    ],
    ['always sends the args of an id resume', edited(LISTED, { resumeArgs: [''] }), { resume: { kind: 'id', args: [] } }, []],
    ['sends a none resume bare, without a session file', edited(LISTED, { resumeKind: 'none' }), { resume: { kind: 'none' } }, ['sessionIdFile']],
    ['trims the session file and drops a blank one', edited(LISTED, { sessionIdFile: '   ' }), {}, ['sessionIdFile']],
    ['trims a session file that is kept', edited(LISTED, { sessionIdFile: ' .s ' }), { sessionIdFile: '.s' }, []],
    ['sends no briefing of kind none', edited(LISTED, { briefingKind: 'none' }), {}, ['briefing']],
    ['sends no env briefing without a name', edited(LISTED, { briefingKind: 'env', briefingEnv: '  ' }), {}, ['briefing']],
    ['trims the variable of an env briefing', edited(LISTED, { briefingKind: 'env', briefingEnv: ' BRIEF ' }), { briefing: { kind: 'env', name: 'BRIEF' } }, []],
    ['drops empty arguments and keeps rows of spaces', edited(LISTED, { args: ['', ' ', '-x', ''] }), { args: [' ', '-x'] }, []],
    ['saves a blank name as the id', edited(LISTED, { id: ' claude ', name: '  ' }), { id: 'claude', name: 'claude' }, []],
    ['trims the id, the name and the command', edited(LISTED, { name: ' C ', command: ' c ' }), { name: 'C', command: 'c' }, []],
    ['removes a one-shot left with no argument', edited(LISTED, { oneShotArgs: [''] }), {}, ['oneShot']],
    ['trims the channel files', edited(LISTED, { waitingFile: ' w ', workingFile: ' k ' }), { waitingFile: 'w', workingFile: 'k' }, []],
  ])('%s', (_name, form, changes, removed) => {
    const expected: Record<string, unknown> = { ...LISTED, ...changes };
    for (const key of removed) delete expected[key];
    expect(formToProfile(form)).toEqual(expected);
  });

  it('stores the default channel files of a profile listed without them', () => {
    expect(formToProfile(profileToForm(BARE))).toEqual({ ...BARE, waitingFile: '.agent/waiting', workingFile: '.agent/working' });
  });

  it('carries the waiting setup and the transcript into a duplicate', () => {
    const copy = formToProfile({ ...duplicateForm(LISTED), id: 'claude-2' });
    expect(copy).toEqual({ ...LISTED, id: 'claude-2' });
    expect(duplicateForm(LISTED).name).toBe('Claude');
  });

  it('builds a new profile from the fields alone', () => {
    expect(formToProfile({ ...emptyForm(), id: 'x', command: 'x' })).toEqual({
      id: 'x',
      name: 'x',
      command: 'x',
      args: [],
      resume: { kind: 'none' },
      waitingFile: '.agent/waiting',
      workingFile: '.agent/working',
    });
  });
});

describe('sameProfileForm', () => {
  const base = profileToForm(LISTED);
  it.each<[string, ProfileForm, ProfileForm, boolean]>([
    ['the same fields from another source', base, { ...base, source: BARE }, true],
    [
      'a profile listed without channel files and a form showing the defaults',
      profileToForm(BARE),
      { ...profileToForm(BARE), waitingFile: '.agent/waiting', workingFile: '.agent/working' },
      true,
    ],
    ['another name', base, { ...base, name: 'Other' }, false],
    ['one more argument', base, { ...base, args: [...base.args, ''] }, false],
    ['another one-shot argument', base, { ...base, oneShotArgs: ['-p', '{prompt} '] }, false],
    ['env rows in another order', { ...base, env: [{ key: 'A', value: '1' }, { key: 'B', value: '2' }] }, { ...base, env: [{ key: 'B', value: '2' }, { key: 'A', value: '1' }] }, false],
    ['another env value', base, { ...base, env: [{ key: 'A', value: '2' }] }, false],
    ['another channel file', base, { ...base, workingFile: '.agent/busy' }, false],
  ])('%s', (_name, a, b, same) => {
    expect(sameProfileForm(a, b)).toBe(same);
  });
});

describe('the checks of a form', () => {
  const ok = { ...emptyForm(), id: 'a', command: 'a' };
  const noMarker = translate('profile.briefingProblem.noMarker', { marker: '{briefing}' });
  const noVariable = translate('profile.briefingProblem.noVariable');
  const noPrompt = translate('profile.oneShotProblem.noMarker', { marker: '{prompt}' });

  it.each<[string, Partial<ProfileForm>, string | null, string | null, boolean]>([
    ['a plain profile', {}, null, null, true],
    ['a blank id', { id: '  ' }, null, null, false],
    ['a blank command', { command: ' ' }, null, null, false],
    ['an arg briefing without arguments', { briefingKind: 'arg' }, noMarker, null, false],
    ['an arg briefing without the marker', { briefingKind: 'arg', briefingArgs: ['--brief'] }, noMarker, null, false],
    ['the marker inside a longer argument', { briefingKind: 'arg', briefingArgs: ['', '--file={briefing}'] }, null, null, true],
    ['an env briefing with a blank name', { briefingKind: 'env', briefingEnv: ' ' }, noVariable, null, false],
    ['one-shot arguments without the prompt', { oneShotArgs: ['-p', ''] }, null, noPrompt, false],
    ['one-shot arguments with the prompt', { oneShotArgs: ['-p', '{prompt}'] }, null, null, true],
    ['only empty one-shot rows', { oneShotArgs: [''] }, null, null, true],
  ])('%s', (_name, patch, briefing, oneShot, savable) => {
    const form = { ...ok, ...patch };
    expect(briefingProblem(form)).toBe(briefing);
    expect(oneShotProblem(form)).toBe(oneShot);
    expect(canSaveProfile(form)).toBe(savable);
  });

  it.each<[string, Partial<ProfileForm>, string | null]>([
    ['both files', {}, null],
    ['a blank waiting file', { waitingFile: ' ' }, translate('profile.channelProblem.noWaiting')],
    ['a blank working file', { workingFile: '' }, translate('profile.channelProblem.noWorking')],
    ['both blank', { waitingFile: '', workingFile: '' }, translate('profile.channelProblem.noWaiting')],
  ])('channels: %s', (_name, patch, problem) => {
    const form = { ...ok, ...patch };
    expect(channelProblem(form)).toBe(problem);
    expect(canSaveProfile(form)).toBe(true);
  });
});

describe('setupSummary', () => {
  const ready: SetupStatus = { profileReady: true, steps: [{ path: '~/a', describe: 'a', satisfied: true }], verified: 'yes' };
  it.each<[string, { profileId: string; status: SetupStatus } | null, string | null, string]>([
    ['no check yet', null, 'claude', ''],
    ['a check of another profile', { profileId: 'other', status: ready }, 'claude', ''],
    ['nothing selected', { profileId: 'claude', status: ready }, null, ''],
    ['everything in place', { profileId: 'claude', status: ready }, 'claude', 'done'],
    ['a missing step', { profileId: 'claude', status: { ...ready, steps: [{ path: '~/a', describe: 'a', satisfied: false }] } }, 'claude', 'missing'],
    ['channels not declared', { profileId: 'claude', status: { ...ready, profileReady: false } }, 'claude', 'missing'],
  ])('%s', (_name, last, selected, summary) => {
    expect(setupSummary(last, selected)).toBe(summary);
  });
});
