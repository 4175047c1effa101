// What the chosen root's governance model says: the governed repositories a new thread may
// mount beside the governance root, and the model's own problems.
import { translate } from '../i18n/translate';
import { Badge, Checklist, Fieldset, Text } from '../kit';
import { governedRepositories } from '../governance/modelQueries';
import type { GovernanceModel } from '../governance/types';
import type { GovernanceModelState } from './useGovernanceModel';

/** The model as `governance_model` answers it, or null when the root has none. */
export const governanceRecord = (model: unknown): GovernanceModel | null =>
  typeof model === 'object' && model !== null && Array.isArray((model as { repositories?: unknown }).repositories) ? (model as GovernanceModel) : null;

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
  const model = governanceRecord(governance.model);
  if (model === null) return <Text variant="caption">{translate('createThread.notGovernance')}</Text>;
  const repos = governedRepositories(model);
  const { problems } = model;
  return (
    <>
      <Fieldset className="repos governed" legend={translate('governance.governedRepos')}>
        {repos.length === 0 ? (
          <Text variant="caption">{translate('governance.noGovernedRepos')}</Text>
        ) : (
          <Checklist
            label={translate('governance.governedRepos')}
            items={repos.map(({ repo, blocked }) => {
              return {
                id: repo.id,
                label: (
                  <>
                    {repo.name || repo.id} <Badge className="role">{repo.role}</Badge>
                  </>
                ),
                detail: repo.localPath || repo.path,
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
                <code>{problem.file}</code> {problem.message}
              </li>
            ))}
          </ul>
        </details>
      )}
    </>
  );
}
