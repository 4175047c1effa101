// The governance model of the active thread's governance root: its project, problems,
// repositories (mountable in the thread) and features with their tasks (a thread can be
// created from a task).
import { useState } from 'react';
import { translate } from '../i18n/translate';
import { Alert, Badge, Button, Card, Checklist, EmptyText, Field, Row, Select, Text } from '../kit';
import { errorText } from '../lib/errors';
import {
  ALL_FEATURES,
  repositoriesWithMountState,
  statusOptions,
  taskNotStartableReason,
  threadNameForTask,
  threadReposForTask,
  type RequestedRepo,
} from './modelView';
import type { GovernanceFeature, GovernanceModel, GovernanceTask, GovernedRepo, RootEntry } from './types';
import './governance.css';

export interface ThreadRequest {
  name: string;
  description: string;
  agentProfileId: string;
  repos: RequestedRepo[];
  branch: string;
  projectId: string | null;
}

export interface GovernanceModelViewProps {
  root: string | null;
  model: GovernanceModel | null;
  loading: boolean;
  error: string | null;
  profiles: readonly { id: string; name: string }[];
  threadRoots: readonly RootEntry[];
  activeThreadId: string | null;
  /** The project that lists the active thread: a thread made from its model joins it. */
  projectId: string | null;
  onCreate: (request: ThreadRequest) => Promise<unknown>;
  onAddRoot: (threadId: string, repo: string, role: string) => Promise<unknown>;
  onDone: () => void;
}

const shownName = (repo: GovernedRepo) => repo.name || repo.id;

