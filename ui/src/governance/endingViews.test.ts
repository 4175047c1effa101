import { describe, expect, it } from 'vitest';
import { closeFailed, markDoneFailed } from './endingViews';

const core = (kind: string, data: Record<string, unknown>, message = `native ${kind}`) => ({ kind, message, leftBehind: [], data });

describe('mark-done failures', () => {
  it.each([
    [
      core('taskDoneEngine', { code: 2, output: 'no' }),
      { kind: 'failed', why: 'The engine could not record T1 as done. Nothing was left behind, and the core said:', whole: 'native taskDoneEngine' },
    ],
    [
      core('gitError', { 0: 'fetch failed' }),
      {
        kind: 'failed',
        why: 'The «mark done» chain for T1 did not get as far as its commit. Nothing was left behind, and the core said:',
        whole: 'native gitError',
      },
    ],
    [
      core('taskDoneStopped', { step: 'push', message: 'denied', worktree: '/w/gov-done-T1' }),
      {
        kind: 'failed',
        why: 'The «mark done» chain for T1 stopped at the push step, and what it had already done was NOT undone. The core said:',
        whole: 'native taskDoneStopped',
        where: '/w/gov-done-T1',
      },
    ],
    [
      core('taskDoneStopped', { step: 'cleanup', message: 'x', worktree: null }),
      {
        kind: 'failed',
        why: 'The «mark done» chain for T1 stopped at the cleanup step, and what it had already done was NOT undone. The core said:',
        whole: 'native taskDoneStopped',
      },
    ],
    [core('threadNotFound', { 0: 't9' }), { kind: 'failed', why: 'Thread “t9” was not found.' }],
    [new Error('bridge gone'), { kind: 'failed', why: 'bridge gone' }],
  ])('%o', (failure, view) => {
    expect(markDoneFailed('T1', failure)).toEqual(view);
  });
});

describe('close failures', () => {
  const refused = 'The close of T1 was refused before touching anything. The core said:';
  it.each([
    [core('closeEngineUnresolved', { profile: null, resolvedAt: null, searched: null }), { kind: 'failed', why: refused, whole: 'native closeEngineUnresolved' }],
    [core('engineTooOld', { found: '0.1.0', minimum: '0.25.0' }), { kind: 'failed', why: refused, whole: 'native engineTooOld' }],
    [core('closeBranchWithoutLane', { branch: 'main' }), { kind: 'failed', why: refused, whole: 'native closeBranchWithoutLane' }],
    [
      core('closeValidationFailed', { code: 1, output: 'bad', step: 'test' }),
      {
        kind: 'failed',
        why: 'The test validation of T1 did not pass. Nothing was staged and nothing was written to git. It said:',
        whole: 'native closeValidationFailed',
      },
    ],
    [
      core('closeForeignChanges', { paths: ['a.md', 'b/c.md'] }),
      { kind: 'failed', why: "The tree has changes that are not T1's, so nothing was staged. They are:", paths: ['a.md', 'b/c.md'] },
    ],
    [core('closeForeignChanges', {}), { kind: 'failed', why: "The tree has changes that are not T1's, so nothing was staged. They are:", paths: [] }],
    [
      core('gitError', { 0: 'add failed' }),
      { kind: 'failed', why: "A stage of T1's files failed, and what had been staged was taken back. Git said:", whole: 'native gitError' },
    ],
    [
      core('closeStopped', { commit: 'abc123', message: 'rejected', proposal: null, step: 'pushing the branch' }),
      {
        kind: 'failed',
        why: 'The close of T1 stopped at the pushing the branch step, and what it had already done was NOT undone. The core said:',
        whole: 'native closeStopped',
        commit: 'abc123',
      },
    ],
    [new TypeError('boom'), { kind: 'failed', why: 'boom' }],
  ])('%o', (failure, view) => {
    expect(closeFailed('T1', failure)).toEqual(view);
  });
});
