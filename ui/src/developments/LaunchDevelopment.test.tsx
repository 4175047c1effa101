import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import type { LaunchChoices } from './launch';
import { LaunchDevelopment, type LaunchDevelopmentProps } from './LaunchDevelopment';
import type { RoleSet } from './types';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  bridge.answer('spec_levels', {
    levels: [
      { id: 'basico', rank: 1, name: 'Basic', sections: ['a'] },
      { id: 'estandar', rank: 2, name: 'Standard', sections: ['a', 'b'] },
    ],
  });
});
afterEach(() => removeFakeBridge());

const settle = () => act(async () => undefined);
const profiles = [{ id: 'claude', name: 'Claude' }, { id: 'codex', name: '' }];
const single: RoleSet = {
  id: 'single',
  name: 'Single',
  summary: 'one role does it all',
  roles: [{ role: 'dev', display: 'Developer', writes: ['api'], reads: ['governance'], declaresSpecLevel: true, maxReviewRoundsDefault: null }],
};
const pair: RoleSet = {
  id: 'pair',
  name: 'Pair',
  roles: [
    { role: 'dev', display: 'Developer', declaresSpecLevel: false, maxReviewRoundsDefault: null },
    { role: 'rev', display: 'Reviewer', declaresSpecLevel: false, maxReviewRoundsDefault: 3 },
  ],
};

function launch(props: Partial<LaunchDevelopmentProps> = {}) {
  const onLaunch = vi.fn((choices: LaunchChoices) => Promise.resolve(choices));
  const onDone = vi.fn();
  render(<LaunchDevelopment development={{ name: 'Cart' }} set={single} profiles={profiles} onLaunch={onLaunch} onDone={onDone} {...props} />);
  return { onLaunch, onDone };
}

const requirement = (text: string) => fireEvent.change(screen.getByRole('textbox', { name: 'Requirement' }), { target: { value: text } });
const profile = (role: string, id: string) => fireEvent.change(screen.getByRole('combobox', { name: `Agent profile for ${role}` }), { target: { value: id } });
const launchButton = () => screen.getByRole('button', { name: 'Launch' });
async function confirm() {
  fireEvent.click(launchButton());
  await settle();
}

