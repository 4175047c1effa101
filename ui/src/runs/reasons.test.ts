import { describe, expect, it } from 'vitest';
import type { Development } from '../developments/types';
import { nativeRoleSet } from '../developments/testing';
import { chainWhyNot, resetWhyNot } from './reasons';

const sets = [nativeRoleSet('single', [['architect', ['governance']], ['dev', ['governed']]])];
const governed = (n: string) => ({ repo: `/r${n}`, worktree: `/w/${n}`, role: 'governed' });
const thread = (role: string, roots = [governed('a')]) => ({ id: 't', role, roots });

describe('chainWhyNot', () => {
  it.each([
    ['no thread', null, sets, { kestruneExe: '/k' }, false, 'no thread has the focus'],
    ['no model', thread('architect'), null, { kestruneExe: '/k' }, false, 'the governance model could not be read, so the role cannot be resolved'],
    ['not an architect', thread('dev'), sets, { kestruneExe: '/k' }, false, 'the thread with the focus does not write governance'],
    ['no executable', thread('architect'), sets, null, false, 'no path to Kestrune is declared, in the view settings'],
    ['a missing executable', thread('architect'), sets, { kestruneExe: '/k', kestruneExeMissing: true }, false, 'there is no file at /k right now'],
    ['a missing executable wins over a live chain', thread('architect'), sets, { kestruneExe: '/k', kestruneExeMissing: true }, true, 'there is no file at /k right now'],
    ['a live chain', thread('architect'), sets, { kestruneExe: '/k' }, true, 'a chain is already live for this thread: stop it or wait for it'],
    ['ready', thread('architect'), sets, { kestruneExe: '/k' }, false, undefined],
  ] as const)('%s', (_, subject, roleSets, preferences, live, reason) => {
    expect(chainWhyNot(subject, [], roleSets, preferences, live)).toBe(reason);
  });

  it('takes the role the development lists for a thread without one of its own', () => {
    const developments: Development[] = [{ id: 'd', name: 'D', roots: [], threads: [{ id: 't', role: 'architect' }] }];
    expect(chainWhyNot({ id: 't', developmentId: 'd', roots: [] }, developments, sets, { kestruneExe: '/k' }, false)).toBeUndefined();
  });
});

describe('resetWhyNot', () => {
  it.each([
    ['no thread', null, sets, false, 'no thread has the focus'],
    ['no model', thread('dev'), null, false, 'the governance model could not be read, so the role cannot be resolved'],
    ['a role that writes no governed worktree', thread('architect'), sets, false, 'the thread with the focus does not write a governed worktree'],
    ['no governed worktree', thread('dev', []), sets, false, 'its tuple has no governed worktree'],
    ['two governed worktrees', thread('dev', [governed('a'), governed('b')]), sets, false, 'its tuple has more than one governed worktree, and nothing here picks one'],
    ['a live run', thread('dev'), sets, true, 'an execution of this thread is alive: stop it first'],
    ['ready', thread('dev'), sets, false, undefined],
  ] as const)('%s', (_, subject, roleSets, live, reason) => {
    expect(resetWhyNot(subject ? { ...subject, roots: [...subject.roots] } : null, [], roleSets, live)).toBe(reason);
  });
});
