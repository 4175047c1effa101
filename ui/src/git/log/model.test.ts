// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { Commit } from '../api';
import { childrenFirst, hueOf, laneLayout, relativeWhen, type LayoutRow } from './model';

const commit = (sha: string, parents: string[], refs: string[] = []): Commit => ({
  sha,
  summary: `subject of ${sha}`,
  author: 'Ana',
  date: '2026-01-01T00:00:00+00:00',
  parents,
  refs,
  body: '',
});

// A row in short: its lane and colour, whether its lane comes into the dot and goes on below,
// the lanes passing beside it (from above to below), forks from the dot, and its width.
const row = (
  sha: string,
  lane: number,
  colorKey: string,
  [incoming, outgoing]: [boolean, boolean],
  through: [number, number, string][],
  forks: [number, string][],
  lanes: number,
): LayoutRow => ({
  sha,
  lane,
  colorKey,
  incoming,
  outgoing,
  through: through.map(([from, to, key]) => ({ from, to, colorKey: key })),
  forks: forks.map(([to, key]) => ({ to, colorKey: key })),
  lanes,
});

const IN = true;
const OUT = true;

describe('laneLayout', () => {
  it.each<[string, Commit[], LayoutRow[]]>([
    [
      'a linear history: no line above the newest commit, none below the root',
      [commit('c', ['b'], ['main']), commit('b', ['a']), commit('a', [])],
      [
        row('c', 0, 'main', [!IN, OUT], [], [], 1),
        row('b', 0, 'main', [IN, OUT], [], [], 1),
        row('a', 0, 'main', [IN, !OUT], [], [], 1),
      ],
    ],
    [
      'a merge: the lane it opens starts at its dot and the side commit takes it, then joins the main line',
      [commit('m', ['a', 'b'], ['main', 'origin/main']), commit('b', ['a']), commit('a', [])],
      [
        row('m', 0, 'main', [!IN, OUT], [], [[1, 'b']], 2),
        row('b', 1, 'b', [IN, !OUT], [[0, 0, 'main']], [[0, 'b']], 2),
        row('a', 0, 'main', [IN, !OUT], [], [], 1),
      ],
    ],
    [
      'a merge whose branches meet again: the closing lane moves the lane right of it into its place',
      [commit('m', ['a', 'b'], ['main']), commit('b', ['p']), commit('a', ['p']), commit('p', ['r']), commit('r', [])],
      [
        row('m', 0, 'main', [!IN, OUT], [], [[1, 'b']], 2),
        row('b', 1, 'b', [IN, OUT], [[0, 0, 'main']], [], 2),
        row('a', 0, 'main', [IN, !OUT], [[1, 0, 'b']], [[0, 'main']], 2),
        row('p', 0, 'b', [IN, OUT], [], [], 1),
        row('r', 0, 'b', [IN, !OUT], [], [], 1),
      ],
    ],
    [
      'two heads on the same parent: the second opens a lane that ends at once in the first',
      [commit('h1', ['p'], ['main']), commit('h2', ['p']), commit('p', [])],
      [
        row('h1', 0, 'main', [!IN, OUT], [], [], 1),
        row('h2', 1, 'h2', [!IN, !OUT], [[0, 0, 'main']], [[0, 'h2']], 2),
        row('p', 0, 'main', [IN, !OUT], [], [], 1),
      ],
    ],
    [
      'a root merged in: its line comes into its dot and ends there while the main line passes',
      [commit('m', ['a', 'o'], ['main']), commit('o', []), commit('a', [])],
      [
        row('m', 0, 'main', [!IN, OUT], [], [[1, 'o']], 2),
        row('o', 1, 'o', [IN, !OUT], [[0, 0, 'main']], [], 2),
        row('a', 0, 'main', [IN, !OUT], [], [], 1),
      ],
    ],
    [
      'a merged parent already awaited: the merge forks into that lane instead of opening one',
      [commit('x', ['p']), commit('m', ['a', 'p'], ['main']), commit('p', ['a']), commit('a', [])],
      [
        row('x', 0, 'x', [!IN, OUT], [], [], 1),
        row('m', 1, 'main', [!IN, OUT], [[0, 0, 'x']], [[0, 'x']], 2),
        row('p', 0, 'x', [IN, !OUT], [[1, 0, 'main']], [[0, 'x']], 2),
        row('a', 0, 'main', [IN, !OUT], [], [], 1),
      ],
    ],
    [
      'a parent outside the page: the lane stays open to the bottom',
      [commit('b', ['a'])],
      [row('b', 0, 'b', [!IN, OUT], [], [], 1)],
    ],
  ])('%s', (_name, commits, expected) => {
    expect(laneLayout(commits)).toEqual(expected);
  });
});

// Commit ids in short, so that a case reads as the order it expects.
const ids = (commits: readonly Commit[]) => commits.map((entry) => entry.sha).join(' ');

// The same-second history that git log lists parent first: base, then pay on a branch from it,
// merged back into main within the same second; git gives merge, base, pay, start.
const SAME_SECOND = [
  commit('merge', ['base', 'pay'], ['main']),
  commit('base', ['start']),
  commit('pay', ['base'], ['feature/pay']),
  commit('start', []),
];

