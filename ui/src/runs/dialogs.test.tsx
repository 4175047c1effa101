import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ChainConfirm, type ChainConfirmProps } from './ChainDialogs';
import { CommandEditor, splitArguments } from './CommandEditor';
import { profileChoiceOf, PROFILE_CHOICE_ASKING } from './profileChoice';
import { ResetWorktree } from './ResetWorktree';

const settle = () => act(async () => undefined);

describe('CommandEditor', () => {
  it('saves what was typed, trimmed, empty arguments dropped and no variables', () => {
    const onSave = vi.fn();
    render(<CommandEditor repo="/r/app" existing={{ repo: '/r/app', build: { command: 'make', args: ['all'], env: { A: '1' } } }} onSave={onSave} onClose={vi.fn()} />);
    fireEvent.change(screen.getByRole('textbox', { name: 'executable for start' }), { target: { value: ' ./serve ' } });
    fireEvent.click(screen.getAllByRole('button', { name: 'add argument' })[1] as HTMLElement);
    fireEvent.click(screen.getAllByRole('button', { name: 'add argument' })[1] as HTMLElement);
    fireEvent.change(screen.getByRole('textbox', { name: 'argumento 1 de start' }), { target: { value: '--port' } });
    fireEvent.click(screen.getByRole('button', { name: 'save' }));
    expect(onSave).toHaveBeenCalledWith({ repo: '/r/app', build: { command: 'make', args: ['all'] }, run: { command: './serve', args: ['--port'] } });
  });

  it('saves nothing new while both are blank, but lets an existing entry be cleared', () => {
    const onSave = vi.fn();
    const { unmount } = render(<CommandEditor repo="/r" existing={undefined} onSave={onSave} onClose={vi.fn()} />);
    expect(screen.getByRole('button', { name: 'save' })).toBeDisabled();
    unmount();
    render(<CommandEditor repo="/r" existing={{ repo: '/r', run: { command: 'x' } }} onSave={onSave} onClose={vi.fn()} />);
    fireEvent.change(screen.getByRole('textbox', { name: 'executable for start' }), { target: { value: '  ' } });
    fireEvent.click(screen.getByRole('button', { name: 'save' }));
    expect(onSave).toHaveBeenCalledWith({ repo: '/r' });
  });

  it('warns of an argument with spaces and splits it on request', () => {
    render(<CommandEditor repo="/r" existing={{ repo: '/r', build: { command: 'cargo', args: ['build  --release', ' '] } }} onSave={vi.fn()} onClose={vi.fn()} />);
    const warning = screen.getByText(/One argument has spaces in it/).closest('.mq-alert') as HTMLElement;
    expect(warning.querySelector('code')?.textContent).toBe('build  --release');
    // One paragraph beside the button, not each piece of the sentence a column of its own.
    expect([...warning.children].map((child) => child.tagName)).toEqual(['P', 'BUTTON']);
    expect(warning.querySelector('p')?.textContent).toBe(
      'One argument has spaces in it. It will reach the process as a single one, quoted — build  --release — and almost no command reads it that way.',
    );
    fireEvent.click(within(warning).getByRole('button', { name: 'split it into several' }));
    expect(screen.queryByText(/One argument has spaces in it/)).toBeNull();
    expect(screen.getByLabelText('what will run in build')).toHaveTextContent('cargobuild--release');
    expect(splitArguments([' a  b ', '  ', 'c'])).toEqual(['a', 'b', '  ', 'c']);
  });
});

