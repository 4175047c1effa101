import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { CreateDevelopment } from './CreateDevelopment';
import { DevelopmentPieces } from './DevelopmentPieces';
import { ProposeDevelopment } from './ProposeDevelopment';
import { RetireDevelopment } from './RetireDevelopment';
import type { Development, DevelopmentRoot } from './types';

const settle = () => act(async () => undefined);
const root = (repo: string, role: DevelopmentRoot['role'], branch: string): DevelopmentRoot => ({ repo, worktree: `/w/${repo}`, role, branch });

describe('CreateDevelopment', () => {
  it('sends no artifact for one of spaces, and keeps the fields after a failure', async () => {
    const onCreate = vi.fn().mockRejectedValueOnce('name taken').mockResolvedValueOnce({});
    const onDone = vi.fn();
    render(<CreateDevelopment project={{ name: 'Shop' }} onCreate={onCreate} onDone={onDone} />);
    const confirm = screen.getByRole('button', { name: 'Create development' });
    fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), { target: { value: '   ' } });
    expect(confirm).toBeDisabled();
    fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), { target: { value: ' Cart ' } });
    fireEvent.change(screen.getByRole('textbox', { name: 'Artifact it is born from' }), { target: { value: '   ' } });
    expect(screen.queryByText(/Its branches will carry/)).toBeNull();
    fireEvent.click(confirm);
    await settle();
    expect(onCreate).toHaveBeenCalledWith('Cart', '', undefined);
    expect(screen.getByRole('alert')).toHaveTextContent('name taken');
    expect(screen.getByRole('textbox', { name: 'Name' })).toHaveValue(' Cart ');
    fireEvent.change(screen.getByRole('textbox', { name: 'Artifact it is born from' }), { target: { value: ' FEAT-1 ' } });
    expect(screen.getByText('Its branches will carry FEAT-1 instead of the development\'s own identifier.')).toBeInTheDocument();
    fireEvent.click(confirm);
    await settle();
    expect(onCreate).toHaveBeenLastCalledWith('Cart', '', 'FEAT-1');
    expect(onDone).toHaveBeenCalled();
  });
});