describe('childrenFirst', () => {
  it.each<[string, Commit[], string]>([
    ['a same-second merge listed parent first', SAME_SECOND, 'merge pay base start'],
    [
      'two merges of the same second: each parent waits for its last child, ties in git\'s order',
      [
        commit('m2', ['m1', 'c'], ['main']),
        commit('a', ['r']),
        commit('m1', ['a', 'b']),
        commit('c', ['a']),
        commit('b', ['a']),
        commit('r', []),
      ],
      'm2 m1 c b a r',
    ],
    [
      'a parent outside the page does not hold its child back',
      [commit('a', ['elsewhere']), commit('b', ['a', 'gone'])],
      'b a',
    ],
    [
      'a repeated commit stays where git put it and holds nothing back',
      [commit('a', ['b']), commit('b', []), commit('a', ['b'])],
      'a b a',
    ],
    ['a commit that names itself as parent is left where it is', [commit('a', ['a']), commit('b', [])], 'a b'],
  ])('%s', (_name, commits, expected) => {
    expect(ids(childrenFirst(commits))).toBe(expected);
  });

  it.each<[string, Commit[]]>([
    ['a linear history', [commit('c', ['b'], ['main']), commit('b', ['a']), commit('a', [])]],
    [
      'branches that part and meet, newest first',
      [commit('m', ['a', 'b'], ['main']), commit('b', ['p']), commit('a', ['p']), commit('p', ['r']), commit('r', [])],
    ],
    ['two unrelated heads', [commit('h1', ['p']), commit('x', []), commit('h2', ['p']), commit('p', [])]],
    ['an empty page', []],
  ])('gives %s back unchanged', (_name, commits) => {
    expect(childrenFirst(commits)).toBe(commits);
  });

  it('keeps a cycle, which git never gives, in its order after what can be placed', () => {
    expect(ids(childrenFirst([commit('a', ['b']), commit('b', ['a']), commit('c', [])]))).toBe('c a b');
  });

});

describe('laneLayout of a same-second history', () => {
  // Every commit that is a parent on the page is reached by a line coming down into its dot,
  // and no line goes on below the last commit.
  const meetsEveryParent = (rows: LayoutRow[], page: readonly Commit[]) => {
    const parents = new Set(page.flatMap((entry) => entry.parents));
    const last = rows.at(-1);
    return rows.every((entry) => entry.incoming || !parents.has(entry.sha)) && last?.through.length === 0 && !last.outgoing;
  };

  // 125 rounds of a commit on main, one on a branch from it and their merge, all in one second,
  // as git lists them (merge, its first parent, the branch commit, then the round before), and
  // 125 unrelated root commits after them: a full page of 500.
  const FULL_PAGE: Commit[] = [];
  for (let round = 125; round >= 1; round -= 1) {
    FULL_PAGE.push(
      commit(`merge${round}`, [`base${round}`, `pay${round}`]),
      commit(`base${round}`, round > 1 ? [`merge${round - 1}`] : []),
      commit(`pay${round}`, [`base${round}`]),
    );
  }
  FULL_PAGE.push(...Array.from({ length: 125 }, (_, n) => commit(`root${n}`, [])));

  it.each<[string, Commit[]]>([
    ['the merge of one second', SAME_SECOND],
    ['a full page of such merges', FULL_PAGE],
  ])("in git's order leaves a line below the table: %s", (_name, page) => {
    expect(meetsEveryParent(laneLayout(page), page)).toBe(false);
  });

  it.each<[string, Commit[]]>([
    ['the merge of one second', SAME_SECOND],
    ['a full page of such merges', FULL_PAGE],
  ])('in children-first order meets every parent: %s', (_name, page) => {
    expect(meetsEveryParent(laneLayout(childrenFirst(page)), page)).toBe(true);
  });

  it('draws the merge of one second as a branch that parts and meets again', () => {
    expect(laneLayout(childrenFirst(SAME_SECOND))).toEqual([
      row('merge', 0, 'main', [!IN, OUT], [], [[1, 'pay']], 2),
      row('pay', 1, 'pay', [IN, !OUT], [[0, 0, 'main']], [[0, 'pay']], 2),
      row('base', 0, 'main', [IN, OUT], [], [], 1),
      row('start', 0, 'main', [IN, !OUT], [], [], 1),
    ]);
  });
});

describe('hueOf', () => {
  it.each([
    ['main', 106],
    ['origin/main', 153],
    ['', 5381 % 360],
  ])('gives %j the hue %i', (text, hue) => {
    expect(hueOf(text)).toBe(hue);
  });

  it('stays within 0 to 359 for long texts that wrap the hash', () => {
    for (const text of ['feature/a-very-long-branch-name-that-wraps-the-hash', 'ñandú/ünïcödé', 'x'.repeat(500)]) {
      const hue = hueOf(text);
      expect(Number.isInteger(hue) && hue >= 0 && hue < 360).toBe(true);
    }
  });
});

describe('relativeWhen', () => {
  const now = Date.parse('2026-03-31T12:00:00Z');
  const ago = (ms: number) => new Date(now - ms).toISOString();
  const MIN = 60_000;

  it.each([
    ['30 seconds', ago(30_000), 'ahora'],
    ['a date in the future', ago(-5 * MIN), 'ahora'],
    ['1 minute', ago(MIN), 'hace 1 min'],
    ['59 minutes', ago(59 * MIN + 59_000), 'hace 59 min'],
    ['5 hours', ago(5 * 60 * MIN), 'hace 5 h'],
    ['23 hours 59 minutes', ago(24 * 60 * MIN - MIN), 'hace 23 h'],
    ['29 days', ago(29 * 24 * 60 * MIN), 'hace 29 d'],
    ['30 days', '2026-03-01T12:00:00+00:00', '2026-03-01'],
    ['an unreadable date', 'not a date', 'not a date'],
  ])('%s ago', (_name, date, expected) => {
    expect(relativeWhen(date, now)).toBe(expected);
  });
});
