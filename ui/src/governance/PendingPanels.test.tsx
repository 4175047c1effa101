import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { PendingGovernancePanel, PendingTasksPanel, type PendingAction } from './PendingPanels';
import { pendingTask, piece } from './testing/records';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

const flush = () => act(() => Promise.resolve());
const settle = async () => {
  for (let i = 0; i < 5; i += 1) await flush();
};

const ENGINE = {
  threadId: 't1',
  resolvedAt: '2026-12-16T10:00:00Z',
  environment: { profile: 'claude', pathSource: 'inherited' },
  outcome: 'resolved',
  path: '/usr/bin/quillaret',
  version: '0.30.0',
  searched: null,
};

function action(fields: Partial<PendingAction> = {}): PendingAction {
  return {
    subject: { originTask: 'origin', preferences: { kestruneExe: '/k' }, sets: [] },
    run: vi.fn(),
    session: { ended: false },
    delivering: false,
    deliver: vi.fn(() => Promise.resolve()),
    ...fields,
  };
}

const govTask = (id: string, fields = {}) => ({ id, summary: `do ${id}`, status: 'todo', ready: true, blockedBy: [], ownsResources: [], ...fields });
const options = (label: string) => within(screen.getByRole('listbox', { name: label })).getAllByRole('option');
const button = (name: string | RegExp) => screen.getByRole('button', { name });
// The dialog's own close button carries the same name as the task's close.
const closeTask = () => screen.getAllByRole('button', { name: 'close' }).find((b) => b.textContent === 'close') as HTMLElement;

