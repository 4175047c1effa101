import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { onWorktreesOrphansFinished, onWorktreesOrphansProgress, worktreesOrphansList, worktreesOrphansRemove } from '../../app/commands';
import { onDevelopmentDeleteFinished } from '../../lib/commands';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../../test/fakeBridge';
import { worktree } from './worktreeFixture';
import { OrphanWorktrees } from './OrphanWorktrees';
import type { OrphanWorktreesReport } from './types';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

const settle = () => act(async () => undefined);
const base = '/p/.worktrees';
const report: OrphanWorktreesReport = {
  worktreesRoot: base,
  worktrees: [
    worktree(`${base}/app/empty`, { preselected: true, bytes: 2048 }),
    worktree(`${base}/app/dirty`, { preselected: true, dirty: true, class: 'unregistered', files: 3, bytes: 100 }),
    worktree(`${base}/app/unknown`, { preselected: true, dirty: null }),
    worktree(`${base}/app/held`, { class: 'live', namedBy: { name: 'Alpha' }, heldBy: [{ kind: 'console', threadId: 't1' }] }),
    worktree(`${base}/app/kept`, { removable: false, class: 'laneInProgress', heldBy: [{ kind: 'run', threadId: 't1' }] }),
  ],
  recordsWithoutTree: [{ developmentId: 'd9', name: 'Gone', worktree: '/p/.worktrees/app/gone', projectIds: ['p1'], projectOpen: true }],
  ignored: [{ path: `${base}/notes.txt`, why: 'a file' }],
};

function open(onRetireRecord = vi.fn()) {
  render(
    <OrphanWorktrees
      groups={[{ root: '/p', projects: [{ id: 'p1', name: 'One' }, { id: 'p2', name: 'Two' }] }]}
      list={worktreesOrphansList}
      remove={worktreesOrphansRemove}
      onFinished={onWorktreesOrphansFinished}
      onProgress={onWorktreesOrphansProgress}
      onDevelopmentRetired={onDevelopmentDeleteFinished}
      onRetireRecord={onRetireRecord}
      threadName={(id) => (id === 't1' ? 'Alpha thread' : id)}
      onClose={vi.fn()}
    />,
  );
  return onRetireRecord;
}

const mark = (label: string) => screen.getByRole('checkbox', { name: `Mark ${label} for removal` });
const rowOf = (label: string) => mark(label).closest('li') as HTMLElement;

