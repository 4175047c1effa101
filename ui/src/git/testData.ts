// Answers of the git commands for the tests of the git views.
import type { Commit, FileChange, RootStatus } from './api';

export function statusOf(root: string, changes: { staged?: FileChange[]; unstaged?: FileChange[]; branch?: string } = {}): RootStatus {
  return {
    root,
    branch: changes.branch ?? 'main',
    expectedBranch: '',
    ahead: 0,
    behind: 0,
    staged: changes.staged ?? [],
    unstaged: changes.unstaged ?? [],
  };
}

export function commitOf(sha: string, parents: string[], refs: string[] = [], body = ''): Commit {
  return { sha, summary: `subject ${sha}`, author: 'Ana', date: '2026-01-01T10:00:00+01:00', parents, refs, body };
}
