import { describe, expect, it } from 'vitest';
import { emptyPendingText, identifierRunReason, isNoOriginTaskReason, pendingLaunchReason, readinessText, runnerReason } from './reasons';

const SETS: unknown[] = [];
const PREFS = { kestruneExe: '/opt/kestrune' };

describe('reasons', () => {
  it.each([
    [{ launching: true, realized: false }, SETS, 'this task already has a launch in flight: wait for it to finish'],
    [{ realized: false, governedRoots: 0 }, undefined, 'this task has no development noted on it: realise it, and this works'],
    [{ governedRoots: 0 }, undefined, 'the governance model could not be read, so the role cannot be resolved'],
    [{ governedRoots: 0 }, SETS, 'that development declares no governed repository, so there is nowhere to work'],
    [{ governedRoots: 2 }, SETS, 'that development declares more than one governed repository, and no one is going to be picked for you'],
    [{ governedRoots: 1 }, SETS, undefined],
    [{}, SETS, undefined],
  ])('identifier run %o', (facts, sets, expected) => {
    expect(identifierRunReason(facts, sets)).toBe(expected);
  });

  it.each([
    [{ live: true }, null, 'no path to Kestrune is declared, in the view settings'],
    [{ live: true }, { kestruneExe: '' }, 'no path to Kestrune is declared, in the view settings'],
    [{ live: true }, { kestruneExe: '/k', kestruneExeMissing: true }, 'there is no file at /k right now'],
    [{ live: true }, PREFS, 'a chain is already live for the thread this task resolves: stop it or wait for it'],
    [{}, PREFS, undefined],
  ])('runner %o with %o', (facts, preferences, expected) => {
    expect(runnerReason(facts, preferences)).toBe(expected);
  });

  const ready = { id: 'T1', ready: true, blockedBy: [] };
  const waiting = { id: 'T2', ready: false, blockedBy: ['T0', 'T1'] };
  it.each([
    ['no origin task', { preferences: null, sets: SETS }, ready, 'the development of this thread was not born from a task of the list, so there is no task to launch the chain from'],
    ['a missing runner before the choice', { originTask: {}, preferences: { kestruneExe: '/k', kestruneExeMissing: true } }, undefined, 'there is no file at /k right now'],
    ['no role sets', { originTask: {}, preferences: PREFS }, ready, 'the governance model could not be read, so the role cannot be resolved'],
    ['nothing chosen', { originTask: {}, preferences: PREFS, sets: SETS }, null, 'no task is chosen: choose one in the list'],
    ['a waiting task', { originTask: {}, preferences: PREFS, sets: SETS }, waiting, 'T2 waits on T0, T1'],
    ['a ready task', { originTask: {}, preferences: PREFS, sets: SETS }, ready, undefined],
  ])('pending launch with %s', (_, subject, chosen, expected) => {
    expect(pendingLaunchReason(subject, chosen)).toBe(expected);
  });

  it('recognises the no-origin-task reason only', () => {
    expect(isNoOriginTaskReason(pendingLaunchReason({}, null))).toBe(true);
    expect(isNoOriginTaskReason('no task is chosen: choose one in the list')).toBe(false);
    expect(isNoOriginTaskReason(undefined)).toBe(false);
  });

  it.each([
    [{ id: 'T', blockedBy: [] }, 'line', 'not ready yet, according to the engine'],
    [{ id: 'T', blockedBy: [] }, 'why', 'the engine says T is not ready yet'],
    [{ id: 'T', blockedBy: ['A', 'B'] }, 'line', 'waits on A, B'],
    [{ id: 'T', blockedBy: ['A', 'B'] }, 'why', 'T waits on A, B'],
  ] as const)('readiness of %o in the %s form', (task, form, expected) => {
    expect(readinessText(task, form)).toBe(expected);
  });

  it.each([
    ['nothing-pending', 'auth has nothing pending.'],
    ['nothing-matched', 'auth still has pending tasks, but none of them is development: what is left belongs to governance.'],
    ['no-such-artifact', 'The governance worktree of this thread has no decomposition for auth, so the engine does not know it.'],
    ['archived', 'The engine says there is nothing to list for auth, for a reason this version does not know: archived.'],
    [null, 'The engine says there is nothing to list for auth, for a reason this version does not know: .'],
    ['constructor', 'The engine says there is nothing to list for auth, for a reason this version does not know: constructor.'],
  ])('an empty report for %j', (empty, expected) => {
    expect(emptyPendingText({ artifact: 'auth', empty })).toBe(expected);
  });
});
