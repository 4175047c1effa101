// What the chosen root's governance model says: the governed repositories a new thread may
// mount beside the governance root, and the model's own problems.
import { translate } from '../i18n/translate';
import { Badge, Checklist, Fieldset, Text } from '../kit';
import type { GovernanceModelState } from './useGovernanceModel';

export interface GovernedRepository {
  id: string;
  name?: string;
  role?: string;
  path?: string;
  localPath?: string;
  exists?: boolean;
  isGit?: boolean;
}

interface ModelProblem {
  file?: string;
  message?: string;
}

export function modelRepositories(model: unknown): GovernedRepository[] {
  const repositories = (model as { repositories?: unknown } | null)?.repositories;
  if (!Array.isArray(repositories)) return [];
  return repositories.filter((repo): repo is GovernedRepository => typeof (repo as GovernedRepository | null)?.id === 'string');
}

function modelProblems(model: unknown): ModelProblem[] {
  const problems = (model as { problems?: unknown } | null)?.problems;
  return Array.isArray(problems) ? (problems as ModelProblem[]) : [];
}

/** Why a governed repository cannot be mounted, or null. */
export function blockedReason(repo: GovernedRepository): string | null {
  if (repo.exists !== true) return translate('governance.blocked.notOnDisk');
  if (repo.isGit !== true) return translate('governance.blocked.notAGitRepo');
  return null;
}

const governed = (model: unknown) => modelRepositories(model).filter((repo) => repo.role !== 'governance');

/**
 * The repositories to mount: the root as the governance one first, then each checked governed
 * repository that can be mounted and is not the root itself. Without a model, the root alone.
 */
export function reposFor(root: string, model: unknown, checked: readonly string[]): { repo: string; role: string }[] {
  const repos = [{ repo: root, role: 'governance' }];
  if (model === null || model === undefined) return repos;
  for (const repo of governed(model)) {
    const path = repo.localPath ?? repo.path;
    if (!checked.includes(repo.id) || blockedReason(repo) !== null || !path || path === root) continue;
    repos.push({ repo: path, role: 'governed' });
  }
  return repos;
}

export interface GovernedSectionProps {
  governance: GovernanceModelState;
  checked: readonly string[];
  onToggle: (id: string, checked: boolean) => void;
}

export function GovernedSection({ governance, checked, onToggle }: GovernedSectionProps) {
  if (governance.loading) return <Text variant="caption">{translate('governance.reading')}</Text>;
  if (governance.error !== null) {
    return (
      <Text variant="caption" role="status">
        {translate('createThread.modelUnreadable', { reason: governance.error })}
      </Text>
    );
  }
  if (governance.model === null || governance.model === undefined) return <Text variant="caption">{translate('createThread.notGovernance')}</Text>;
  const repos = governed(governance.model);
  const problems = modelProblems(governance.model);
  return (
    <>
      <Fieldset className="repos governed" legend={translate('governance.governedRepos')}>
        {repos.length === 0 ? (
          <Text variant="caption">{translate('governance.noGovernedRepos')}</Text>
        ) : (
          <Checklist
            label={translate('governance.governedRepos')}
            items={repos.map((repo) => {
              const blocked = blockedReason(repo);
              return {
                id: repo.id,
                label: (
                  <>
                    {repo.name || repo.id} <Badge className="role">{repo.role ?? ''}</Badge>
                  </>
                ),
                detail: repo.localPath ?? repo.path,
                note: blocked ?? undefined,
                disabled: blocked !== null,
                checked: checked.includes(repo.id),
              };
            })}
            onToggle={onToggle}
          />
        )}
      </Fieldset>
      <Text variant="caption">{translate('createThread.checkedGetWorktree')}</Text>
      {problems.length > 0 && (
        <details className="model-problems">
          <summary>{translate('governance.modelProblems', { count: problems.length })}</summary>
          <ul>
            {problems.map((problem, index) => (
              <li key={index}>
                <code>{problem.file ?? ''}</code> {problem.message ?? ''}
              </li>
            ))}
          </ul>
        </details>
      )}
    </>
  );
}