export function GovernanceModelView(props: GovernanceModelViewProps) {
  const [profileId, setProfileId] = useState(() => props.profiles[0]?.id ?? '');
  const [busy, setBusy] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [openTask, setOpenTask] = useState<string | null>(null);
  const [extra, setExtra] = useState<string[]>([]);
  const [filter, setFilter] = useState<string | null>(null);

  if (props.root === null) return <EmptyText>{translate('governance.openThreadToSee')}</EmptyText>;
  if (props.loading) return <EmptyText>{translate('governance.readingShort')}</EmptyText>;
  if (props.error !== null) {
    return (
      <Alert tone="error" selectable>
        {props.error}
      </Alert>
    );
  }
  const model = props.model;
  if (!model) return <EmptyText>{translate('governance.rootNotGovernance')}</EmptyText>;

  const mount = (repo: GovernedRepo) => {
    const threadId = props.activeThreadId;
    if (threadId === null) return;
    setBusy(repo.path);
    setFailure(null);
    props
      .onAddRoot(threadId, repo.path, 'governed')
      .catch((error: unknown) => setFailure(errorText(error)))
      .finally(() => setBusy(null));
  };

  const create = (feature: GovernanceFeature, task: GovernanceTask) => {
    const repos = threadReposForTask(model, task, extra);
    if (repos === null) return;
    setBusy(task.id);
    setFailure(null);
    props
      .onCreate({
        name: threadNameForTask(feature, task),
        description: `${task.id} — ${task.summary}`.trim(),
        agentProfileId: profileId,
        repos,
        branch: task.branch,
        projectId: props.projectId,
      })
      .then(
        () => props.onDone(),
        (error: unknown) => setFailure(errorText(error)),
      )
      .finally(() => setBusy(null));
  };

  const project = model.project;
  const repos = repositoriesWithMountState(model, props.threadRoots);
  const options = statusOptions(model, filter);
  const shown = filter === null ? model.features : model.features.filter((feature) => feature.status === filter);

  const startPanel = (feature: GovernanceFeature, task: GovernanceTask) => (
    <Card className="start-from-task">
      <Text variant="caption">{translate('governance.whatThisMounts')}</Text>
      <Checklist
        label={translate('governance.whatThisMounts')}
        items={repos.map(({ repo, blocked }) => {
          const own = repo.id === task.repository;
          return {
            id: repo.id,
            label: shownName(repo),
            checked: own || (blocked === null && extra.includes(repo.id)),
            disabled: own || blocked !== null,
            note: own ? (
              <Badge className="role">{translate('governance.theTask')}</Badge>
            ) : (
              (blocked ?? undefined)
            ),
          };
        })}
        onToggle={(id, checked) => setExtra((ids) => (checked ? [...ids.filter((other) => other !== id), id] : ids.filter((other) => other !== id)))}
      />
      <div className="start-from-task-actions">
        <Button size="sm" onClick={() => setOpenTask(null)}>
          {translate('common.cancelLower')}
        </Button>
        <Button size="sm" variant="primary" disabled={profileId === '' || busy !== null} onClick={() => create(feature, task)}>
          {busy === task.id ? translate('createThread.creating') : translate('createThread.create')}
        </Button>
      </div>
    </Card>
  );

  const taskBelow = (feature: GovernanceFeature, task: GovernanceTask) => {
    const reason = taskNotStartableReason(model, task);
    if (reason !== null) {
      return (
        <Alert tone="warning" live={false}>
          {`${translate('governance.cannotCreateThread')} ${reason}`}
        </Alert>
      );
    }
    if (openTask === task.id) return startPanel(feature, task);
    return (
      <Button
        size="sm"
        disabled={profileId === ''}
        onClick={() => {
          setOpenTask(task.id);
          setExtra([]);
        }}
      >
        {translate('governance.createThreadFromTask')}
      </Button>
    );
  };

  return (
    <section className="governance">
      <header>
        <h3>{project.title || project.name}</h3>
        <Text variant="caption" as="p">
          {`${project.version} · ${project.status} · ${translate('governance.engine', { engine: model.engine })}`}
        </Text>
      </header>
      {model.problems.length > 0 && (
        <details className="model-problems" open>
          <summary>{translate('governance.modelProblems', { count: model.problems.length })}</summary>
          <ul>
            {model.problems.map((problem, index) => (
              <li key={index}>
                <code>{problem.file}</code> <span className="what">{problem.what}</span> {problem.message}
              </li>
            ))}
          </ul>
        </details>
      )}
      <h4 className="mq-label">{translate('governance.repositories')}</h4>
      <ul className="repo-list">
        {model.repositories
          .filter((repo) => repo.role === 'governance')
          .map((repo, index) => (
            <Row key={`g${index}:${repo.id}`} as="li" small end={<Badge className="role">{repo.role}</Badge>}>
              <span className="name">{shownName(repo)}</span>
              <code title={repo.path}>{repo.localPath}</code>
            </Row>
          ))}
        {repos.map(({ repo, mounted, blocked }, index) => (
          <Row
            key={`r${index}:${repo.id}`}
            as="li"
            small
            end={
              <>
                <Badge className="role">{repo.role}</Badge>
                {blocked !== null && <Badge tone="warn">{blocked}</Badge>}
                {blocked === null && mounted && <Badge tone="ok">{translate('governance.mounted')}</Badge>}
                {blocked === null && !mounted && props.activeThreadId !== null && (
                  <Button size="sm" disabled={busy !== null} onClick={() => mount(repo)}>
                    {busy === repo.path ? translate('governance.mounting') : translate('governance.mountInThread')}
                  </Button>
                )}
              </>
            }
          >
            <span className="name">{shownName(repo)}</span>
            <code title={repo.path}>{repo.localPath}</code>
          </Row>
        ))}
      </ul>
      <h4 className="mq-label">{translate('governance.work')}</h4>
      <Field className="agent-for-task" label={translate('governance.agentForNewThreads')} hint={translate('governance.agentHint')}>
        <Select value={profileId} onChange={(event) => setProfileId(event.target.value)}>
          <option value="">{translate('common.pickProfile')}</option>
          {props.profiles.map((profile) => (
            <option key={profile.id} value={profile.id}>
              {profile.name}
            </option>
          ))}
        </Select>
      </Field>
      <div className="feature-list-heading">
        <h4 className="mq-label">{translate('governance.features')}</h4>
        <Field className="feature-status-filter" label={translate('governance.filterByStatus')}>
          <Select
            value={filter === null ? ALL_FEATURES : `status-${options.indexOf(filter)}`}
            onChange={(event) => {
              const value = event.target.value;
              setFilter(value === ALL_FEATURES ? null : (options[Number(value.slice('status-'.length))] ?? null));
            }}
          >
            <option value={ALL_FEATURES}>{translate('governance.allStatuses')}</option>
            {options.map((status, index) => (
              <option key={`${index}:${status}`} value={`status-${index}`}>
                {status}
              </option>
            ))}
          </Select>
        </Field>
      </div>
      {model.features.length === 0 && <EmptyText>{translate('governance.noFeatures')}</EmptyText>}
      {model.features.length > 0 && shown.length === 0 && (
        <EmptyText role="status">
          {translate('governance.noFeaturesWithStatus')} <code>{filter}</code>.
        </EmptyText>
      )}
      {shown.map((feature, featureAt) => (
        <details key={`${featureAt}:${feature.id}`} className="feature">
          <summary>
            <Text variant="id" className="id">
              {feature.id}
            </Text>
            <span className="title">{feature.title}</span>
            <Badge className="status">{feature.status}</Badge>
          </summary>
          <ul className="task-list">
            {feature.tasks.map((task, taskAt) => (
              <Row
                key={`${taskAt}:${task.id}`}
                as="li"
                className="task-row-governed"
                below={
                  <>
                    <p className="summary">{task.summary}</p>
                    <code className="branch mq-mono">{task.branch}</code>
                    {taskBelow(feature, task)}
                  </>
                }
              >
                <span className="task-head">
                  <Text variant="id" className="id">
                    {task.id}
                  </Text>
                  <Badge className="status">{task.status}</Badge>
                  <Badge className="domain">{task.domain}</Badge>
                </span>
              </Row>
            ))}
          </ul>
        </details>
      ))}
      {failure !== null && (
        <Alert tone="error" selectable>
          {failure}
        </Alert>
      )}
    </section>
  );
}
