import { describe, expect, it } from 'vitest';
import type { Development } from '../developments/types';
import { feature, model, task } from '../governance/testing/records';
import type { Artifact } from '../projects/artifact';
import type { Thread } from '../threads/types';
import { NO_THREAD } from '../layout/model';
import { artifactBranches, branchPieces, emptyArtifactFor, nothingToShow } from './ArtifactPanel';

const root = (branch: string) => ({ repo: `/work/${branch}`, worktree: `/work/wt/${branch}`, role: 'governed' as const, branch });
const DEVELOPMENTS: Development[] = [
  { id: 'd1', name: 'checkout', roots: [root('dev/checkout'), root('dev/checkout')] },
  { id: 'd2', name: 'split', roots: [root('dev/split-gov'), root('dev/split-api')] },
  { id: 'd3', name: 'not launched' },
];
const GOVERNED = model({
  features: [
    feature({
      id: 'F1',
      tasks: [
        task({ id: 'T1', branch: 'dev/checkout', spec: 'specs/t1.md', status: 'open' }),
        task({ id: 'T2', branch: 'dev/split-api' }),
        task({ id: 'T3', branch: 'feat/own', spec: 'specs/t3.md' }),
        task({ id: 'T4', branch: 'role-1' }),
      ],
    }),
  ],
});

const thread = (fields: Partial<Thread>): Thread => ({ id: 'role-1', name: 'developer', roots: [], ...fields });

describe('the tasks a thread artifact region shows', () => {
  it.each([
    ['a role thread takes its development branch', thread({ developmentId: 'd1' }), ['dev/checkout'], ['spec T1']],
    ['a role thread finds the task on any root branch', thread({ developmentId: 'd2' }), ['dev/split-gov', 'dev/split-api'], ['noSpec T2']],
    ['a thread with its own branch keeps it', thread({ branch: 'feat/own', developmentId: 'd1' }), ['feat/own'], ['spec T3']],
    ['a thread without branch or development looks by its id', thread({}), ['role-1'], ['noSpec T4']],
    ['a development without roots leaves the id', thread({ id: 'role-9', developmentId: 'd3' }), ['role-9'], ['noTask']],
    ['an unknown development leaves the id', thread({ id: 'role-9', developmentId: 'gone' }), ['role-9'], ['noTask']],
  ])('%s', (_name, subject, branches, pieces) => {
    expect(artifactBranches(subject, DEVELOPMENTS)).toEqual(branches);
    const found = branchPieces(GOVERNED, branches).map((piece) => (piece.kind === 'noTask' ? 'noTask' : `${piece.kind} ${piece.task}`));
    expect(found).toEqual(pieces);
  });

  it('says that no task works on the branches once, however many there are', () => {
    expect(branchPieces(model(), ['dev/a', 'dev/b', 'dev/c'])).toEqual([{ kind: 'noTask' }]);
  });

  const noSpec: Artifact = { kind: 'noSpec', task: 'T2' };
  it.each([
    ['nothing read', [], true],
    ['only the no-task line', [{ kind: 'noTask' }], true],
    ['a task without a specification', [noSpec], false],
    ['a missing specification', [{ kind: 'missing', task: 'T1', path: 'specs/t1.md' }], false],
  ] as [string, Artifact[], boolean][])('%s: nothing to show is %s', (_name, artifacts, empty) => {
    expect(nothingToShow(artifacts)).toBe(empty);
  });
});

describe('what the artifact region counts as empty for', () => {
  const noSpec: Artifact = { kind: 'noSpec', task: 'T2' };
  const known = (artifacts: Artifact[]) => ({ artifacts, loaded: true });
  const reading = { artifacts: [], loaded: false };
  it.each([
    ['no thread selected', null, known([]), null, NO_THREAD],
    ['no thread selected, after one that had something', null, known([]), 't1', NO_THREAD],
    ['a thread whose artifacts are being read', 't1', reading, null, 't1'],
    ['a thread read while another one had something', 't2', reading, 't1', 't2'],
    ['a thread with nothing but the no-task line', 't1', known([{ kind: 'noTask' }]), null, 't1'],
    ['a thread with something to show', 't1', known([noSpec]), null, null],
    ['a thread with something, read again', 't1', reading, 't1', null],
  ] as [string, string | null, { artifacts: Artifact[]; loaded: boolean }, string | null, string | null][])(
    '%s',
    (_name, activeId, found, shownFor, empty) => {
      expect(emptyArtifactFor(activeId, found, shownFor)).toBe(empty);
    },
  );
});
