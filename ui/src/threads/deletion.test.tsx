import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Thread } from './types';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { deletedRoots, deletionConfirmLabel, threadDeletionTitle } from './deletion';
import { ThreadDeletionConfirm } from './ThreadDeletion';
import { ThreadList } from './ThreadList';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

const merge = (ahead: number) => ({ ahead });

describe('deletionConfirmLabel', () => {
  it.each([
    ['nothing at risk', 0, [], 'delete'],
    ['dirty roots only', 2, [], 'delete and lose the changes'],
    ['one unmerged commit', 0, [merge(1)], 'delete and lose 1 commit'],
    ['commits summed over roots', 1, [merge(2), merge(3)], 'delete and lose 5 commits'],
    ['unmerged with no commit counted', 0, [merge(0)], 'delete and lose unintegrated work'],
  ])('%s', (_, dirty, unmerged, label) => {
    expect(deletionConfirmLabel(dirty, unmerged)).toBe(label);
  });
});

describe('threadDeletionTitle', () => {
  const developments = [
    { id: 'd', name: 'Payments', roots: [], threads: [] },
    { id: 'blank', name: '   ', roots: [], threads: [] },
  ];
  it.each([
    ['a thread of its own', undefined, 'T'],
    ['a thread of a named development', 'd', 'Payments'],
    ['a development with a blank name', 'blank', 'T'],
    ['a development that is gone', 'gone', 'T'],
  ])('%s', (_, developmentId, title) => {
    const thread: Thread = { id: 't', name: 'T', description: 'about', roots: [], developmentId };
    expect(threadDeletionTitle(thread, developments)).toEqual({ title, detail: 'about' });
  });
});

describe('deletedRoots', () => {
  const known = [
    { id: 'own', roots: [{ repo: '/r', worktree: '/w' }] },
    { id: 'role', roots: [], developmentId: 'd' },
    { id: 'bare', roots: [] },
  ];
  it.each([
    ['a thread with roots', 'own', 'own'],
    ["a development's role thread", 'role', 'development'],
    ['a thread without roots and without a development', 'bare', 'none'],
    ['a thread no longer listed', 'gone', 'own'],
  ])('%s', (_name, id, expected) => {
    expect(deletedRoots(known, id)).toBe(expected);
  });
});

const threads: Thread[] = [
  { id: 'alpha', name: 'Alpha', roots: [{ repo: '/r', worktree: '/w' }] },
  { id: 'beta', name: 'Beta', branch: 'feature/beta', roots: [], developmentId: 'd' },
  { id: 'gamma', name: 'Gamma', roots: [] },
];

function list(onDelete = vi.fn(() => Promise.resolve(null)), dirty: { root: string; dirty: boolean }[] = []) {
  render(
    <ThreadList
      threads={threads}
      activeId="alpha"
      onSelect={vi.fn()}
      onDelete={onDelete}
      dirtyRoots={() => Promise.resolve(dirty)}
      unmergedRoots={() => Promise.resolve([])}
      developments={[{ id: 'd', name: 'D', roots: [{ repo: '/a', worktree: '/1', role: 'governed', branch: 'x' }, { repo: '/b', worktree: '/2', role: 'governed', branch: 'x' }], threads: [{ id: 'beta', role: 'r' }] }]}
      problems={[
        { file: 'x.json', path: '/h/x.json', message: 'bad' },
        { file: 'y.json', path: '/h/y.json', message: 'worse' },
      ]}
    />,
  );
  return onDelete;
}

describe('ThreadList and the deletion flow', () => {
  it('shows the roots a thread works in, its branch or id, and the unreadable records', () => {
    list();
    expect(screen.getByRole('button', { name: /Alpha/ })).toHaveTextContent('1 root · alpha');
    expect(screen.getByRole('button', { name: /Beta/ })).toHaveTextContent('2 roots · feature/beta');
    expect(screen.getByText('2 records that cannot be read')).toBeInTheDocument();
  });

  it.each([
    ['a thread with worktrees of its own', 0, 'Delete alpha? Its worktrees and its branch will be removed.'],
    [
      "a development's role thread, whose worktrees and branch stay",
      1,
      "Delete beta? Its agent session and its terminals stop; the development's worktrees and branches stay.",
    ],
    ['a thread without worktrees', 2, 'Delete gamma? Its agent session and its terminals stop.'],
  ])('asks about %s in the words that fit it', async (_name, row, question) => {
    list();
    await act(async () => {
      fireEvent.click(screen.getAllByRole('button', { name: 'delete' })[row] as HTMLElement);
    });
    expect(screen.getByRole('alertdialog', { name: 'Confirm deletion' }).querySelector('p')?.textContent).toBe(question);
  });

  it('asks with the dirty roots, deletes with their confirmation, and reports what was left behind', async () => {
    const onDelete = list(undefined, [{ root: '/w', dirty: true }]);
    await act(async () => {
      fireEvent.click(screen.getAllByRole('button', { name: 'delete' })[0] as HTMLElement);
    });
    expect(screen.getByRole('alertdialog', { name: 'Confirm deletion' })).toHaveTextContent('has uncommitted changes in 1 root');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'delete and lose the changes' }));
    });
    expect(onDelete).toHaveBeenCalledWith('alpha', true, false);
    expect(screen.getByRole('button', { name: /Alpha/ })).toBeDisabled();
    act(() => {
      bridge.emit('thread_delete_finished', { id: 'alpha', ok: true, leftBehind: ['/w'] });
    });
    expect(screen.getByRole('alert')).toHaveTextContent('The thread was deleted.');
    expect(screen.queryByRole('button', { name: 'retry' })).toBeNull();
  });

  it('offers a retry when the deletion was refused, with what it left', async () => {
    let release: (value: { root: string; dirty: boolean }[]) => void = () => undefined;
    render(
      <ThreadList
        threads={threads}
        activeId={null}
        onSelect={vi.fn()}
        onDelete={() => Promise.reject({ kind: 'threadDirty', message: 'dirty', leftBehind: ['/w'] })}
        dirtyRoots={() => new Promise((resolve) => (release = resolve))}
        unmergedRoots={() => Promise.resolve([])}
      />,
    );
    fireEvent.click(screen.getAllByRole('button', { name: 'delete' })[0] as HTMLElement);
    await act(async () => release([]));
    await act(async () => {
      fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'delete' }));
    });
    expect(screen.getByRole('alert')).toHaveTextContent('/w');
    expect(screen.getByRole('button', { name: 'retry' })).toBeInTheDocument();
  });
});

describe('ThreadDeletionConfirm', () => {
  it('says what is at stake with unintegrated commits without claiming they were never pushed', () => {
    const unmerged = [{ repo: '/r', merged: false, ahead: 2, branch: 'feat/a', into: null, unknown: null, gone: false }];
    render(<ThreadDeletionConfirm pending={{ id: 'alpha', stage: 'confirm', dirty: [], unmerged }} onConfirm={vi.fn()} onCancel={vi.fn()} />);
    expect(screen.getByText(/Deleting it removes the branch/)).toHaveTextContent(
      'alpha has work that is not on any integration branch. Deleting it removes the branch, and unless these commits were pushed, they exist nowhere else:',
    );
    expect(screen.getByRole('button', { name: 'delete and lose 2 commits' })).toBeInTheDocument();
  });
});