describe('ChainConfirm', () => {
  const repo = { id: 'X-1', name: 'api', path: '' };
  const ready = profileChoiceOf({ default: 'std', profiles: [{ id: 'std' }] }, undefined, { profile: 'std', accepted: true });
  function confirm(props: Partial<ChainConfirmProps>) {
    const onConfirm = vi.fn();
    render(<ChainConfirm name="X-1" repo={repo} profiles={ready} onPick={vi.fn()} onConfirm={onConfirm} onCancel={vi.fn()} {...props} />);
    return onConfirm;
  }
  const go = () => screen.getByRole('button', { name: 'run the chain' });

  it('for a new run after an approved one, stays off until the box is ticked and sends the acknowledgement', () => {
    const onConfirm = confirm({ worktree: '/w/x', resumption: 'newRun', previousRun: { outcome: 'APPROVED', iterations: 2 } });
    expect(screen.getByText('The previous run ended APPROVED after 2 iterations; a new one will be started in the same worktree.')).toBeInTheDocument();
    expect(go()).toBeDisabled();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Yes, start a new run anyway' }));
    fireEvent.click(go());
    expect(onConfirm).toHaveBeenCalledWith(true);
  });

  it.each([
    ['brought home', undefined, undefined, 'That run was APPROVED. Running it again is probably not what you want.'],
    ['not published', 3, undefined, 'That run was APPROVED, but its branches were never published: publishing failed after the approval, so its work has not left this machine.'],
    ['not merged', 4, 'feat/dev', "That run was APPROVED, but it was never merged into feat/dev: the merge failed after the approval, so its work is only on the run's own branch."],
    ['not proposed', 4, undefined, 'That run was APPROVED, but no proposal was opened for it: the proposal failed after the approval, so its work has not been proposed.'],
  ])('says of an approved previous run %s what became of it, and still asks', (_, finishFailedAt, mergeInto, text) => {
    const onConfirm = confirm({ worktree: '/w/x', resumption: 'newRun', mergeInto, previousRun: { outcome: 'APPROVED', iterations: 1, finishFailedAt } });
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(go()).toBeDisabled();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Yes, start a new run anyway' }));
    fireEvent.click(go());
    expect(onConfirm).toHaveBeenCalledWith(true);
  });

  it('hides the picker and stays off while the target is unresolved', () => {
    confirm({ worktree: '', unresolved: 'outside the governed root' });
    expect(screen.getByText('Where this would run could not be resolved: outside the governed root')).toBeInTheDocument();
    expect(screen.queryByRole('combobox')).toBeNull();
    expect(go()).toBeDisabled();
  });

  // A task's chain before its target is known: repo and worktree are still empty then.
  const unknown = { repo: { id: 'X-1', name: '', path: '' }, worktree: '', targetKnown: false };
  it.each([
    ['still being worked out', {}, 'Working out where this would run…', null],
    ['refused', { unresolved: 'no such identifier' }, null, 'Where this would run could not be resolved: no such identifier'],
  ] as const)('with the target %s, says only what it knows and stays off', (_name, over, caption, alert) => {
    confirm({ ...unknown, ...over });
    const dialog = document.body;
    if (caption === null) expect(screen.queryByText('Working out where this would run…')).toBeNull();
    else expect(screen.getByText(caption)).toHaveAttribute('role', 'status');
    const alerts = [...document.querySelectorAll('[role=alert], [role=status]')].map((element) => element.textContent);
    if (alert === null) expect(alerts.some((text) => text?.includes('could not be resolved'))).toBe(false);
    else expect(alerts).toContain(alert);
    // No sentence that names the repository, the worktree or the run's finish with an empty value.
    expect(dialog).not.toHaveTextContent(/on \?|worktree ,|publish your branch|integration proposal|Run the whole chain/);
    expect(alerts).toEqual(expect.arrayContaining(['Agents will write in it, on their own, until they are done.', 'Whatever you have not committed does not travel to what gets published.']));
    expect(screen.queryByRole('combobox')).toBeNull();
    expect(go()).toBeDisabled();
  });

  it('once the target is known, names its repository and worktree and asks for the profile', () => {
    confirm({ repo: { id: 'X-1', name: 'api', path: '' }, worktree: '/w/x-1', targetKnown: true });
    expect(screen.queryByText('Working out where this would run…')).toBeNull();
    expect(screen.getByText('Run the whole chain for “X-1” on api?')).toBeInTheDocument();
    expect(screen.getByText('It will create the worktree /w/x-1, publish its branch to origin, and work there.')).toBeInTheDocument();
    expect(screen.getByText("And it will open the integration proposal for the run's branch.")).toBeInTheDocument();
    expect(go()).toBeEnabled();
  });

  it('explains a chain from a development branch, which waits for a ready profile', () => {
    confirm({ worktree: '/w/x', mergeInto: 'feat/dev', profiles: PROFILE_CHOICE_ASKING });
    expect(screen.getByText(/from the development branch feat\/dev/)).toBeInTheDocument();
    expect(screen.getByText(/The run's branch is not published\./)).toBeInTheDocument();
    expect(screen.getByText(/merge the run's branch into feat\/dev, locally/)).toBeInTheDocument();
    expect(go()).toBeDisabled();
  });

  it('resumes with the recorded profile without asking for one', () => {
    const onConfirm = confirm({ worktree: '/w/x', resumption: 'resume', profiles: PROFILE_CHOICE_ASKING, recordedProfile: 'std' });
    expect(screen.getByText('It resumes with the profile the run recorded when it started: std.')).toBeInTheDocument();
    fireEvent.click(go());
    expect(onConfirm).toHaveBeenCalledWith(undefined);
  });

  it('ignores cancel while starting', () => {
    const onCancel = vi.fn();
    render(<ChainConfirm name="T" repo={repo} profiles={ready} starting onPick={vi.fn()} onConfirm={vi.fn()} onCancel={onCancel} />);
    fireEvent.click(screen.getByRole('button', { name: 'cancel' }));
    expect(onCancel).not.toHaveBeenCalled();
  });
});

describe('ResetWorktree', () => {
  it('stays open with the failure and can be tried again', async () => {
    const run = vi.fn().mockRejectedValueOnce({ kind: 'worktreeResetLive', message: 'a run is live', data: {} }).mockResolvedValueOnce(null);
    const onDone = vi.fn();
    render(<ResetWorktree name="T" worktree="/w/x" run={run} onDone={onDone} onCancel={vi.fn()} />);
    fireEvent.click(screen.getByRole('button', { name: 'reset' }));
    await settle();
    expect(onDone).not.toHaveBeenCalled();
    expect(screen.getByText(/a run is live|alive/)).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'reset' }));
    await settle();
    expect(onDone).toHaveBeenCalled();
  });
});