describe('an orphan group', () => {
  it('marks only the clean preselected slot, and one with changes only after its acceptance', async () => {
    bridge.answer('worktrees_orphans_list', report);
    open();
    await settle();
    expect(bridge.callsOf('worktrees_orphans_list')).toEqual([{ projectId: 'p1' }]);
    expect(screen.getByRole('region', { name: 'One · Two' })).toBeInTheDocument();
    expect(mark('app/empty')).toBeChecked();
    expect(mark('app/dirty')).not.toBeChecked();
    expect(mark('app/dirty')).toBeDisabled();
    expect(mark('app/unknown')).not.toBeChecked();
    expect(within(rowOf('app/unknown')).getByText('uncommitted changes could not be checked')).toBeInTheDocument();
    expect(within(rowOf('app/held')).getByText('held by a console of «Alpha thread»')).toBeInTheDocument();
    expect(within(rowOf('app/dirty')).getByText('3 files, 100 B · not counted by git')).toBeInTheDocument();
    expect(screen.getByText('cannot be removed')).toBeInTheDocument();

    const accept = within(rowOf('app/dirty')).getByRole('checkbox', { name: 'accept losing uncommitted changes' });
    fireEvent.click(accept);
    expect(mark('app/dirty')).not.toBeChecked();
    fireEvent.click(mark('app/dirty'));
    expect(mark('app/dirty')).toBeChecked();
    fireEvent.click(accept);
    expect(mark('app/dirty')).not.toBeChecked();
    fireEvent.click(accept);
    fireEvent.click(mark('app/dirty'));
    fireEvent.click(within(rowOf('app/held')).getByRole('checkbox', { name: 'stop that session and remove' }));
    fireEvent.click(mark('app/held'));
    expect(screen.getByText('3 worktrees · 2 KB · 1 sessions will be stopped')).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: 'Remove 3 worktrees (2 KB)' }));
    await settle();
    expect(bridge.callsOf('worktrees_orphans_remove')).toEqual([
      {
        projectId: 'p1',
        paths: [`${base}/app/empty`, `${base}/app/dirty`, `${base}/app/held`],
        confirmDirty: true,
        confirmUnmerged: false,
        confirmStopSessions: true,
        confirmations: [
          { path: `${base}/app/empty`, confirmDirty: false, confirmUnmerged: false, confirmStopSessions: false },
          { path: `${base}/app/dirty`, confirmDirty: true, confirmUnmerged: false, confirmStopSessions: false },
          { path: `${base}/app/held`, confirmDirty: false, confirmUnmerged: false, confirmStopSessions: true },
        ],
      },
    ]);
  });

  it('reads a finished removal against the rows it sent and loads again; other projects are ignored', async () => {
    bridge.answer('worktrees_orphans_list', report);
    open();
    await settle();
    fireEvent.click(within(rowOf('app/empty')).getByRole('button', { name: 'Remove app/empty' }));
    await settle();
    expect(screen.getByRole('button', { name: 'Removing…' })).toBeDisabled();
    bridge.emit('worktrees_orphans_progress', { projectId: 'p1', phase: 'removing', done: 0, total: 1, path: `${base}/app/empty` });
    bridge.emit('worktrees_orphans_progress', { projectId: 'p2', phase: 'removing', done: 0, total: 9, path: '/else/x' });
    await settle();
    expect(screen.getByText('Removing 1 of 1 · app/empty')).toBeInTheDocument();
    expect(within(rowOf('app/empty')).getByText('removing…')).toBeInTheDocument();

    bridge.emit('worktrees_orphans_finished', { projectId: 'p2', ok: true, removed: [], leftBehind: [], refusal: null });
    await settle();
    expect(bridge.callsOf('worktrees_orphans_list')).toHaveLength(1);

    bridge.emit('worktrees_orphans_finished', {
      projectId: 'p1',
      ok: true,
      removed: [],
      leftBehind: [`${base}/app/empty (Device or resource busy)`, '/somewhere/else'],
      refusal: null,
    });
    await settle();
    expect(bridge.callsOf('worktrees_orphans_list')).toHaveLength(2);
    const outcome = document.querySelector('.orphan-outcome') as HTMLElement;
    expect(outcome).toHaveClass('mq-alert--warning');
    expect(outcome).toHaveTextContent('Some worktrees could not be removed.');
    expect(outcome).toHaveTextContent('/somewhere/else');
    expect(outcome).toHaveTextContent('The removal did not report what it removed');
    expect(within(rowOf('app/empty')).getByText('still on disk (Device or resource busy)')).toBeInTheDocument();
  });

  it('shows a refused removal request and keeps the marks', async () => {
    bridge.answer('worktrees_orphans_list', report);
    bridge.reject('worktrees_orphans_remove', { kind: 'orphansAlreadyRemoving', message: "the orphan worktrees of project 'p1' are already being removed.", data: { project: 'p1' } });
    open();
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Remove 1 worktrees (2 KB)' }));
    await settle();
    expect(screen.getAllByRole('alert').length).toBeGreaterThan(0);
    expect(mark('app/empty')).toBeChecked();
    expect(screen.getByRole('button', { name: 'Remove 1 worktrees (2 KB)' })).toBeEnabled();
  });

  it('asks to retire a record and loads again when that development is gone, whatever ok says', async () => {
    bridge.answer('worktrees_orphans_list', report);
    const onRetireRecord = open();
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Retire the record of «Gone»' }));
    expect(onRetireRecord).toHaveBeenCalledWith({
      developmentId: 'd9',
      name: 'Gone',
      worktrees: ['/p/.worktrees/app/gone'],
      projectId: 'p1',
      projectName: 'One',
    });
    bridge.emit('development_delete_finished', { id: 'other', ok: true, leftBehind: [], threadIds: [] });
    await settle();
    expect(bridge.callsOf('worktrees_orphans_list')).toHaveLength(1);
    bridge.emit('development_delete_finished', { id: 'd9', ok: false, leftBehind: [], threadIds: [] });
    await settle();
    expect(bridge.callsOf('worktrees_orphans_list')).toHaveLength(2);
  });
});
