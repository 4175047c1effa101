import { describe, expect, it } from 'vitest';
import {
  entryPasses,
  childNeedle,
  findInText,
  lineEnding,
  normalizeNeedle,
  revealScrollTop,
  rootLabels,
  treeKey,
  withLineEnding,
  type ThreadRoot,
  type TreeEntry,
} from './model';

describe('rootLabels', () => {
  it.each<[string, ThreadRoot[], string[]]>([
    [
      'same repository name in two places',
      [{ repo: '/src/work/api', worktree: '/w/1' }, { repo: '/src/home/api', worktree: '/w/2' }],
      ['work/api', 'home/api'],
    ],
    ['different names stay alone', [{ repo: '/a/web', worktree: '/w/1' }, { repo: '/a/api', worktree: '/w/2' }], ['web', 'api']],
    ['worktree when there is no repo', [{ repo: null, worktree: 'C:\\trees\\api\\' }], ['api']],
    ['the worktree text itself when it has no segment', [{ repo: null, worktree: '/' }], ['/']],
    [
      'a shared name without a parent stays alone',
      [{ repo: 'api', worktree: '/w/1' }, { repo: '/x/api', worktree: '/w/2' }, { repo: null, worktree: '/t/api' }],
      ['api', 'x/api', 'api'],
    ],
  ])('%s', (_name, roots, labels) => {
    expect(rootLabels(roots)).toEqual(labels);
  });
});

describe('the tree filter', () => {
  const root = '/r';
  const dir = (path: string): TreeEntry => ({ path, name: path.split('/').at(-1) ?? path, isDir: true });
  const file = (path: string): TreeEntry => ({ path, name: path.split('/').at(-1) ?? path, isDir: false });
  const loaded = new Map<string, TreeEntry[]>([
    [treeKey(root, 'src'), [dir('src/lib'), file('src/Main.ts')]],
    [treeKey(root, 'src/lib'), [file('src/lib/util.ts')]],
    [treeKey(root, 'docs'), [file('docs/guide.md')]],
  ]);
  const expanded = new Set([treeKey(root, 'src'), treeKey(root, 'src/lib')]);
  const view = { loaded, expanded };

  it.each<[string, TreeEntry, string, boolean]>([
    ['empty needle shows everything', file('README'), '', true],
    ['name contains the needle, any case', file('src/Main.ts'), 'main', true],
    ['a file that does not match', file('README'), 'main', false],
    ['an open folder with a match two levels down', dir('src'), 'util', true],
    ['a closed folder is not searched', dir('docs'), 'guide', false],
    ['an open folder without a match', dir('src'), 'zzz', false],
  ])('%s', (_name, entry, needle, passes) => {
    expect(entryPasses(root, entry, needle, view)).toBe(passes);
  });

  it.each([
    ['  Main ', 'main'],
    ['', ''],
  ])('normalizes %j to %j', (typed, needle) => {
    expect(normalizeNeedle(typed)).toBe(needle);
  });

  it.each([
    ['src', 'sr', ''],
    ['src', 'lib', 'lib'],
    ['src', '', ''],
  ])('children of %s under %j are filtered by %j', (name, needle, inner) => {
    expect(childNeedle(name, needle)).toBe(inner);
  });
});

describe('findInText', () => {
  it.each<[string, string, string, number, [number, number] | null]>([
    ['ignores case', 'Hello World', 'world', 0, [6, 11]],
    ['starts at the given position', 'ab ab ab', 'ab', 1, [3, 5]],
    ['wraps to the start after the last', 'ab ab ab', 'ab', 7, [0, 2]],
    ['a match that starts at the position', 'xab', 'ab', 1, [1, 3]],
    ['clamps a position past the end', 'ab', 'ab', 99, [0, 2]],
    ['clamps a negative position', 'ab', 'b', -3, [1, 2]],
    ['CR LF counts as one character', 'a\r\nb\r\nneedle', 'needle', 0, [4, 10]],
    ['a lone CR counts as one character', 'a\rb\rneedle', 'NEEDLE', 0, [4, 10]],
    ['a character that grows when lowered keeps positions', 'İx needle', 'needle', 0, [3, 9]],
    ['nothing found', 'abc', 'x', 0, null],
    ['an empty needle finds nothing', 'abc', '', 0, null],
  ])('%s', (_name, text, needle, from, range) => {
    expect(findInText(text, needle, from)).toEqual(range && { start: range[0], end: range[1] });
  });
});

describe('revealScrollTop', () => {
  it.each<[string, number, number, number, number, number | null]>([
    // offset, line height, scroll top, visible height, answer
    ['no height: no scrolling', 500, 20, 0, 0, null],
    ['already visible', 150, 20, 100, 200, null],
    ['within the first screen', 150, 20, 400, 200, 0],
    ['far below: centred', 1000, 20, 0, 200, 900],
    ['hidden above the top line', 110, 20, 100, 200, 0],
    ['already at the target', 1000, 30, 990, 20, null],
  ])('%s', (_name, offset, lineHeight, scrollTop, visibleHeight, answer) => {
    expect(revealScrollTop({ offset, lineHeight, scrollTop, visibleHeight })).toBe(answer);
  });
});

describe('line endings', () => {
  it.each<[string, string, string, string]>([
    ['a CR LF file keeps CR LF', 'a\r\nb\r\n', 'a\nb\nc\n', 'a\r\nb\r\nc\r\n'],
    ['an LF file stays LF', 'a\nb\n', 'a\nc', 'a\nc'],
    ['mixed endings become LF', 'a\r\nb\n', 'a\nb', 'a\nb'],
    ['a file without line ends takes LF', 'a', 'a\nb', 'a\nb'],
  ])('%s', (_name, read, typed, written) => {
    expect(withLineEnding(typed, lineEnding(read))).toBe(written);
  });
});
