import { describe, expect, it } from 'vitest';
import { canRemove, formatSize, groupProjectsByRoot, progressPath, recordGroups, removalOutcome, removalRequest, worktreeLabel } from './model';
import type { Acceptances } from './types';
import { worktree } from './worktreeFixture';

const accepted = (over: Partial<Acceptances> = {}): Acceptances => ({ dirty: false, unmerged: false, stop: false, ...over });

describe('formatSize', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1023.6 * 1024, '1024 KB'],
    [1_572_864, '1.5 MB'],
    [15 * 1024 * 1024, '15 MB'],
    [2 * 1024 * 1024 * 1024, '2 GB'],
    [1.25 * 1024 * 1024 * 1024, '1.3 GB'],
  ])('%s bytes read %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe('progressPath', () => {
  it.each([
    ['no report yet: the last two segments', null, '/p/.worktrees/app/slot-1', 'app/slot-1'],
    ['relative to the worktree folder', '/p/.worktrees', '/p/.worktrees/app/slot-1', 'app/slot-1'],
    ['backslashes and empty segments', 'C:\\p\\.worktrees\\', 'C:\\p\\.worktrees\\\\app\\deep\\slot', 'app/deep/slot'],
    ['a path not deeper than the folder', '/p/.worktrees', '/p/.worktrees', 'p/.worktrees'],
    ['a single segment', null, 'slot', 'slot'],
  ])('%s', (_, root, path, text) => {
    expect(progressPath(root, path)).toBe(text);
  });
});

describe('worktreeLabel', () => {
  it.each([
    ['/p/.worktrees/app/slot-1', 'app/slot-1'],
    ['/p/.worktrees/app/slot-1/', 'app/slot-1'],
    ['C:\\p\\app\\slot', 'app/slot'],
    ['/', 'app//'],
  ])('%s reads %s', (path, text) => {
    expect(worktreeLabel({ repoDir: 'app', path })).toBe(text);
  });
});

describe('canRemove', () => {
  const unmerged = { merged: false, ahead: 2, unknown: null };
  it.each([
    ['a clean removable slot', worktree('/w'), accepted(), true],
    ['one that is not removable, whatever is accepted', worktree('/w', { removable: false }), accepted({ dirty: true, unmerged: true, stop: true }), false],
    ['dirty, not accepted', worktree('/w', { dirty: true }), accepted(), false],
    ['dirty, accepted', worktree('/w', { dirty: true }), accepted({ dirty: true }), true],
    ['dirtiness unknown counts as dirty', worktree('/w', { dirty: null }), accepted(), false],
    ['dirtiness unknown, accepted', worktree('/w', { dirty: null }), accepted({ dirty: true }), true],
    ['unmerged, not accepted', worktree('/w', { merge: unmerged }), accepted({ dirty: true }), false],
    ['unmerged, accepted', worktree('/w', { merge: unmerged }), accepted({ unmerged: true }), true],
    ['merged needs nothing', worktree('/w', { merge: { merged: true, ahead: 0, unknown: null } }), accepted(), true],
    ['held by a console, not accepted', worktree('/w', { heldBy: [{ kind: 'console', threadId: 't' }] }), accepted(), false],
    ['held by a terminal, stop accepted', worktree('/w', { heldBy: [{ kind: 'terminal', threadId: 't' }] }), accepted({ stop: true }), true],
    ['held only by a run needs no acceptance here', worktree('/w', { heldBy: [{ kind: 'run', threadId: 't' }] }), accepted(), true],
  ])('%s', (_, slot, acceptances, expected) => {
    expect(canRemove(slot, acceptances)).toBe(expected);
  });
});

describe('groupProjectsByRoot', () => {
  it('joins folders that differ by case, slashes or a trailing slash, first name first', () => {
    const groups = groupProjectsByRoot([
      { id: 'a', name: 'A', root: 'C:\\Work\\Shop' },
      { id: 'b', name: 'B', root: '/other' },
      { id: 'c', name: 'C', root: 'c:/work/shop/' },
    ]);
    expect(groups).toEqual([
      { root: 'C:\\Work\\Shop', projects: [{ id: 'a', name: 'A' }, { id: 'c', name: 'C' }] },
      { root: '/other', projects: [{ id: 'b', name: 'B' }] },
    ]);
  });
});

describe('removalOutcome', () => {
  const sent = [worktree('/w/app/one', { bytes: 100 }), worktree('/w/app/two', { bytes: 50 })];
  it('gives each left-behind entry to the first sent path it begins with, without its parentheses', () => {
    const outcome = removalOutcome(
      { projectId: 'p', ok: true, removed: ['/w/app/one', '/w/app/gone'], leftBehind: ['/w/app/two  (busy: in use) ', '/elsewhere (x)'], refusal: null },
      sent,
    );
    expect([...outcome.leftBehind]).toEqual([['/w/app/two', 'busy: in use']]);
    expect(outcome.unmatched).toEqual(['/elsewhere (x)']);
    expect(outcome.removedBytes).toBe(100);
    expect(outcome.unexpected).toBe(false);
  });

  it('takes ok with nothing removed as unexpected', () => {
    expect(removalOutcome({ projectId: 'p', ok: true, removed: [], leftBehind: [], refusal: null }, sent).unexpected).toBe(true);
    expect(removalOutcome({ projectId: 'p', ok: false, removed: [], leftBehind: [], refusal: 'no' }, sent).unexpected).toBe(false);
  });
});

describe('removalRequest', () => {
  it('sets the flags by what the chosen slots carry and confirms each path only with its own acceptances', () => {
    const dirty = worktree('/w/dirty', { dirty: true });
    const held = worktree('/w/held', { heldBy: [{ kind: 'session', threadId: 't' }] });
    const clean = worktree('/w/clean');
    const request = removalRequest([dirty, held, clean], new Map([
      ['/w/dirty', accepted({ dirty: true })],
      ['/w/held', accepted({ stop: true })],
    ]));
    expect(request).toEqual({
      paths: ['/w/dirty', '/w/held', '/w/clean'],
      confirmDirty: true,
      confirmUnmerged: false,
      confirmStopSessions: true,
      confirmations: [
        { path: '/w/dirty', confirmDirty: true, confirmUnmerged: false, confirmStopSessions: false },
        { path: '/w/held', confirmDirty: false, confirmUnmerged: false, confirmStopSessions: true },
        { path: '/w/clean', confirmDirty: false, confirmUnmerged: false, confirmStopSessions: false },
      ],
    });
  });
});

describe('recordGroups', () => {
  const group = { root: '/p', projects: [{ id: 'p1', name: 'One' }, { id: 'p2', name: 'Two' }] };
  it('groups by development in first-seen order and finds the project to retire in', () => {
    const records = [
      { developmentId: 'd1', name: 'Cart', worktree: '/p/a', projectIds: ['p2'], projectOpen: true },
      { developmentId: 'd2', name: 'Old', worktree: '/p/b', projectIds: [], projectOpen: false },
      { developmentId: 'd1', name: 'Cart again', worktree: '/p/c', projectIds: [], projectOpen: false },
      { developmentId: 'd3', name: 'Far', worktree: '/p/d', projectIds: ['closed'], projectOpen: false },
    ];
    expect(recordGroups(records, group).map(({ developmentId, name, worktrees, projectId, projectName }) => [developmentId, name, worktrees, projectId, projectName])).toEqual([
      ['d1', 'Cart', ['/p/a', '/p/c'], 'p2', 'Two'],
      ['d2', 'Old', ['/p/b'], 'p1', 'One'],
      ['d3', 'Far', ['/p/d'], 'closed', 'One'],
    ]);
  });
});
