import { act, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { GitTab } from './GitTab';
import { commitOf, statusOf } from './testData';

// The machine may be busy: give renders time before a query gives up.
configure({ asyncUtilTimeout: 5000 });

// Clicks and lets the promises that the click starts settle.
async function click(element: Element) {
  await act(async () => {
    fireEvent.click(element);
  });
}

let bridge: FakeBridge;
const ROOT = '/work/repos/shop';

beforeEach(() => {
  bridge = installFakeBridge();
  bridge.answer('git_status', () =>
    statusOf(ROOT, {
      staged: [{ path: 'src/cart.ts', state: 'modified' }],
      unstaged: [{ path: 'notes.txt', state: 'untracked' }],
    }),
  );
  bridge.answer('git_log', [commitOf('b'.repeat(40), ['a'.repeat(40)], ['main'])]);
  bridge.answer('git_branches', { local: ['main', 'feature/x'], remote: ['origin/main'] });
});

afterEach(() => removeFakeBridge());

function renderTab(overrides: Partial<Parameters<typeof GitTab>[0]> = {}) {
  const onOpenDiff = vi.fn();
  const onOpenCommit = vi.fn();
  const view = render(
    <GitTab threadId="t1" roots={[{ worktree: ROOT }]} visible onOpenDiff={onOpenDiff} onOpenCommit={onOpenCommit} {...overrides} />,
  );
  return { ...view, onOpenDiff, onOpenCommit };
}

const section = () => screen.getByRole('region', { name: 'shop' });

describe('GitTab', { timeout: 20_000 }, () => {
  it('shows a root that is not a repository by its name alone', async () => {
    bridge.reject('git_status', { kind: 'gitError', message: 'git error: not a git repository', data: { 0: 'x' } });
    renderTab();
    await waitFor(() => expect(bridge.callsOf('git_log')).toHaveLength(1));
    await waitFor(() => expect(screen.queryByRole('status')).toBeNull());
    expect(within(section()).queryAllByRole('button')).toEqual([]);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByTitle(ROOT)).toHaveTextContent('shop');
  });

  it('opens staged and working-tree patches with the thread in front', async () => {
    const { onOpenDiff } = renderTab();
    await click(await screen.findByRole('button', { name: /src\/cart\.ts/ }));
    await click(screen.getByRole('button', { name: /notes\.txt/ }));
    expect(onOpenDiff.mock.calls).toEqual([
      ['t1', ROOT, 'src/cart.ts', true],
      ['t1', ROOT, 'notes.txt', false],
    ]);
  });

  it('switches the log to a chosen branch and back to the branch checked out', async () => {
    renderTab();
    const pick = await screen.findByRole('button', { name: 'pick the branch for the log' });
    await click(pick);
    const current = await screen.findByRole('button', { name: /^main ?\(current\)$/ });
    expect(current).toHaveAttribute('aria-current', 'true');
    const menu = current.closest('ul') as HTMLElement;
    await click(within(menu).getByRole('button', { name: 'origin/main' }));
    await waitFor(() => expect(bridge.callsOf('git_log').at(-1)).toEqual({ root: ROOT, limit: 100, rev: 'origin/main' }));
    expect(pick).toHaveTextContent('origin/main');
    expect(screen.queryByRole('button', { name: 'feature/x' })).toBeNull();

    await click(pick);
    await click(await screen.findByRole('button', { name: /^main ?\(current\)$/ }));
    await waitFor(() => expect(bridge.callsOf('git_log').at(-1)).toEqual({ root: ROOT, limit: 100 }));
    expect(pick).toHaveTextContent('main');
  });

  it('leaves the branch menu closed when the branches cannot be listed', async () => {
    bridge.reject('git_branches', 'no');
    renderTab();
    await click(await screen.findByRole('button', { name: 'pick the branch for the log' }));
    await act(async () => undefined);
    expect(screen.queryByRole('button', { name: 'origin/main' })).toBeNull();
  });

  it('shows a gesture as it runs and its failure until the next gesture', async () => {
    renderTab();
    const held = bridge.hold('git_push');
    await click(await screen.findByRole('button', { name: 'push' }));
    expect(screen.getByRole('status')).toHaveTextContent('push…');
    await act(async () => held.reject({ kind: 'gitError', message: 'git error: pushing: rejected', data: { 0: 'pushing: rejected' } }));
    expect(screen.queryByText('push…')).toBeNull();
    expect(screen.getByRole('alert')).toHaveTextContent('pushing: rejected');

    await click(screen.getByRole('button', { name: 'fetch' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(bridge.callsOf('git_fetch')).toEqual([{ root: ROOT }]);
    // Only the fetch that succeeded read the root again; the failed push did not.
    await waitFor(() => expect(bridge.callsOf('git_status')).toHaveLength(2));
  });

  // The watcher says nothing of a commit in a linked worktree, so the view reads its root itself.
  const gestures: { name: string; command: string; gesture: () => Promise<void> }[] = [
    { name: 'add', command: 'git_add', gesture: () => click(screen.getByRole('button', { name: 'add' })) },
    {
      name: 'commit',
      command: 'git_commit',
      gesture: async () => {
        await click(screen.getByRole('button', { name: 'commit' }));
        fireEvent.change(screen.getByLabelText('commit message'), { target: { value: 'add the notes' } });
        await click(screen.getByRole('button', { name: 'commit the changes' }));
      },
    },
  ];
  it.each(gestures)('reads the status and the log again after $name succeeds', async ({ command, gesture }) => {
    bridge.answer('git_commit', { sha: 'c'.repeat(40) });
    renderTab();
    await screen.findByRole('button', { name: 'add' });
    const after = commitOf('c'.repeat(40), ['b'.repeat(40)], ['main']);
    bridge.answer('git_status', () => statusOf(ROOT, { staged: [{ path: 'notes.txt', state: 'added' }] }));
    bridge.answer('git_log', [after, commitOf('b'.repeat(40), ['a'.repeat(40)], ['main'])]);
    await gesture();
    expect(bridge.callsOf(command)).toHaveLength(1);
    await waitFor(() => expect(screen.queryByRole('button', { name: 'add' })).toBeNull());
    expect(await screen.findByText(after.summary)).toBeInTheDocument();
    expect(bridge.callsOf('git_status')).toEqual([{ root: ROOT }, { root: ROOT }]);
  });

  it('excludes a path in the chosen scope, or not at all', async () => {
    renderTab();
    await click(await screen.findByRole('button', { name: 'exclude' }));
    await click(screen.getByRole('button', { name: 'do not exclude' }));
    expect(bridge.callsOf('git_exclude')).toEqual([]);
    await click(screen.getByRole('button', { name: 'exclude' }));
    await click(screen.getByRole('button', { name: 'in the repository' }));
    expect(bridge.callsOf('git_exclude')).toEqual([{ root: ROOT, path: 'notes.txt', scope: 'repository' }]);
    expect(screen.getByRole('button', { name: 'exclude' })).toBeInTheDocument();
  });

  it('refuses a blank commit message and sends a message with its blanks', async () => {
    renderTab();
    await click(await screen.findByRole('button', { name: 'commit' }));
    const commit = screen.getByRole('button', { name: 'commit the changes' });
    await click(commit);
    expect(screen.getByText('Write the commit message.')).toBeInTheDocument();
    expect(bridge.callsOf('git_commit')).toEqual([]);

    const message = screen.getByLabelText('commit message');
    fireEvent.change(message, { target: { value: '  fix the cart  ' } });
    expect(screen.queryByText('Write the commit message.')).toBeNull();
    bridge.answer('git_commit', { sha: 'c'.repeat(40) });
    await click(commit);
    expect(bridge.callsOf('git_commit')).toEqual([{ root: ROOT, message: '  fix the cart  ' }]);
    await waitFor(() => expect(message).toHaveValue(''));
    // The form stays open for the next commit.
    expect(screen.getByLabelText('commit message')).toBeInTheDocument();
  });

  it('keeps the message when the commit fails', async () => {
    bridge.reject('git_commit', { kind: 'emptyMessage', message: 'the commit message is empty; nothing was committed', data: {} });
    renderTab();
    await click(await screen.findByRole('button', { name: 'commit' }));
    fireEvent.change(screen.getByLabelText('commit message'), { target: { value: 'wip' } });
    await click(screen.getByRole('button', { name: 'commit the changes' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('The commit message is empty; nothing was committed.');
    expect(screen.getByLabelText('commit message')).toHaveValue('wip');
  });

  it('shows the drift of a root', async () => {
    renderTab();
    await screen.findByRole('button', { name: 'push' });
    act(() => {
      bridge.emit('branch_drift', { root: ROOT, expected: 'feature/x', actual: 'main' });
    });
    expect(section().querySelector('.drift')).toHaveTextContent('The real branch is main and the record expects feature/x.');
  });

  it('shows the text for a thread without roots and calls nothing', async () => {
    renderTab({ roots: [], dangling: true });
    expect(screen.getByText(/The development this thread belongs to is not in the catalog/)).toBeInTheDocument();
    await act(async () => undefined);
    expect(bridge.calls).toEqual([]);
  });
});
