import { act, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../../test/fakeBridge';
import { statusOf } from '../testData';
import { ChangesPanel } from './ChangesPanel';

// The machine may be busy: give renders time before a query gives up.
configure({ asyncUtilTimeout: 5000 });

// Clicks and lets the promises that the click starts settle.
async function click(element: Element) {
  await act(async () => {
    fireEvent.click(element);
  });
}

let bridge: FakeBridge;
const ROOT = '/w/shop';

beforeEach(() => {
  bridge = installFakeBridge();
  bridge.answer('git_status', () =>
    statusOf(ROOT, {
      branch: 'dev/cart',
      staged: [
        { path: 'b.ts', state: 'modified' },
        { path: 'c.ts', state: 'added' },
      ],
      unstaged: [
        { path: 'b.ts', state: 'modified' },
        { path: 'a.txt', state: 'untracked' },
      ],
    }),
  );
  bridge.answer('git_log', []);
});

afterEach(() => removeFakeBridge());

const rowOf = (path: string) => screen.getByText(path, { selector: 'code' }).closest('li') as HTMLElement;
const buttonsOf = (path: string) => [...rowOf(path).querySelectorAll('button')].map((button) => button.textContent);

describe('ChangesPanel', { timeout: 20_000 }, () => {
  it('lists each path once, in path order, with the gestures of its state', async () => {
    render(<ChangesPanel roots={[{ worktree: ROOT }]} />);
    await screen.findByText('b.ts');
    expect([...document.querySelectorAll('code.path')].map((code) => code.textContent)).toEqual(['a.txt', 'b.ts', 'c.ts']);
    expect(within(rowOf('b.ts')).getByText('staged + unstaged')).toBeInTheDocument();
    expect(buttonsOf('b.ts')).toEqual(['Add', 'Unstage', 'Discard']);
    expect(buttonsOf('a.txt')).toEqual(['Add', 'Exclude', 'Discard']);
    expect(buttonsOf('c.ts')).toEqual(['Unstage']);
  });

  it('deletes an untracked file only after a confirmation that says so', async () => {
    render(<ChangesPanel roots={[{ worktree: ROOT }]} />);
    await screen.findByText('a.txt');
    await click(screen.getByRole('button', { name: 'Discard the changes to a.txt' }));
    const dialog = screen.getByRole('alertdialog', { name: 'Discard changes' });
    expect(dialog).toHaveTextContent('Delete a.txt? It is not tracked by git, so the file is removed.');
    expect(dialog).toHaveTextContent('This cannot be undone.');
    expect(bridge.callsOf('git_discard')).toEqual([]);
    await click(within(dialog).getByRole('button', { name: 'cancel' }));
    expect(bridge.callsOf('git_discard')).toEqual([]);

    await click(screen.getByRole('button', { name: 'Discard the changes to b.ts' }));
    const again = screen.getByRole('alertdialog', { name: 'Discard changes' });
    expect(again).toHaveTextContent('Discard the changes to b.ts? It goes back to how it is in the last commit.');
    await click(within(again).getByRole('button', { name: 'Discard' }));
    expect(bridge.callsOf('git_discard')).toEqual([{ root: ROOT, path: 'b.ts' }]);
  });

  it('holds every button of a root while its commit runs', async () => {
    render(<ChangesPanel roots={[{ worktree: ROOT }]} />);
    await screen.findByText('b.ts');
    await click(screen.getByRole('button', { name: 'Commit…' }));
    fireEvent.change(screen.getByLabelText('commit message'), { target: { value: 'cart' } });
    const held = bridge.hold('git_commit');
    await click(screen.getByRole('button', { name: 'commit the changes' }));
    const region = screen.getByRole('region', { name: `Changes in ${ROOT}` });
    // The commit form's own button too: a second press would commit twice.
    const busy = within(region).getAllByRole('button');
    expect(busy.map((button) => button.getAttribute('aria-label') ?? button.textContent)).toContain('commit the changes');
    for (const button of busy) {
      expect(button).toBeDisabled();
      expect(button).toHaveAttribute('title', 'Wait: committing…');
    }
    await act(async () => held.resolve({ sha: 'f'.repeat(40) }));
    // A commit that succeeded closes the form.
    await waitFor(() => expect(screen.queryByLabelText('commit message')).toBeNull());
    expect(screen.getByRole('button', { name: 'Add b.ts' })).toBeEnabled();
  });

  it('chooses where to exclude a path, in place of its exclude button', async () => {
    render(<ChangesPanel roots={[{ worktree: ROOT }]} />);
    await screen.findByText('a.txt');
    await click(screen.getByRole('button', { name: 'Exclude a.txt' }));
    await click(screen.getByRole('button', { name: 'Exclude here only' }));
    expect(bridge.callsOf('git_exclude')).toEqual([{ root: ROOT, path: 'a.txt', scope: 'local' }]);
  });

  it.each([
    ['a clean root', () => bridge.answer('git_status', statusOf(ROOT)), 'Clean'],
    ['a root before its first status', () => bridge.hold('git_status'), 'Reading…'],
  ])('shows %s', async (_name, arrange, text) => {
    arrange();
    render(<ChangesPanel roots={[{ worktree: ROOT }]} />);
    expect(await screen.findByText(text)).toBeInTheDocument();
  });

  it.each([
    ['with a development name and roots', 'cart', true],
    ['without a development name', undefined, false],
  ])('offers the proposal %s: %s', (_name, developmentName, shown) => {
    const onPropose = vi.fn();
    render(<ChangesPanel roots={[{ worktree: ROOT }]} onPropose={onPropose} developmentName={developmentName} />);
    expect(screen.queryByRole('button', { name: 'Push and propose cart' }) !== null).toBe(shown);
  });
});
