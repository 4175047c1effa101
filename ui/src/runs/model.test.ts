import { describe, expect, it } from 'vitest';
import {
  chooseRunRoot,
  folderName,
  isRunFailure,
  latestRun,
  liveVzkRuns,
  mostUrgentVzkRun,
  rootLabel,
  specTestWhyNot,
  testResultText,
  vzkRunMark,
  vzkRunRank,
  vzkWhyNot,
  type RunState,
  type RunThread,
} from './model';

const run = (ordinal: number, kind: RunState['kind'], exitCode?: number | null, threadId = 't'): RunState =>
  exitCode === undefined ? { threadId, kind, ordinal } : { threadId, kind, ordinal, exitCode };

describe('latest and live runs', () => {
  const runs = [run(3, 'vzk'), run(1, 'vzk', 0), run(2, 'build', 1), run(5, 'build'), run(4, 'vzk', null, 'u')];
  it('finds the highest ordinal of a thread and kind, live while the exit is absent', () => {
    expect(latestRun(runs, 't', 'build')?.ordinal).toBe(5);
    expect(latestRun('not a list', 't', 'build')).toBeUndefined();
    expect(liveVzkRuns([run(9, 'vzk'), ...runs]).map((r) => r.ordinal)).toEqual([3, 9]);
    expect(liveVzkRuns(null)).toEqual([]);
  });
});

describe('chooseRunRoot', () => {
  const a = { worktree: '/w/a' };
  const b = { worktree: '/w/b' };
  it.each([
    ['the only root wins over a remembered one', [a], '/w/b', '/w/a'],
    ['a remembered root still mounted', [a, b], '/w/b', '/w/b'],
    ['a remembered root no longer mounted', [a, b], '/w/c', undefined],
    ['nothing remembered among several', [a, b], undefined, undefined],
    ['no roots', [], '/w/a', undefined],
  ])('%s', (_, roots, remembered, chosen) => {
    expect(chooseRunRoot(roots, remembered)).toBe(chosen);
  });
});

describe('isRunFailure', () => {
  it.each([
    ['build', 0, false],
    ['build', 11, true],
    ['vzk', 11, false],
    ['vzk', 10, false],
    ['vzk', 20, true],
    ['test', null, true],
    ['vzk', null, true],
  ] as const)('%s %s', (kind, code, failed) => {
    expect(isRunFailure(kind, code)).toBe(failed);
  });
});

describe('vzkRunMark and vzkRunRank', () => {
  it.each([
    ['live', undefined, 'vzk-running', 'Kestrune is running', 0],
    ['approved', 0, 'vzk-approved', 'Kestrune — the reviewer approved (0)', 3],
    ['escalated', 10, 'vzk-escalated', 'Kestrune — the iteration ceiling was reached, and it is handed to you (10)', 2],
    ['cancelled', 12, 'vzk-cancelled', 'Kestrune — you stopped it (12)', 2],
    ['phase failed', 20, 'vzk-phase-failed', 'Kestrune — a phase failed and ran out of retries (20)', 1],
    ['killed by a signal', null, 'vzk-broken', 'Kestrune — it did not reach an outcome (a signal)', 1],
    ['anything else', 7, 'vzk-broken', 'Kestrune — it did not reach an outcome (7)', 1],
  ] as const)('%s', (_, code, icon, label, rank) => {
    const subject = run(1, 'vzk', code);
    expect(vzkRunMark(subject)).toEqual({ icon, label });
    expect(vzkRunRank(subject)).toBe(rank);
  });

  it('has no mark without a run, and the most urgent is the first of the lowest rank', () => {
    expect(vzkRunMark(undefined)).toBeUndefined();
    const runs = [run(1, 'vzk', 0), run(2, 'vzk', 10), run(3, 'vzk', null), run(4, 'vzk', 20)];
    expect(mostUrgentVzkRun(runs)?.ordinal).toBe(3);
    expect(mostUrgentVzkRun([...runs, run(5, 'vzk')])?.ordinal).toBe(5);
    expect(mostUrgentVzkRun([])).toBeUndefined();
  });
});

describe('texts and reasons', () => {
  const thread = (roots: RunThread['roots']): RunThread => ({ id: 't', roots });
  const governance = { repo: '/g', worktree: '/w/g', role: 'governance' };
  const governed = (n: string) => ({ repo: `/r${n}`, worktree: `/w/${n}`, role: 'governed' });

  it.each([
    [null, 'finished with a signal'],
    [0, 'finished cleanly'],
    [3, 'not a governance repository'],
    [2, 'finished with 2'],
  ])('testResultText(%s)', (code, text) => {
    expect(testResultText(code)).toBe(text);
  });

  it.each([
    ['deleting first', true, { version: null }, [], 'this thread is being deleted'],
    ['no engine', false, null, [governance], 'quillaret was not found on the PATH'],
    ['an engine without a version', false, { version: null }, [governance], 'quillaret was not found on the PATH'],
    ['too old', false, { version: '0.2.0', testAvailable: false, testMinimum: '0.5.0' }, [governance], 'quillaret 0.2.0 is older than the 0.5.0 this needs'],
    ['no governance root', false, { version: '1', testAvailable: true }, [governed('a')], 'this thread has no governance root to test'],
    ['ready', false, { version: '1', testAvailable: true }, [governance], undefined],
  ] as const)('specTestWhyNot: %s', (_, deleting, engine, roots, reason) => {
    expect(specTestWhyNot(thread([...roots]), [], engine, deleting)).toBe(reason);
  });

  it.each([
    ['deleting', true, { kestruneExe: '/k' }, [governed('a')], 'this thread is being deleted'],
    ['no preferences', false, null, [governed('a')], 'no path to Kestrune is declared, in the view settings'],
    ['no executable', false, {}, [governed('a')], 'no path to Kestrune is declared, in the view settings'],
    ['a missing file', false, { kestruneExe: '/k', kestruneExeMissing: true }, [governed('a')], 'there is no file at /k right now'],
    ['no governed root', false, { kestruneExe: '/k' }, [governance], 'this thread has no governed root to run in'],
    ['two governed roots', false, { kestruneExe: '/k' }, [governed('a'), governed('b')], 'this thread has more than one governed root, and this run does not pick one'],
    ['ready', false, { kestruneExe: '/k' }, [governance, governed('a')], undefined],
  ] as const)('vzkWhyNot: %s', (_, deleting, preferences, roots, reason) => {
    expect(vzkWhyNot(thread([...roots]), [], preferences, deleting)).toBe(reason);
  });

  it.each([
    ['/w/app/', 'app'],
    ['C:\\w\\app', 'app'],
    ['///', '///'],
    ['', ''],
  ])('folderName(%s)', (path, name) => {
    expect(folderName(path)).toBe(name);
  });

  const api = { repo: '/p/api', worktree: '/w/api/feat' };
  const otherApi = { repo: '/q/api', worktree: '/w/q-api/feat' };
  const loose = { repo: '', worktree: '/w/loose' };
  it.each([
    ['a repository of its own', api, [api, loose], 'api'],
    ['a repository sharing its folder name with another', api, [api, otherApi], '/p/api'],
    ['no repository', loose, [api, loose], 'loose'],
  ])('rootLabel: %s', (_, root, roots, label) => {
    expect(rootLabel(root, roots)).toBe(label);
  });
});
