import { describe, expect, it } from 'vitest';
import { stretches } from './requestLog';

const entries = (n: number) => Array.from({ length: n }, (_, seq) => ({ seq, path: 'user', text: `e${seq + 1}`, at: '' }));
const texts = (n: number, cuts: number[]) =>
  stretches(entries(n), cuts).map((stretch) => [stretch.entries.map((entry) => entry.text).join(','), stretch.live]);

describe('stretches', () => {
  it.each([
    ['restarts after three and five entries', 7, [3, 5], [['e1,e2,e3', false], ['e4,e5', false], ['e6,e7', true]]],
    ['a cut past the end makes no empty stretch', 4, [9], [['e1,e2,e3,e4', false]]],
    ['repeated and unsorted cuts', 4, [2, 0, 2], [['e1,e2', false], ['e3,e4', true]]],
    ['no cut', 2, [], [['e1,e2', true]]],
    ['no entries', 0, [1], []],
  ])('%s', (_name, n, cuts, expected) => expect(texts(n, cuts)).toEqual(expected));
});
