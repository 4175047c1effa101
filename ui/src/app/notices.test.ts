import { describe, expect, it } from 'vitest';
import { developmentDeletedNotice, orphansFinishedNotice } from './notices';

const name = (id: string) => (id === 'd1' || id === 'p1' ? 'alpha' : id);

describe('delete notices', () => {
  it.each([
    ['ok, nothing left', { id: 'd1', ok: true, leftBehind: [] }, null],
    ['ok, paths left', { id: 'd1', ok: true, leftBehind: ['/a', '/b'] }, '«alpha» was retired. What is listed here could not be removed and is still on disk: /a, /b'],
    ['failed, paths left', { id: 'd1', ok: false, leftBehind: ['/a'] }, '«alpha» could not be fully removed. The record is kept, and this is still on disk: /a'],
    ['refused', { id: 'gone', ok: false, leftBehind: [] }, '«gone» could not be retired — the check that runs just before destroying refused, and nothing was touched.'],
    ['not an object', 'x', null],
  ])('development: %s', (_name, payload, text) => {
    expect(developmentDeletedNotice(payload, name)).toBe(text);
  });

  it.each([
    ['refused', { projectId: 'p1', removed: [], leftBehind: [], refusal: { message: 'sessions are live' } }, 'Orphan worktrees of «alpha»: nothing was removed. sessions are live'],
    ['left behind', { projectId: 'p1', removed: ['/x'], leftBehind: ['/y'], refusal: null }, 'Orphan worktrees of «alpha»: 1 removed. What is listed here could not be removed and is still on disk: /y'],
    ['nothing removed', { projectId: 'p1', removed: [], leftBehind: [], refusal: null }, 'The removal did not report what it removed, so nothing is taken as removed.'],
    ['done', { projectId: 'p1', removed: ['/x', '/z'], leftBehind: [], refusal: null }, 'Orphan worktrees of «alpha»: 2 removed.'],
  ])('orphans: %s', (_name, payload, text) => {
    expect(orphansFinishedNotice(payload, name)).toBe(text);
  });
});