describe('pending panels', () => {
  it('shows why an empty piece lists nothing, with only the refresh button', async () => {
    bridge.answer('thread_pending_governance', [{ artifact: 'auth', empty: 'no-such-artifact', root: '/g', tasks: [] }]);
    render(<PendingGovernancePanel threadId="t1" threadName="one" action={action()} onClose={() => undefined} />);
    await settle();
    expect(screen.getByText('Piece of work: auth')).toBeInTheDocument();
    expect(screen.getByRole('status')).toHaveTextContent('The governance worktree of this thread has no decomposition for auth, so the engine does not know it.');
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getAllByRole('button').map((b) => b.getAttribute('aria-label') ?? b.textContent)).toEqual(['close', 'git refresh governance']);
  });

  it('moves the choice with the arrows, wrapping and skipping what cannot be chosen', async () => {
    bridge.answer('thread_pending_tasks', [
      piece({
        artifact: 'auth',
        tasks: [pendingTask({ id: 'A' }), pendingTask({ id: 'B', ready: false, blockedBy: ['A'] }), pendingTask({ id: 'C' })],
      }),
    ]);
    render(<PendingTasksPanel threadId="t1" threadName="one" action={action()} liveRuns={[]} onClose={() => undefined} />);
    await settle();
    const [a, b, c] = options('Pending tasks of auth') as HTMLElement[];
    expect([a, b, c].map((option) => option?.tabIndex)).toEqual([0, -1, -1]);
    expect(b).toHaveAttribute('aria-disabled', 'true');
    expect(b).toHaveTextContent('waits on A');
    fireEvent.click(b as HTMLElement);
    expect(b).toHaveAttribute('aria-selected', 'false');

    fireEvent.keyDown(a as HTMLElement, { key: 'ArrowDown' });
    expect(a).toHaveAttribute('aria-selected', 'true');
    fireEvent.keyDown(a as HTMLElement, { key: 'ArrowDown' });
    expect(c).toHaveAttribute('aria-selected', 'true');
    expect(c).toHaveFocus();
    expect([a, b, c].map((option) => option?.tabIndex)).toEqual([-1, -1, 0]);
    fireEvent.keyDown(c as HTMLElement, { key: 'ArrowDown' });
    expect(a).toHaveAttribute('aria-selected', 'true');
    fireEvent.keyDown(a as HTMLElement, { key: 'ArrowUp' });
    expect(c).toHaveAttribute('aria-selected', 'true');
  });

  it('opens the tasks window wide enough for a blocked task’s action row, even when its graph is small', async () => {
    bridge.answer('thread_pending_tasks', [piece({ artifact: 'auth', tasks: [pendingTask({ id: 'A' })] })]);
    render(<PendingTasksPanel threadId="t1" threadName="one" action={action()} liveRuns={[]} onClose={() => undefined} />);
    await settle();
    const window = screen.getByRole('dialog', { name: 'Pending tasks of one' });
    expect(window.style.getPropertyValue('--dialog-w')).toBe('704px');
  });

  it('reads again only for a listed root, keeping the choice by value', async () => {
    let answers = 0;
    bridge.answer('thread_pending_governance', () => {
      answers += 1;
      return [{ artifact: 'auth', empty: null, root: '/g', tasks: [govTask('X'), govTask('Y')] }];
    });
    render(<PendingGovernancePanel threadId="t1" threadName="one" action={action()} onClose={() => undefined} />);
    await settle();
    fireEvent.click(options('Pending governance tasks of auth')[1] as HTMLElement);
    bridge.emit('governance_changed', { root: '/elsewhere' });
    await settle();
    expect(answers).toBe(1);
    bridge.emit('governance_changed', { root: '/g' });
    await settle();
    expect(answers).toBe(2);
    expect(options('Pending governance tasks of auth')[1]).toHaveAttribute('aria-selected', 'true');
  });

  it('delivers once for two quick clicks, and keeps the panel open with the failure', async () => {
    let reject: (reason: unknown) => void = () => undefined;
    const deliver = vi.fn(() => new Promise((_, no) => (reject = no)));
    const onClose = vi.fn();
    bridge.answer('thread_pending_governance', [{ artifact: 'auth', empty: null, root: '/g', tasks: [govTask('X')] }]);
    render(<PendingGovernancePanel threadId="t1" threadName="one" action={action({ deliver })} onClose={onClose} />);
    await settle();
    fireEvent.click(options('Pending governance tasks of auth')[0] as HTMLElement);
    const run = button('run');
    fireEvent.click(run);
    fireEvent.click(run);
    expect(deliver).toHaveBeenCalledTimes(1);
    expect(button('run — the task is being delivered to the session of this thread')).toBeDisabled();
    await act(async () => reject({ kind: 'ioError', message: 'io error: pty closed', leftBehind: [], data: { 0: 'pty closed' } }));
    expect(screen.getAllByRole('alert').map((alert) => alert.textContent)).toContain('Disk error: pty closed');
    expect(onClose).not.toHaveBeenCalled();
    expect(button('run')).toBeEnabled();
  });

  it('closes the tasks panel before delivering, and hands a failed delivery to the host', async () => {
    const onFailed = vi.fn();
    const onClose = vi.fn();
    const deliver = vi.fn(() => Promise.reject(new Error('the session is gone')));
    bridge.answer('thread_pending_tasks', [piece({ tasks: [pendingTask({ id: 'G', kind: 'governance' })] })]);
    render(<PendingTasksPanel threadId="t1" threadName="one" action={action({ deliver, onFailed })} liveRuns={[]} onClose={onClose} />);
    await settle();
    fireEvent.click(options('Pending tasks of auth')[0] as HTMLElement);
    fireEvent.click(button('run'));
    expect(onClose).toHaveBeenCalled();
    await settle();
    expect(onFailed).toHaveBeenCalledWith('the session is gone');
  });

  it.each([
    ['while the engine record is read', 'held', 'governance', 'the engine resolved for this thread is still being read'],
    ['without an engine record', null, 'governance', 'no engine is recorded for this thread: it has not started a session since the record exists. Start its session, and close again'],
    ['when reading the record fails', 'fails', 'governance', 'no engine is recorded for this thread: it has not started a session since the record exists. Start its session, and close again'],
    [
      'with an unresolved engine',
      { ...ENGINE, outcome: 'unresolved', path: null, version: null, searched: '/bin' },
      'governance',
      "no engine was found in the environment of this thread's session (profile claude, searched at 2026-12-16T10:00:00Z): start its session with an environment that has quillaret, and close again",
    ],
    ['for a development task', ENGINE, 'development', 'the chosen task is not a governance task: closing is for governance tasks; a development task has its chain and «Propose…»'],
  ])('blocks the close %s', async (_, engine, kind, reason) => {
    if (engine === 'held') bridge.hold('thread_engine');
    else if (engine === 'fails') bridge.reject('thread_engine', new Error('no'));
    else bridge.answer('thread_engine', engine);
    bridge.answer('thread_pending_tasks', [piece({ tasks: [pendingTask({ id: 'T', kind })] })]);
    render(<PendingTasksPanel threadId="t1" threadName="one" action={action()} liveRuns={[]} onClose={() => undefined} />);
    await settle();
    fireEvent.click(options('Pending tasks of auth')[0] as HTMLElement);
    expect(button(`close — ${reason}`)).toBeDisabled();
    expect(button(`close — ${reason}`).parentElement).toHaveAttribute('title', reason);
  });

  it('keeps both gestures of a thread to one run, and says <lane> for a branch without a slash', async () => {
    bridge.answer('thread_engine', ENGINE);
    bridge.answer('git_status', { branch: 'main' });
    const done = bridge.hold('governance_task_done');
    bridge.answer('thread_pending_governance', [{ artifact: 'auth', empty: null, root: '/g', tasks: [govTask('X', { ownsResources: ['docs/**'] })] }]);
    const onClose = vi.fn();
    render(<PendingGovernancePanel threadId="t1" threadName="one" action={action()} onClose={onClose} />);
    await settle();
    fireEvent.click(options('Pending governance tasks of auth')[0] as HTMLElement);

    fireEvent.click(closeTask());
    await settle();
    const confirm = screen.getByRole('alertdialog', { name: 'Close a governance task' });
    expect([...confirm.querySelectorAll('li')].map((item) => item.textContent)).toContain(
      'commit them with the message <lane>: close X  [X] — or commit nothing, if nothing is staged;',
    );
    expect(confirm).toHaveTextContent('push the branch main to origin');
    expect(confirm).toHaveTextContent('stage the task\'s own files — docs/** — plus');
    expect(confirm).toHaveTextContent("This thread's session is alive");
    expect(bridge.callsOf('git_status')).toEqual([{ root: '/g' }]);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    // The panel ignores its close request while a confirmation is open.
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(within(confirm).getByRole('button', { name: 'cancel' }));

    fireEvent.click(button('mark done'));
    fireEvent.click(within(screen.getByRole('alertdialog', { name: 'Mark a task done' })).getByRole('button', { name: 'mark done' }));
    await settle();
    expect(bridge.callsOf('governance_task_done')).toEqual([{ threadId: 't1', taskId: 'X' }]);
    expect(button('close — a chain of this thread is already in flight')).toBeDisabled();
    expect(button('mark done — a «mark done» chain of this thread is already in flight')).toBeDisabled();

    done.resolve({ branch: 'gov/done-X', outcome: 'proposed', proposal: 'https://example/pr/1' });
    await settle();
    expect(screen.getByText('A proposal was opened for X, from the branch gov/done-X. The tool said:')).toBeInTheDocument();
    expect(screen.getByText('https://example/pr/1')).toBeInTheDocument();
    expect(closeTask()).toBeEnabled();
  });
});