describe('DevelopmentPieces', () => {
  const development: Development = { id: 'd', name: 'Cart', pieces: ['FEAT-1'], artifact: 'FEAT-0' };

  it('saves the trimmed non-empty lines as typed, repeats kept', async () => {
    const onSave = vi.fn(() => Promise.resolve({}));
    const onClose = vi.fn();
    render(<DevelopmentPieces development={development} onSave={onSave} onClose={onClose} />);
    expect(screen.getByText(/It was born from FEAT-0/)).toBeInTheDocument();
    fireEvent.change(screen.getByRole('textbox', { name: 'One piece per line' }), { target: { value: 'a\n\n  b  \na' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await settle();
    expect(onSave).toHaveBeenCalledWith(['a', 'b', 'a']);
    expect(onClose).toHaveBeenCalled();
  });

  it('explains that an emptied field withdraws the declaration, and stays open when the save fails', async () => {
    const onSave = vi.fn(() => Promise.reject({ kind: 'developmentMissing', message: "development 'd' does not exist in this installation.", data: { '0': 'd' } }));
    const onClose = vi.fn();
    render(<DevelopmentPieces development={development} onSave={onSave} onClose={onClose} />);
    fireEvent.change(screen.getByRole('textbox', { name: 'One piece per line' }), { target: { value: ' \n ' } });
    expect(screen.getByText(/Leaving this empty takes the declaration back/)).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await settle();
    expect(onSave).toHaveBeenCalledWith([]);
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole('alert')).toBeInTheDocument();
  });
});

describe('RetireDevelopment', () => {
  const launched = { id: 'd', name: 'Cart', roots: [root('api', 'governed', 'feat/cart')] };
  function retire(development: { id: string; name: string; roots?: unknown[] }, dirty: () => Promise<unknown>, merge: () => Promise<unknown>) {
    const onRetire = vi.fn(() => Promise.resolve());
    const onDone = vi.fn();
    const dirtyRoots = vi.fn(dirty);
    const unmergedRoots = vi.fn(merge);
    render(<RetireDevelopment development={development} project={{ name: 'Shop' }} onRetire={onRetire} onDone={onDone} dirtyRoots={dirtyRoots} unmergedRoots={unmergedRoots} />);
    return { onRetire, onDone, dirtyRoots, unmergedRoots };
  }

  it('retires one without roots at once, asking nothing', async () => {
    const calls = retire({ id: 'd', name: 'Cart' }, () => Promise.resolve([]), () => Promise.resolve([]));
    expect(screen.getByText(/nothing of yours is at stake/)).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Retire' }));
    await settle();
    expect(calls.dirtyRoots).not.toHaveBeenCalled();
    expect(calls.onRetire).toHaveBeenCalledWith(false, false);
    expect(calls.onDone).toHaveBeenCalled();
  });

  it('is severe while there is unintegrated work and confirms exactly what it showed', async () => {
    const calls = retire(
      launched,
      () => Promise.resolve([{ root: '/w/api', dirty: false }]),
      () =>
        Promise.resolve([
          { repo: '/r/api', merged: false, ahead: 1, branch: 'feat/cart', into: null, unknown: null, gone: false },
          { repo: '/r/web', merged: false, ahead: 0, into: null, unknown: 'no base', gone: false },
          { repo: '/r/ok', merged: true, ahead: 0, into: 'main', unknown: null, gone: false },
        ]),
    );
    expect(screen.getByRole('button', { name: 'Retire' })).toBeDisabled();
    await settle();
    expect(screen.getByRole('alertdialog')).toHaveClass('mq-confirm--severe');
    // The branches may have been pushed, by the user or by this program: nothing claims otherwise.
    expect(screen.getByText(/Retiring it removes those branches/)).toHaveTextContent(
      'Cart has work that is on no integration branch. Retiring it removes those branches, and unless these commits were pushed, they exist nowhere else:',
    );
    expect(screen.getByText('feat/cart').parentElement).toHaveTextContent('feat/cart — 1 commit not integrated');
    expect(screen.getByText('/r/web').parentElement).toHaveTextContent('— could not be checked: no base');
    fireEvent.click(screen.getByRole('button', { name: 'Retire' }));
    await settle();
    expect(calls.onRetire).toHaveBeenCalledWith(false, true);
  });

  it('keeps the confirmation off when a check fails', async () => {
    retire(launched, () => Promise.resolve([{ root: '/w/api', dirty: true }]), () => Promise.reject('git failed'));
    await settle();
    expect(screen.getByRole('alert')).toHaveTextContent('git failed');
    expect(screen.getByRole('button', { name: 'Retire' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'cancel' })).toBeEnabled();
  });
});

describe('ProposeDevelopment', () => {
  const development: Development = {
    id: 'd',
    name: 'Cart',
    roots: [root('gov', 'governance', 'gov/cart'), root('api', 'governed', 'feat/cart'), root('web', 'governed', 'feat/cart-web')],
  };

  it('sends nothing for a blank title, then the title and body as typed for the chosen repository', async () => {
    const onPropose = vi.fn(() => Promise.resolve({ governance: 'gov PR', output: 'api PR' }));
    render(
      <ProposeDevelopment
        development={development}
        loadTrunks={() => Promise.resolve([{ repo: 'api', trunk: 'main', trunkSource: 'project' }, { repo: 'web', trunk: ' ' }])}
        onPropose={onPropose}
        onClose={vi.fn()}
      />,
    );
    await settle();
    const go = screen.getByRole('button', { name: 'Push and propose' });
    expect(go).toBeDisabled();
    expect(screen.getByRole('option', { name: 'web — feat/cart-web' })).toBeInTheDocument();
    fireEvent.change(screen.getByRole('combobox', { name: 'Repository' }), { target: { value: 'api' } });
    expect(screen.getByText(/Pushes the governance branch gov\/cart .* against main \(project settings\)\./)).toBeInTheDocument();
    fireEvent.change(screen.getByRole('textbox', { name: 'Title' }), { target: { value: '   ' } });
    fireEvent.click(go);
    await settle();
    expect(onPropose).not.toHaveBeenCalled();
    expect(screen.getByText('The pull request needs a title.')).toBeInTheDocument();
    fireEvent.change(screen.getByRole('textbox', { name: 'Title' }), { target: { value: ' Cart ' } });
    expect(screen.queryByText('The pull request needs a title.')).toBeNull();
    fireEvent.change(screen.getByRole('textbox', { name: 'Description (optional)' }), { target: { value: 'why\n' } });
    fireEvent.click(go);
    await settle();
    expect(onPropose).toHaveBeenCalledWith({ repository: 'api', title: ' Cart ', body: 'why\n' });
    const blocks = [...document.querySelectorAll('pre')].map((pre) => pre.textContent);
    expect(blocks).toEqual(['gov PR', 'api PR']);
  });

  it('puts a refused empty title on the field and any other failure in the alert', async () => {
    const onPropose = vi
      .fn()
      .mockRejectedValueOnce({ kind: 'proposalTitleEmpty', message: 'a proposal needs a title, so nothing was invoked.', data: {} })
      .mockRejectedValueOnce({ kind: 'gitError', message: 'git error: pushing', data: { '0': 'pushing' } });
    const single: Development = { id: 'd', name: 'Cart', roots: [root('api', 'governed', 'feat/cart')] };
    render(<ProposeDevelopment development={single} loadTrunks={() => Promise.reject('no trunks')} onPropose={onPropose} onClose={vi.fn()} />);
    await settle();
    expect(screen.queryByRole('combobox')).toBeNull();
    expect(screen.getByText('Pushes feat/cart to origin, then opens a pull request against the trunk of its repository.')).toBeInTheDocument();
    expect(screen.getByText(/could not be read \(no trunks\)/)).toBeInTheDocument();
    fireEvent.change(screen.getByRole('textbox', { name: 'Title' }), { target: { value: 'T' } });
    fireEvent.click(screen.getByRole('button', { name: 'Push and propose' }));
    await settle();
    expect(screen.getByText('The pull request needs a title.')).toBeInTheDocument();
    expect(screen.getAllByRole('alert')).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Push and propose' }));
    await settle();
    expect(screen.getAllByRole('alert').some((alert) => alert.classList.contains('mq-alert--error'))).toBe(true);
  });
});
