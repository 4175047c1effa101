// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { Commit } from '../api';
import { hueOf, laneLayout, relativeWhen } from './model';

const commit = (sha: string, parents: string[], refs: string[] = []): Commit => ({
  sha,
  summary: `subject of ${sha}`,
  author: 'Ana',
  date: '2026-01-01T00:00:00+00:00',
  parents,
  refs,
  body: '',
});

describe('laneLayout', () => {
  it('keeps a linear history in one lane that ends at the root commit', () => {
    const rows = laneLayout([commit('c', ['b'], ['main']), commit('b', ['a']), commit('a', [])]);
    expect(rows).toEqual([
      { sha: 'c', lane: 0, colorKey: 'main', through: [{ at: 0, colorKey: 'main' }], forks: [], lanes: 1 },
      { sha: 'b', lane: 0, colorKey: 'main', through: [{ at: 0, colorKey: 'main' }], forks: [], lanes: 1 },
      { sha: 'a', lane: 0, colorKey: 'main', through: [], forks: [], lanes: 1 },
    ]);
  });

  it('opens a lane for the second parent of a merge, which that parent takes later', () => {
    const rows = laneLayout([commit('m', ['a', 'b'], ['main', 'origin/main']), commit('b', ['a']), commit('a', [])]);
    expect(rows[0]).toEqual({
      sha: 'm',
      lane: 0,
      colorKey: 'main',
      through: [
        { at: 0, colorKey: 'main' },
        { at: 1, colorKey: 'b' },
      ],
      forks: [{ to: 1, colorKey: 'b' }],
      lanes: 2,
    });
    // b sits in the merge's lane and joins the main line at a.
    expect(rows[1]).toMatchObject({ sha: 'b', lane: 1, colorKey: 'b', forks: [{ to: 0, colorKey: 'b' }], lanes: 2 });
    expect(rows[1]?.through).toEqual([{ at: 0, colorKey: 'main' }]);
    expect(rows[2]).toMatchObject({ sha: 'a', lane: 0, through: [], lanes: 1 });
  });

  it('ends the lane of a second head on the same parent at once, forking into the first', () => {
    const rows = laneLayout([commit('h1', ['p'], ['main']), commit('h2', ['p']), commit('p', [])]);
    expect(rows[1]).toEqual({
      sha: 'h2',
      lane: 1,
      colorKey: 'h2',
      through: [{ at: 0, colorKey: 'main' }],
      forks: [{ to: 0, colorKey: 'h2' }],
      lanes: 2,
    });
    expect(rows[2]).toMatchObject({ sha: 'p', lane: 0, colorKey: 'main' });
  });

  it('forks into the lane that already waits for a merged parent', () => {
    // x waits for p in lane 1 when m merges p: no second lane opens for it.
    const rows = laneLayout([commit('x', ['p']), commit('m', ['a', 'p'], ['main']), commit('p', ['a']), commit('a', [])]);
    expect(rows[1]).toMatchObject({ lane: 1, forks: [{ to: 0, colorKey: 'x' }] });
    expect(rows[1]?.through).toHaveLength(2);
  });

  it('keeps the lane of a parent outside the page open to the bottom', () => {
    const rows = laneLayout([commit('b', ['a'])]);
    expect(rows[0]?.through).toEqual([{ at: 0, colorKey: 'b' }]);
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
