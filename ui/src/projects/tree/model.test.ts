import { describe, expect, it } from 'vitest';
import { chunkLines } from '../artifact';
import { edgeScrollDelta, stateBadge } from './model';

describe('edgeScrollDelta', () => {
  // A rail from 100 to 500: the edge bands are 100–132 and 468–500.
  it.each([
    ['in the middle', 300, 0],
    ['at the top edge line', 132, 0],
    ['half into the top band', 116, -3.5],
    ['at the very top', 100, -14],
    ['above the rail, capped', 40, -14],
    ['half into the bottom band', 484, 3.5],
    ['below the rail, capped', 900, 14],
  ])('%s', (_, y, delta) => {
    expect(edgeScrollDelta(y, 100, 500)).toBeCloseTo(delta);
  });
});

describe('chunkLines', () => {
  const lines = (count: number) => Array.from({ length: count }, (_, i) => `line ${i + 1}`).join('\n');
  it.each([
    ['401 lines', lines(401), [200, 200, 1]],
    ['exactly 200 lines', lines(200), [200]],
    ['400 lines and a final newline', `${lines(400)}\n`, [200, 200]],
    ['an empty text', '', [1]],
  ])('%s', (_, text, sizes) => {
    const chunks = chunkLines(text);
    expect(chunks.map((chunk) => chunk.replace(/\n$/, '').split('\n').length)).toEqual(sizes);
    expect(chunks.slice(0, -1).every((chunk) => chunk.endsWith('\n'))).toBe(true);
    expect(chunks.join('')).toBe(text);
  });
});

describe('stateBadge', () => {
  it.each([
    [undefined, 'neutral', 'thread.state.notStarted'],
    ['progress', 'info', 'thread.state.progress'],
    ['stopped', 'error', 'thread.state.stopped'],
    ['done', 'ok', 'thread.state.done'],
  ])('%s', (state, tone, key) => {
    expect(stateBadge(state)).toEqual({ tone, key });
  });
  it('shows an unknown text verbatim and nothing for a state that is not text', () => {
    expect(stateBadge('paused')).toEqual({ tone: 'neutral', text: 'paused' });
    expect(stateBadge(3)).toBeNull();
  });
});
