// Questions that several screens ask of a governance model: which repositories can be mounted,
// which tasks work on a branch, and what a task id stands for. Pure: nothing here calls the
// native side or keeps state.
import { translate } from '../i18n/translate';
import type { GovernanceFeature, GovernanceModel, GovernanceTask, GovernedRepo } from './types';

type RepoFacts = Pick<GovernedRepo, 'exists' | 'isGit'>;

/** Why a repository cannot be worked in, in the active language; null when it can. */
export function repositoryBlockedReason(repo: RepoFacts): string | null {
  if (!repo.exists) return translate('governance.blocked.notOnDisk');
  if (!repo.isGit) return translate('governance.blocked.notAGitRepo');
  return null;
}

export interface GovernedRepoChoice {
  repo: GovernedRepo;
  blocked: string | null;
}

export function governedRepositories(model: GovernanceModel): GovernedRepoChoice[] {
  return model.repositories
    .filter((repo) => repo.role !== 'governance')
    .map((repo) => ({ repo, blocked: repositoryBlockedReason(repo) }));
}

export interface ThreadRepo {
  repo: string;
  role: 'governance' | 'governed';
}

/** The repositories a new thread in the governance root `root` gets, given the chosen ids. */
export function threadReposForRoot(root: string, model: GovernanceModel, chosenIds: readonly string[]): ThreadRepo[] {
  const chosen = new Set(chosenIds);
  const governed = governedRepositories(model)
    .filter(({ repo, blocked }) => blocked === null && chosen.has(repo.id) && repo.path !== root)
    .map(({ repo }): ThreadRepo => ({ repo: repo.path, role: 'governed' }));
  return [{ repo: root, role: 'governance' }, ...governed];
}

export type BranchTask =
  | { kind: 'declared'; feature: GovernanceFeature; task: GovernanceTask; path: string }
  | { kind: 'noSpec'; feature: GovernanceFeature; task: GovernanceTask }
  | { kind: 'noTask' };

/** The tasks that work on `branch`, compared exactly; none for the empty branch. */
export function tasksOfBranch(model: GovernanceModel, branch: string): BranchTask[] {
  if (branch === '') return [];
  const found = model.features.flatMap((feature) =>
    feature.tasks
      .filter((task) => task.branch === branch)
      .map((task): BranchTask =>
        task.spec === '' ? { kind: 'noSpec', feature, task } : { kind: 'declared', feature, task, path: task.spec },
      ),
  );
  return found.length > 0 ? found : [{ kind: 'noTask' }];
}

export type TaskLookup =
  | { kind: 'noModel' }
  | { kind: 'noTask' }
  | { kind: 'ambiguous'; tasks: GovernanceTask[] }
  | { kind: 'undeclaredRepo'; task: GovernanceTask; repository: string }
  | { kind: 'governance'; task: GovernanceTask; repo: GovernedRepo }
  | { kind: 'governed'; task: GovernanceTask; repo: GovernedRepo };

/** A lookup of task ids in `model`; several tasks with one id are ambiguous, never a choice. */
export function taskResolver(model: GovernanceModel | null | undefined): (taskId: string) => TaskLookup {
  if (!model) return () => ({ kind: 'noModel' });
  const byId = new Map<string, GovernanceTask[]>();
  for (const feature of model.features) {
    for (const task of feature.tasks) byId.set(task.id, [...(byId.get(task.id) ?? []), task]);
  }
  return (taskId) => {
    const tasks = taskId === '' ? undefined : byId.get(taskId);
    if (!tasks || tasks.length === 0) return { kind: 'noTask' };
    if (tasks.length > 1) return { kind: 'ambiguous', tasks };
    const task = tasks[0] as GovernanceTask;
    const repo = model.repositories.find((candidate) => candidate.id === task.repository);
    if (!repo) return { kind: 'undeclaredRepo', task, repository: task.repository };
    return repo.role === 'governance' ? { kind: 'governance', task, repo } : { kind: 'governed', task, repo };
  };
}