describe('LaunchDevelopment choices', () => {
  it.each([
    ['no governed repositories given: no repositories key', undefined, undefined, { roleSetId: 'single', requirement: 'Make it', roles: [{ role: 'dev', agentProfileId: 'claude' }], specLevel: 'estandar', reviewRounds: 5 }],
    ['one blocked repository is chosen silently', [{ id: 'api', name: 'API', blocked: 'not on disk' }], undefined, { roleSetId: 'single', requirement: 'Make it', roles: [{ role: 'dev', agentProfileId: 'claude' }], specLevel: 'estandar', repositories: ['api'], reviewRounds: 5 }],
    ['an empty list sends an empty one', [], undefined, { roleSetId: 'single', requirement: 'Make it', roles: [{ role: 'dev', agentProfileId: 'claude' }], specLevel: 'estandar', repositories: [], reviewRounds: 5 }],
    ['failed branches send no branches', undefined, () => Promise.reject(new Error('engine down')), { roleSetId: 'single', requirement: 'Make it', roles: [{ role: 'dev', agentProfileId: 'claude' }], specLevel: 'estandar', reviewRounds: 5 }],
  ] as const)('%s', async (_, repos, loadBranches, expected) => {
    const { onLaunch, onDone } = launch({ governedRepos: repos ? [...repos] : undefined, loadBranches, initialRequirement: '  Make it ' });
    await settle();
    profile('Developer', 'claude');
    await confirm();
    expect(onLaunch).toHaveBeenCalledTimes(1);
    const sent = onLaunch.mock.calls[0]?.[0];
    expect(JSON.stringify(sent)).toBe(JSON.stringify(expected));
    expect(onDone).toHaveBeenCalled();
  });

  it('blocks the launch until one of two repositories is chosen, and sends that one', async () => {
    const { onLaunch } = launch({
      governedRepos: [
        { id: 'api', name: 'API', blocked: null },
        { id: 'web', name: 'Web', blocked: 'not a git repository' },
      ],
    });
    await settle();
    requirement('Make it');
    profile('Developer', 'claude');
    expect(screen.getByText('Choose the repository the implementing thread will work in.')).toBeInTheDocument();
    expect(launchButton()).toBeDisabled();
    expect(screen.getByRole('option', { name: 'Web — not a git repository' })).toBeDisabled();
    fireEvent.change(screen.getByRole('combobox', { name: 'Repository to implement in' }), { target: { value: 'api' } });
    await confirm();
    expect(onLaunch.mock.calls[0]?.[0].repositories).toEqual(['api']);
  });

  it('sends the declared rounds, then the typed ones with the over-cap warning', async () => {
    const { onLaunch } = launch({ set: pair });
    await settle();
    requirement('Make it');
    profile('Developer', 'claude');
    profile('Reviewer', 'codex');
    expect(screen.queryByRole('group', { name: 'Specification depth' })).toBeNull();
    await confirm();
    expect(onLaunch.mock.calls[0]?.[0]).toMatchObject({ reviewRounds: 3 });
    expect(onLaunch.mock.calls[0]?.[0]).not.toHaveProperty('specLevel');
    fireEvent.change(screen.getByRole('spinbutton', { name: 'Review rounds' }), { target: { value: '7' } });
    expect(screen.getByText(/Above 5, the loop will stop/)).toBeInTheDocument();
    await confirm();
    expect(onLaunch.mock.calls[1]?.[0]).toMatchObject({ reviewRounds: 7 });
    fireEvent.change(screen.getByRole('spinbutton', { name: 'Review rounds' }), { target: { value: '' } });
    await confirm();
    expect(onLaunch.mock.calls[2]?.[0]).toMatchObject({ reviewRounds: 3 });
  });

  it('keeps profiles by role and branch edits by repository across a change of candidate, dropping a late answer', async () => {
    const answers: Record<string, (list: unknown) => void> = {};
    const loadBranches = vi.fn((id: string) => new Promise((resolve) => (answers[id] = resolve)));
    const { onLaunch } = launch({
      set: single,
      candidates: [
        { id: 'single', set: single },
        { id: 'pair', set: pair },
        { id: 'devops', set: undefined },
      ],
      loadBranches,
    });
    await settle();
    expect(screen.getByRole('radio', { name: 'devops — the model does not declare the “devops” role set' })).toBeDisabled();
    answers.single?.([{ repository: 'api', branch: 'feat/cart', trunk: 'main', trunkSource: 'model' }]);
    await settle();
    expect(screen.getByText('Starts from main (governance model).')).toBeInTheDocument();
    fireEvent.change(screen.getByRole('textbox', { name: 'Branch for api' }), { target: { value: 'mine ' } });
    profile('Developer', 'claude');
    fireEvent.click(screen.getAllByRole('radio').find((radio) => (radio as HTMLInputElement).value === 'pair') as HTMLElement);
    await settle();
    expect(loadBranches).toHaveBeenLastCalledWith('pair');
    answers.single?.([{ repository: 'late', branch: 'x' }]);
    answers.pair?.([{ repository: 'api', branch: 'feat/other' }]);
    await settle();
    expect(screen.queryByRole('textbox', { name: 'Branch for late' })).toBeNull();
    expect(screen.getByRole('textbox', { name: 'Branch for api' })).toHaveValue('mine ');
    expect(screen.getByRole('combobox', { name: 'Agent profile for Developer' })).toHaveValue('claude');
    requirement('Make it');
    profile('Reviewer', 'claude');
    await confirm();
    expect(onLaunch.mock.calls[0]?.[0]).toMatchObject({ roleSetId: 'pair', branches: [{ repository: 'api', branch: 'mine' }] });
  });

  it('shows a branch refusal on its field only, and anything else in the general error with its paths', async () => {
    const { onLaunch, onDone } = launch({ loadBranches: () => Promise.resolve([{ repository: 'api', branch: ' feat/cart ' }]) });
    await settle();
    requirement('Make it');
    profile('Developer', 'claude');
    onLaunch.mockRejectedValueOnce({ kind: 'developmentBranchTaken', message: 'taken', data: { branch: 'feat/cart', repository: 'api', found: 'local' } });
    await confirm();
    const field = screen.getByRole('textbox', { name: 'Branch for api' }).closest('label') as HTMLElement;
    expect(field.querySelector('[role="alert"]')).not.toBeNull();
    expect(screen.getAllByRole('alert')).toHaveLength(1);
    onLaunch.mockRejectedValueOnce({ kind: 'rollbackIncomplete', message: 'rolled back badly', leftBehind: ['/w/slot'], data: {} });
    await confirm();
    expect(field.querySelector('[role="alert"]')).toBeNull();
    expect(screen.getByText('/w/slot')).toBeInTheDocument();
    expect(onDone).not.toHaveBeenCalled();
  });

  // The governance branch is the engine's and has no field; a product branch has one.
  it.each([
    [
      "the engine's branch, which no field holds",
      'gov/cart',
      'origin/gov/cart',
      'The branch gov/cart already exists in governance (origin/gov/cart), and a launch never reuses a branch it did not create. That name comes from the engine\'s plan, so it cannot be changed here; an earlier development may have left the branch behind. Retire that development, or delete or rename the branch in governance (on origin too when it is there), then launch again. Nothing was created.',
    ],
    [
      'a branch the screen shows',
      'feat/cart',
      'local',
      'The branch feat/cart already exists in governance (local), and a launch never reuses a branch it did not create. Choose another name. Nothing was created.',
    ],
  ])('refuses a taken branch that is %s with what frees it, in view above the buttons', async (_name, branch, found, text) => {
    const scrolled = vi.fn();
    const original = Object.getOwnPropertyDescriptor(Element.prototype, 'scrollIntoView');
    Element.prototype.scrollIntoView = scrolled;
    try {
      const { onLaunch } = launch({ loadBranches: () => Promise.resolve([{ repository: 'api', branch: 'feat/cart' }]) });
      await settle();
      requirement('Make it');
      profile('Developer', 'claude');
      onLaunch.mockRejectedValueOnce({ kind: 'developmentBranchTaken', message: 'taken', data: { branch, repository: 'governance', found } });
      await confirm();
      const refusal = screen.getByText(text);
      expect(scrolled.mock.contexts).toContain(refusal);
      expect(refusal.compareDocumentPosition(launchButton()) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    } finally {
      if (original) Object.defineProperty(Element.prototype, 'scrollIntoView', original);
      else delete (Element.prototype as Partial<Element>).scrollIntoView;
    }
  });

  it.each([
    ['levels to choose from', null, true],
    ['no levels, since the engine did not answer', { kind: 'engineUnavailable', message: 'no engine', data: {} }, false],
  ])('says beside the depth that the role agents do not receive it, with %s', async (_name, failure, said) => {
    if (failure) bridge.reject('spec_levels', failure);
    launch();
    await settle();
    const depth = screen.getByRole('group', { name: 'Specification depth' });
    const note = [...depth.querySelectorAll('p')].find((paragraph) => paragraph.textContent?.startsWith('The role agents do not receive'));
    expect(note !== undefined).toBe(said);
  });

  it('asks for the levels once and launches without a level when they failed', async () => {
    bridge.reject('spec_levels', { kind: 'engineUnavailable', message: 'no engine', data: { minimum: '0.9.0' } });
    const { onLaunch } = launch();
    await settle();
    expect(bridge.callsOf('spec_levels')).toEqual([{ lang: null }]);
    expect(screen.getByRole('group', { name: 'Specification depth' })).toBeDisabled();
    requirement('x');
    profile('Developer', 'claude');
    await confirm();
    expect(onLaunch.mock.calls[0]?.[0]).not.toHaveProperty('specLevel');
  });
});
