// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { FileChange } from '../api';
import { changeRows, rowActions, type ChangeRow } from './model';

const change = (path: string, state: FileChange['state']): FileChange => ({ path, state });

describe('changeRows', () => {
  it.each<[string, FileChange[], FileChange[], ChangeRow[]]>([
    [
      'a path in both lists stands once, with its staged state',
      [change('a.ts', 'modified')],
      [change('a.ts', 'deleted')],
      [{ path: 'a.ts', state: 'modified', where: 'both' }],
    ],
    [
      'staged and unstaged paths interleave in path order',
      [change('b.ts', 'added'), change('d.ts', 'renamed')],
      [change('a.ts', 'modified'), change('c.ts', 'untracked')],
      [
        { path: 'a.ts', state: 'modified', where: 'unstaged' },
        { path: 'b.ts', state: 'added', where: 'staged' },
        { path: 'c.ts', state: 'untracked', where: 'unstaged' },
        { path: 'd.ts', state: 'renamed', where: 'staged' },
      ],
    ],
    [
      'the order is the locale order, not the code-point order',
      [change('Zeta.md', 'added')],
      [change('alpha.md', 'modified'), change('éclair.md', 'untracked')],
      [
        { path: 'alpha.md', state: 'modified', where: 'unstaged' },
        { path: 'éclair.md', state: 'untracked', where: 'unstaged' },
        { path: 'Zeta.md', state: 'added', where: 'staged' },
      ],
    ],
    ['a clean status gives no rows', [], [], []],
  ])('%s', (_name, staged, unstaged, rows) => {
    expect(changeRows({ staged, unstaged })).toEqual(rows);
  });
});

describe('rowActions', () => {
  it.each<[ChangeRow['state'], ChangeRow['where'], string[]]>([
    ['untracked', 'unstaged', ['add', 'exclude', 'discard']],
    ['conflicted', 'unstaged', ['add', 'discard']],
    ['conflicted', 'both', ['add', 'discard']],
    ['modified', 'staged', ['unstage']],
    ['added', 'staged', ['unstage']],
    ['modified', 'both', ['add', 'unstage', 'discard']],
    ['modified', 'unstaged', ['add', 'discard']],
    ['deleted', 'unstaged', ['add', 'discard']],
  ])('%s and %s offers %j', (state, where, actions) => {
    expect(rowActions({ state, where })).toEqual(actions);
  });
});
