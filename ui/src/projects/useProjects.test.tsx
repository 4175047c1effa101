import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Project } from './types';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { useProjects } from './useProjects';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

const project = (id: string, threadIds: string[] = [], extra: Partial<Project> = {}): Project => ({
  id,
  name: id,
  root: `/work/${id}`,
  view: 'flat',
  threadIds,
  externals: [],
  developments: [],
  ...extra,
});
const settle = () => act(async () => undefined);

async function mounted(open: Project[], claimed: string[] = []) {
  bridge.answer('projects_list', open);
  bridge.answer('projects_claimed_threads', claimed);
  bridge.answer('projects_recent', []);
  const hook = renderHook(() => useProjects(vi.fn()));
  await settle();
  return hook;
}

describe('useProjects', () => {
  it('is ready only when all three first loads settled, a failure included, and keeps that failure', async () => {
    const list = bridge.hold('projects_list');
    bridge.reject('projects_recent', { kind: 'ioError', message: 'io error: disk' });
    const { result } = renderHook(() => useProjects(vi.fn()));
    await settle();
    expect(result.current.ready).toBe(false);
    await act(async () => list.resolve([project('a')]));
    expect(result.current.ready).toBe(true);
    expect(result.current.open.map((p) => p.id)).toEqual(['a']);
    expect(result.current.error).toBe('io error: disk');
  });

  it('takes an answer that is not a list as an empty list', async () => {
    bridge.answer('projects_list', { not: 'a list' });
    const { result } = renderHook(() => useProjects(vi.fn()));
    await settle();
    expect(result.current.open).toEqual([]);
  });

  it('keeps the held arrays when a projects_changed reload brings equal data', async () => {
    const { result } = await mounted([project('a', ['t1'])], ['t1']);
    const { open, claimed } = result.current;
    await act(async () => {
      bridge.emit('projects_changed', { projectIds: ['a'] });
    });
    expect(result.current.open).toBe(open);
    expect(result.current.claimed).toBe(claimed);
    bridge.answer('projects_list', [project('a', ['t1', 't2'])]);
    await act(async () => {
      bridge.emit('projects_changed', { projectIds: ['a'] });
    });
    expect(result.current.open).not.toBe(open);
    expect(bridge.callsOf('projects_recent')).toHaveLength(3);
  });

  it('does not reload on window focus', async () => {
    await mounted([]);
    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    await settle();
    expect(bridge.callsOf('projects_list')).toHaveLength(1);
  });

  it('leaves the open list alone when the opened folder duplicates an open project', async () => {
    const { result } = await mounted([project('a')]);
    bridge.answer('project_open', project('a', [], { duplicateOf: '/work/a', root: '/copy/a' }));
    await act(async () => {
      await result.current.open_('/copy/a');
    });
    expect(result.current.open.map((p) => p.root)).toEqual(['/work/a']);
  });

  it('moves a thread to no project: out of claimed and out of every project at once', async () => {
    const { result } = await mounted([project('a', ['t1', 't2']), project('b')], ['t1', 't2']);
    await act(async () => {
      await result.current.move('t1', null);
    });
    expect(bridge.callsOf('project_move_thread')).toEqual([{ threadId: 't1', projectId: null }]);
    expect(result.current.claimed).toEqual(['t2']);
    expect(result.current.open.map((p) => p.threadIds)).toEqual([['t2'], []]);
    await act(async () => {
      await result.current.move('t2', 'b');
    });
    expect(result.current.open.map((p) => p.threadIds)).toEqual([[], ['t2']]);
  });

  it('changes nothing when a move is refused, and passes the error on', async () => {
    const { result } = await mounted([project('a', ['t1'])], ['t1']);
    bridge.reject('project_move_thread', { kind: 'projectMissing', message: 'gone' });
    const open = result.current.open;
    await act(async () => {
      await expect(result.current.move('t1', null)).rejects.toMatchObject({ kind: 'projectMissing' });
    });
    expect(result.current.open).toBe(open);
  });

  it('frees the thread ids of a deleted project', async () => {
    const { result } = await mounted([project('a', ['t1']), project('b', ['t2'])], ['t1', 't2']);
    await act(async () => {
      await result.current.remove('a', false);
    });
    expect(result.current.claimed).toEqual(['t2']);
    expect(result.current.open.map((p) => p.id)).toEqual(['b']);
  });

  it('drops a development without roots at once and waits for the event for one with roots', async () => {
    const root = { repo: '/r', worktree: '/w', role: 'governed' as const, branch: 'b' };
    const { result } = await mounted([
      project('a', [], {
        developments: [
          { id: 'bare', name: 'Bare', roots: [], threads: [] },
          { id: 'rooted', name: 'Rooted', roots: [root], threads: [] },
        ],
      }),
    ]);
    const names = () => result.current.open[0]?.developments.map((d) => d.id);
    await act(async () => {
      await result.current.removeDevelopment('a', 'bare');
      await result.current.removeDevelopment('a', 'rooted');
    });
    expect(names()).toEqual(['rooted']);
    expect(result.current.deletingDevelopments).toEqual({ rooted: true });
    await act(async () => {
      bridge.emit('development_delete_finished', { id: 'rooted', ok: false, leftBehind: [], threadIds: [] });
    });
    expect(names()).toEqual(['rooted']);
    expect(result.current.deletingDevelopments).toEqual({});
    await act(async () => {
      bridge.emit('development_delete_finished', { id: 'rooted', ok: true, leftBehind: [], threadIds: [] });
    });
    expect(names()).toEqual([]);
  });

  it('sends every update key, absent ones as null', async () => {
    const { result } = await mounted([project('a')]);
    bridge.answer('project_update', project('a', [], { view: 'folders' }));
    await act(async () => {
      await result.current.setView('a', 'folders');
    });
    expect(bridge.callsOf('project_update')).toEqual([
      { id: 'a', name: null, description: null, agentProfileId: null, view: 'folders', externals: null, trunk: null, autoPropose: null },
    ]);
    expect(result.current.open[0]?.view).toBe('folders');
  });
});
