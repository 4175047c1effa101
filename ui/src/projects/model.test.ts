import { describe, expect, it } from 'vitest';
import type { Project } from './types';
import { hiddenThreadIds, keepActiveProject, orphanThreadIds, upsertOpenedProject } from './model';

const project = (id: string, threadIds: string[] = [], extra: Partial<Project> = {}): Project => ({
  id,
  name: id.toUpperCase(),
  root: `/work/${id}`,
  view: 'flat',
  threadIds,
  externals: [],
  developments: [],
  ...extra,
});

describe('keepActiveProject', () => {
  const open = [project('a'), project('b')];
  it.each([
    ['null stays null', open, null, null],
    ['an open id stays', open, 'b', 'b'],
    ['a closed id falls to the first open', open, 'gone', 'a'],
    ['a closed id with nothing open is null', [], 'gone', null],
  ])('%s', (_, list, active, expected) => {
    expect(keepActiveProject(list, active)).toBe(expected);
  });
});

describe('orphanThreadIds and hiddenThreadIds', () => {
  const withDevelopment = project('a', ['t1'], {
    developments: [{ id: 'd', name: 'D', roots: [], threads: [{ id: 't3', role: 'r' }] }],
  });
  it.each([
    ['claimed ids and development threads are not orphans', [withDevelopment], ['t1', 't2'], ['t1', 't2', 't3', 't4'], ['t4']],
    ['with nothing claimed every thread is an orphan', [], [], ['t1'], ['t1']],
    ['a claimed thread of a closed project is no orphan', [], ['t9'], ['t9', 't1'], ['t1']],
  ])('%s', (_, open, claimed, ids, expected) => {
    expect(orphanThreadIds(open, claimed, ids)).toEqual(expected);
  });

  it.each([
    ['a claimed id no open project lists is hidden', [project('a', ['t1'])], ['t1', 't2'], ['t2']],
    ['nothing claimed hides nothing', [project('a', ['t1'])], [], []],
    ['every claimed id is hidden when nothing is open', [], ['t1', 't2'], ['t1', 't2']],
  ])('%s', (_, open, claimed, expected) => {
    expect([...hiddenThreadIds(open, claimed)]).toEqual(expected);
  });
});

describe('upsertOpenedProject', () => {
  const open = [project('a'), project('b')];
  it.each([
    ['a duplicate leaves the list as it is', project('c', [], { duplicateOf: '/elsewhere' }), ['a', 'b'], ['A', 'B']],
    ['a known id is replaced in place', project('a', [], { name: 'renamed' }), ['a', 'b'], ['renamed', 'B']],
    ['a new project is appended', project('c'), ['a', 'b', 'c'], ['A', 'B', 'C']],
  ])('%s', (_, opened, ids, names) => {
    const next = upsertOpenedProject(open, opened);
    expect(next.map((p) => p.id)).toEqual(ids);
    expect(next.map((p) => p.name)).toEqual(names);
  });
});
