import { describe, expect, it } from 'vitest';
import { findingPlace, formatDuration, formatSpend, iterationText, nowRows, phaseStateText } from './vzkState';

describe('the state view texts', () => {
  it.each([
    [3_725_000, '1h02m'],
    [65_000, '1m05s'],
    [999, '0m00s'],
    [3_600_000, '1h00m'],
  ])('formatDuration(%s)', (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });

  it.each([
    ['duration and cost', { durationMs: 65_000, costUsd: 0.5 }, '1m05s · $0.50'],
    ['all three', { durationMs: 1000, costUsd: 1, turns: 4 }, '0m01s · $1.00 · 4 turns'],
    ['no figures', {}, 'not declared'],
    ['no spend', undefined, 'not declared'],
  ])('formatSpend: %s', (_, spend, text) => {
    expect(formatSpend(spend)).toBe(text);
  });

  it.each([
    [{ severity: 'high', criterion: 'C1', file: 'a.rs', line: 7 }, '[high] C1 a.rs:7'],
    [{ severity: 'high', criterion: 'C1', file: 'a.rs' }, '[high] C1 a.rs'],
    [{}, ''],
  ])('findingPlace %#', (finding, place) => {
    expect(findingPlace({ blocking: false, ...finding })).toBe(place);
  });

  it('reads iterations, states and signals', () => {
    expect(iterationText({ iteration: 3, attempt: 2 })).toBe('it.3 (retry 2)');
    expect(iterationText({ iteration: 3, attempt: 0 })).toBe('it.3');
    expect(phaseStateText({ live: true, verdict: 'APPROVED' })).toBe('in progress');
    expect(phaseStateText({ live: false })).toBe('not declared');
    expect(nowRows({ noSignal: true, silentForMs: 5000, lastTool: { name: 'Read', hint: 'a.rs' } })).toEqual([
      ['last tool', 'Read  a.rs'],
      ['signal', 'no signal in the tail of the trace'],
    ]);
    expect(nowRows({ noSignal: false, silentForMs: 65_000, lastText: 'done' })).toEqual([
      ['says', 'done'],
      ['signal', 'last signal 1m05s ago'],
    ]);
  });
});
