import { describe, expect, it } from 'vitest';
import { developmentsOf, rootsOfThread, soleGovernedWorktree } from './roots';

const own = [{ repo: '/r/own', worktree: '/w/own', role: 'governed' }];
const development = {
  id: 'd1',
  roots: [
    { repo: '/r/gov', worktree: '/w/gov', role: 'governance', branch: 'lane/x' },
    { repo: '/r/api', worktree: '/w/api', role: 'governed' },
  ],
};

describe('roots of a thread', () => {
  it.each([
    ['no development', { roots: own }, { roots: own, dangling: false }],
    [
      'a listed development',
      { developmentId: 'd1', roots: own },
      {
        roots: [
          { repo: '/r/gov', worktree: '/w/gov', role: 'governance' },
          { repo: '/r/api', worktree: '/w/api', role: 'governed' },
        ],
        dangling: false,
      },
    ],
    ['a development not listed', { developmentId: 'gone', roots: own }, { roots: own, dangling: true }],
    ['a development without roots', { developmentId: 'd2', roots: own }, { roots: [], dangling: false }],
  ])('a thread with %s', (_, thread, expected) => {
    expect(rootsOfThread(thread, [development, { id: 'd2' }])).toEqual(expected);
  });

  it.each([
    [{ developmentId: 'd1', roots: [] }, '/w/api'],
    [{ roots: own }, '/w/own'],
    [{ roots: [...own, { repo: '/r/b', worktree: '/w/b', role: 'governed' }] }, undefined],
    [{ roots: [{ repo: '/r/gov', worktree: '/w/gov', role: 'governance' }] }, undefined],
  ])('the single governed worktree of %o is %s', (thread, expected) => {
    expect(soleGovernedWorktree(thread, [development])).toBe(expected);
  });

  it('lists the developments of every project in order', () => {
    expect(developmentsOf([{ developments: [{ id: 'a' }] }, {}, { developments: [{ id: 'b' }, { id: 'c' }] }])).toEqual([
      { id: 'a' },
      { id: 'b' },
      { id: 'c' },
    ]);
  });
});
