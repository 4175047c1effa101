import { describe, expect, it } from 'vitest';
import { governedRepositories, repositoryBlockedReason, taskResolver, tasksOfBranch, threadReposForRoot } from './modelQueries';
import { feature, model, repo, task } from './testing/records';

describe('repositories of a model', () => {
  it.each([
    [{ exists: true, isGit: true }, null],
    [{ exists: false, isGit: true }, 'not on disk'],
    [{ exists: true, isGit: false }, 'not a git repository'],
    [{ exists: false, isGit: false }, 'not on disk'],
  ])('%o blocks with %s', (facts, reason) => {
    expect(repositoryBlockedReason(facts)).toBe(reason);
  });

  const governed = model({
    root: '/work/gov',
    repositories: [
      repo({ id: 'gov', role: 'governance', path: '/work/gov' }),
      repo({ id: 'api', path: '/work/api' }),
      repo({ id: 'web', path: '/work/web', isGit: false }),
      repo({ id: 'self', path: '/work/gov' }),
      repo({ id: 'cli', role: 'tooling', path: '/work/cli' }),
    ],
  });

  it('offers every repository but the governance one, in model order', () => {
    expect(governedRepositories(governed).map(({ repo: r, blocked }) => [r.id, blocked])).toEqual([
      ['api', null],
      ['web', 'not a git repository'],
      ['self', null],
      ['cli', null],
    ]);
  });

  it.each([
    [[], [{ repo: '/work/gov', role: 'governance' }]],
    [
      ['cli', 'api', 'web', 'self', 'nope'],
      [
        { repo: '/work/gov', role: 'governance' },
        { repo: '/work/api', role: 'governed' },
        { repo: '/work/cli', role: 'governed' },
      ],
    ],
  ])('mounts the root and the chosen free repositories %o', (chosen, expected) => {
    expect(threadReposForRoot('/work/gov', governed, chosen)).toEqual(expected);
  });
});

describe('tasks of a branch', () => {
  const a = task({ id: 'a', branch: 'feat/x', spec: 'docs/a.md' });
  const b = task({ id: 'b', branch: 'feat/x' });
  const c = task({ id: 'c', branch: 'Feat/x' });
  const m = model({ features: [feature({ id: 'f1', tasks: [a, c] }), feature({ id: 'f2', tasks: [b] })] });

  it('lists matching tasks over the features in order, exactly', () => {
    expect(tasksOfBranch(m, 'feat/x').map((entry) => [entry.kind, 'task' in entry ? entry.task.id : null])).toEqual([
      ['declared', 'a'],
      ['noSpec', 'b'],
    ]);
    expect(tasksOfBranch(m, 'feat/x')[0]).toMatchObject({ path: 'docs/a.md' });
  });

  it.each([
    ['', []],
    ['feat/x ', [{ kind: 'noTask' }]],
  ])('branch %j gives %o', (branch, expected) => {
    expect(tasksOfBranch(m, branch)).toEqual(expected);
  });
});

describe('task resolver', () => {
  const gov = repo({ id: 'gov', role: 'governance' });
  const api = repo({ id: 'api', exists: false });
  const twin = task({ id: 'twin', repository: 'api' });
  const m = model({
    repositories: [gov, api],
    features: [
      feature({ id: 'f1', tasks: [task({ id: 'g1', repository: 'gov' }), twin, task({ id: 'lost', repository: 'nowhere' })] }),
      feature({ id: 'f2', tasks: [task({ id: 'd1', repository: 'api' }), twin] }),
    ],
  });
  const resolve = taskResolver(m);

  it.each([
    ['', { kind: 'noTask' }],
    ['unknown', { kind: 'noTask' }],
    ['g1', { kind: 'governance', repo: gov }],
    ['d1', { kind: 'governed', repo: api }],
    ['lost', { kind: 'undeclaredRepo', repository: 'nowhere' }],
    ['twin', { kind: 'ambiguous', tasks: [twin, twin] }],
  ])('resolves %j', (id, expected) => {
    expect(resolve(id)).toMatchObject(expected);
  });

  it('answers noModel to every id without a model', () => {
    expect(taskResolver(null)('g1')).toEqual({ kind: 'noModel' });
  });
});
