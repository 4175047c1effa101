import { describe, expect, it } from 'vitest';
import type { Preferences } from '../../settings/types';
import type { Thread } from '../../threads/types';
import { chunkLines } from '../artifact';
import { chainBlockedReason } from '../chain';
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

describe('chainBlockedReason', () => {
  const architect: Thread = { id: 't', name: 'T', roots: [], role: 'architect' };
  const writer = [{ roles: [{ id: 'architect', writes: ['governance'] }] }];
  const reader = [{ roles: [{ id: 'architect', writes: ['src'] }] }];
  const prefs = (extra: Preferences): Preferences => ({ kestruneExe: '/bin/vzk', ...extra });
  it.each([
    ['no thread', null, writer, prefs({}), true, 'no thread has the focus'],
    ['no model', architect, null, prefs({}), true, 'the governance model could not be read, so the role cannot be resolved'],
    ['not a governance writer', architect, reader, prefs({}), true, 'the thread with the focus does not write governance'],
    ['no path declared', architect, writer, { kestruneExe: '' }, true, 'no path to Kestrune is declared, in the view settings'],
    ['a missing file wins over a live chain', architect, writer, prefs({ kestruneExeMissing: true }), true, 'there is no file at /bin/vzk right now'],
    ['a live chain', architect, writer, prefs({}), true, 'a chain is already live for this thread: stop it or wait for it'],
    ['nothing blocks', architect, writer, prefs({}), false, null],
  ] as const)('%s', (_, thread, sets, preferences, live, reason) => {
    expect(chainBlockedReason(thread, [], sets, preferences, live)).toBe(reason);
  });

  it('takes the role a development lists for a thread without one of its own', () => {
    const thread: Thread = { id: 't', name: 'T', roots: [], developmentId: 'd' };
    const developments = [{ id: 'd', name: 'D', roots: [], threads: [{ id: 't', role: 'architect' }] }];
    expect(chainBlockedReason(thread, developments, writer, prefs({}), false)).toBeNull();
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
