import { describe, expect, it } from 'vitest';
import { isMachineLoad, machineLoadText, sessionCountText } from './model';

describe('the machine-load meter', () => {
  it.each([
    ['before a sample', null, '—'],
    ['half of 16 GiB', { cpuPercent: 12.6, memUsedBytes: 8589934592, memTotalBytes: 17179869184 }, 'CPU 13% · 8.0/16.0 GB'],
    ['an idle machine', { cpuPercent: 0.4, memUsedBytes: 0, memTotalBytes: 1073741824 }, 'CPU 0% · 0.0/1.0 GB'],
  ])('%s', (_name, load, text) => {
    expect(machineLoadText(load)).toBe(text);
  });

  it.each([
    ['no total', { cpuPercent: 1, memUsedBytes: 1, memTotalBytes: 0 }],
    ['a missing field', { cpuPercent: 1, memTotalBytes: 10 }],
    ['a text figure', { cpuPercent: '1', memUsedBytes: 1, memTotalBytes: 10 }],
    ['not finite', { cpuPercent: Number.NaN, memUsedBytes: 1, memTotalBytes: 10 }],
    ['not an object', 'load'],
    ['null', null],
  ])('refuses %s', (_name, payload) => {
    expect(isMachineLoad(payload)).toBe(false);
  });
});

describe('the session counter', () => {
  it.each([
    [0, '0 sessions'],
    [1, '1 session'],
    [2, '2 sessions'],
  ])('%i reads %s', (count, text) => {
    expect(sessionCountText(count)).toBe(text);
  });
});
