// The questions the governance model view asks of a model: whether a thread can be created
// from a task, which repositories it mounts, and what it is called.
import { translate } from '../i18n/translate';
import { repositoryBlockedReason } from './modelQueries';
import type { GovernanceFeature, GovernanceModel, GovernanceTask, GovernedRepo } from './types';

export const ALL_FEATURES = 'all-features';

const shownName = (repo: GovernedRepo) => repo.name || repo.id;

export function taskNotStartableReason(model: GovernanceModel, task: GovernanceTask): string | null {
  if (task.repository === '') return translate('governance.notStartable.noRepository');
  const repo = model.repositories.find((candidate) => candidate.id === task.repository);
  if (!repo) return translate('governance.notStartable.undeclaredRepo', { repo: task.repository });
  const blocked = repositoryBlockedReason(repo);
  if (blocked !== null) return `${shownName(repo)} ${blocked}`;
  if (task.branch.trim() === '') return translate('governance.notStartable.noBranch');
  return null;
}

export function governanceFolder(model: GovernanceModel): string {
  return model.repositories.find((repo) => repo.role === 'governance')?.path ?? model.root;
}

export interface RequestedRepo {
  repo: string;
  role: 'governance' | 'governed';
}

export function threadReposForTask(model: GovernanceModel, task: GovernanceTask, extraIds: readonly string[]): RequestedRepo[] | null {
  if (taskNotStartableReason(model, task) !== null) return null;
  if (!model.repositories.some((repo) => repo.id === task.repository)) return null;
  const folder = governanceFolder(model);
  const wanted = new Set([task.repository, ...extraIds]);
  const governed = model.repositories
    .filter((repo) => repo.role !== 'governance' && wanted.has(repo.id) && repositoryBlockedReason(repo) === null && repo.path !== folder)
    .map((repo): RequestedRepo => ({ repo: repo.path, role: 'governed' }));
  return [{ repo: folder, role: 'governance' }, ...governed];
}

export interface RepoWithMountState {
  repo: GovernedRepo;
  mounted: boolean;
  blocked: string | null;
}

export function repositoriesWithMountState(model: GovernanceModel, threadRoots: readonly { repo: string }[]): RepoWithMountState[] {
  return model.repositories
    .filter((repo) => repo.role !== 'governance')
    .map((repo) => ({
      repo,
      mounted: threadRoots.some((root) => root.repo === repo.path),
      blocked: repositoryBlockedReason(repo),
    }));
}

export function threadNameForTask(feature: GovernanceFeature, task: GovernanceTask): string {
  const at = task.id.lastIndexOf('-');
  return `${feature.slug || feature.id} ${at >= 0 ? task.id.slice(at + 1) : task.id}`.trim();
}

/** The statuses the filter offers: those of the features, and a chosen one that vanished, first. */
export function statusOptions(model: GovernanceModel, chosen: string | null): string[] {
  const statuses = [...new Set(model.features.map((feature) => feature.status))];
  return chosen !== null && !statuses.includes(chosen) ? [chosen, ...statuses] : statuses;
}
