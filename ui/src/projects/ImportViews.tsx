// The parts of the import dialog: what the engine would write, what becomes of the project, and
// what happened with the repositories offered after it.
import { translate } from '../i18n/translate';
import { Alert, Badge, Text } from '../kit';
import { chosenPaths, offerable, type ImportDestiny, type ImportOutcome, type ImportReport } from './importModel';

export function ImportDestinyNote({ destiny }: { destiny: ImportDestiny }) {
  if (destiny.state === 'unreadable') return <Alert tone="warning">{translate('importQuillaret.unreadable', { reason: destiny.reason ?? '' })}</Alert>;
  if (destiny.state === 'none') {
    if (!destiny.name) return <Alert tone="warning">{translate('importQuillaret.noName')}</Alert>;
    return <Text variant="body">{translate('importQuillaret.willCreate', { name: destiny.name })}</Text>;
  }
  return (
    <>
      <Text variant="body">
        {destiny.alreadyOpen
          ? translate('importQuillaret.willOpenAlready', { name: destiny.name ?? '' })
          : translate('importQuillaret.willOpen', { name: destiny.name ?? '' })}
      </Text>
      {destiny.duplicateOf && <Alert tone="warning">{translate('importQuillaret.willClash', { other: destiny.duplicateOf })}</Alert>}
    </>
  );
}

export function ImportReportView({ report }: { report: ImportReport }) {
  return (
    <>
      <Text variant="body">
        {report.stamped
          ? translate('importQuillaret.versions', { from: report.from, to: report.to })
          : translate('importQuillaret.unstamped', { to: report.to })}
      </Text>
      {!report.behind && <Text variant="body">{translate('importQuillaret.upToDate')}</Text>}
      {!report.git && <Text variant="caption">{translate('importQuillaret.noGit')}</Text>}
      {report.steps.length > 0 && (
        <section>
          <Text variant="h3">{translate('importQuillaret.owed')}</Text>
          <ul>
            {report.steps.map((step, index) => (
              <li key={index}>
                {translate('importQuillaret.step', { to: step.to, title: step.title })}
                {step.adrs.length > 0 && <Text variant="caption"> {translate('importQuillaret.stepAdrs', { adrs: step.adrs.join(', ') })}</Text>}
                <ul>
                  {step.changes.map((change, at) => (
                    <li key={at}>
                      <code>{change.file}</code> <Text variant="caption">{change.what}</Text>
                    </li>
                  ))}
                </ul>
              </li>
            ))}
          </ul>
        </section>
      )}
      {report.regenerate.length > 0 && (
        <section>
          <Text variant="h3">{translate('importQuillaret.regenerated')}</Text>
          <ul>
            {report.regenerate.map((entry, index) => (
              <li key={index}>
                <code>{entry.file}</code> <Text variant="caption">{entry.why}</Text>
              </li>
            ))}
          </ul>
          <Text variant="caption">{translate('importQuillaret.backup')}</Text>
        </section>
      )}
      {report.dirty && (
        <section>
          {report.behind ? (
            <Alert tone="warning">{translate('importQuillaret.dirty')}</Alert>
          ) : (
            <Text variant="caption">{translate('importQuillaret.dirtyButNothingOwed')}</Text>
          )}
          <Text variant="caption">{translate('importQuillaret.dirtyEntries')}</Text>
          <ul>
            {report.dirtyEntries.map((entry, index) => (
              <li key={index}>
                <code>{entry}</code>
              </li>
            ))}
          </ul>
        </section>
      )}
      <ImportDestinyNote destiny={report.project} />
    </>
  );
}

export interface ImportOutcomeViewProps {
  outcome: ImportOutcome;
  chosen: string[] | null;
  setChosen: (chosen: string[]) => void;
}

export function ImportOutcomeView({ outcome, chosen, setChosen }: ImportOutcomeViewProps) {
  const name = outcome.project.name;
  const paths = chosenPaths(outcome, chosen);
  const opened =
    outcome.opened === 'created' ? 'importQuillaret.created' : outcome.opened === 'alreadyOpen' ? 'importQuillaret.alreadyOpen' : 'importQuillaret.opened';
  return (
    <>
      <Text variant="body" role="status">
        {outcome.adapted ? translate('importQuillaret.adapted') : translate('importQuillaret.nothingToAdapt')}
      </Text>
      {outcome.project.duplicateOf ? (
        <Alert tone="warning">{translate('importQuillaret.clash', { other: outcome.project.duplicateOf })}</Alert>
      ) : (
        <Text variant="body">{translate(opened, { name })}</Text>
      )}
      {outcome.problems.length > 0 && (
        <section className="model-problems">
          <Text variant="h3">{translate('importQuillaret.problems', { count: outcome.problems.length })}</Text>
          <ul>
            {outcome.problems.map((problem, index) => (
              <li key={index}>
                <code>{problem.file}</code> <Text variant="caption">{problem.message}</Text>
              </li>
            ))}
          </ul>
        </section>
      )}
      <section>
        <Text variant="h3">{translate('importQuillaret.offer')}</Text>
        {outcome.repositories.length === 0 ? (
          <Text variant="caption">{translate('importQuillaret.offerNoneDeclared')}</Text>
        ) : (
          <>
            {!outcome.repositories.some(offerable) && <Text variant="caption">{translate('importQuillaret.offerNoneUsable')}</Text>}
            <ul className="mq-checklist">
              {outcome.repositories.map((repo) => (
                <li key={repo.id} className="mq-checklist-item" data-missing={!repo.exists || undefined}>
                  <label className="mq-check">
                    {offerable(repo) && (
                      <input
                        type="checkbox"
                        className="mq-check-input"
                        checked={paths.includes(repo.path)}
                        onChange={(event) =>
                          setChosen(event.target.checked ? [...paths.filter((path) => path !== repo.path), repo.path] : paths.filter((path) => path !== repo.path))
                        }
                      />
                    )}
                    <span className="mq-check-label mq-checklist-name">{repo.id}</span>
                    <code className="mq-mono mq-checklist-detail">{repo.path}</code>
                    {!repo.exists && <Badge tone="warn">{translate('importQuillaret.offerMissing')}</Badge>}
                    {repo.exists && repo.alreadyExternal && <Badge>{translate('importQuillaret.offerAlready')}</Badge>}
                  </label>
                </li>
              ))}
            </ul>
          </>
        )}
        <Text variant="caption">{translate('importQuillaret.offerKept')}</Text>
      </section>
    </>
  );
}
