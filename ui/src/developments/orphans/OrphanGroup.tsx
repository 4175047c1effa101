// One project folder of the orphan worktrees window.
import { useEffect } from 'react';
import { translate } from '../../i18n/translate';
import { Alert, Button, Card, EmptyText, Progress, Text } from '../../kit';
import { formatSize, listedByText, progressText, recordGroups } from './model';
import { OrphanRow } from './OrphanRow';
import type { ProjectGroup, RemovalOutcome } from './types';
import { useOrphanGroup, type OrphanGroupState, type OrphanSources } from './useOrphanGroup';

export interface OrphanGroupProps extends OrphanSources {
  group: ProjectGroup;
  onShape: (root: string, hasRemovable: boolean) => void;
}

function Outcome({ outcome }: { outcome: RemovalOutcome }) {
  const left = outcome.leftBehind.size > 0 || outcome.unmatched.length > 0;
  const warn = outcome.refusal !== null || left || outcome.unexpected;
  return (
    <Alert tone={warn ? 'warning' : 'info'} className="orphan-outcome">
      {outcome.refusal !== null && <p>{translate('orphans.refusal', { reason: outcome.refusal })}</p>}
      {outcome.ok && !outcome.unexpected && outcome.removed.length > 0 && (
        <p>{translate('orphans.done', { count: outcome.removed.length, size: formatSize(outcome.removedBytes) })}</p>
      )}
      {left && <p>{translate('orphans.leftBehind')}</p>}
      {outcome.unmatched.length > 0 && (
        <ul className="paths mq-selectable">
          {outcome.unmatched.map((entry, index) => (
            <li key={`${index}:${entry}`}>{entry}</li>
          ))}
        </ul>
      )}
      {outcome.unexpected && <p>{translate('orphans.unexpected')}</p>}
    </Alert>
  );
}

function Records({ state, group }: { state: OrphanGroupState; group: ProjectGroup }) {
  const records = recordGroups(state.report?.recordsWithoutTree ?? [], group);
  if (records.length === 0) return null;
  return (
    <Card className="orphan-aside">
      <Text variant="label" as="h4">
        {translate('orphans.records.title')}
      </Text>
      {records.map((record) => (
        <div key={record.developmentId} className="orphan-record">
          <ul className="paths mq-selectable">
            {record.worktrees.map((worktree, index) => (
              <li key={`${index}:${worktree}`}>{translate('orphans.records.row', { name: record.name, worktree })}</li>
            ))}
          </ul>
          <p className="orphan-record-foot">
            <em>{listedByText(record)}</em>
            <Button
              size="sm"
              variant="destructive"
              aria-label={translate('orphans.records.retireAria', { name: record.name })}
              disabled={state.loading || state.removing}
              onClick={() =>
                state.retireRecord({
                  developmentId: record.developmentId,
                  name: record.name,
                  worktrees: record.worktrees,
                  projectId: record.projectId,
                  projectName: record.projectName,
                })
              }
            >
              {translate('orphans.records.retire')}
            </Button>
          </p>
        </div>
      ))}
    </Card>
  );
}

function Foot({ state }: { state: OrphanGroupState }) {
  const chosen = (state.report?.worktrees ?? []).filter((worktree) => state.marked.has(worktree.path));
  const size = formatSize(chosen.reduce((sum, worktree) => sum + worktree.bytes, 0));
  const holders = chosen.reduce((sum, worktree) => sum + worktree.heldBy.filter((holder) => holder.kind !== 'run').length, 0);
  return (
    <div className="orphan-group-foot">
      {state.removing ? (
        <div className="orphan-footer orphan-progress" role="status">
          <Text variant="caption">
            {state.progress ? progressText(state.progress, state.report?.worktreesRoot ?? null) : translate('orphans.removing')}
          </Text>
          <Progress />
        </div>
      ) : (
        <Text variant="caption" as="p" className="orphan-footer">
          {translate('orphans.footer', { count: chosen.length, size })}
          {holders > 0 && ` ${translate('orphans.footerSessions', { count: holders })}`}
        </Text>
      )}
      <Button variant="destructive" disabled={state.loading || state.removing || chosen.length === 0} onClick={() => state.removeChosen(chosen)}>
        {state.removing ? translate('orphans.removing') : translate('orphans.remove', { count: chosen.length, size })}
      </Button>
    </div>
  );
}

export function OrphanGroup({ group, onShape, ...sources }: OrphanGroupProps) {
  const state = useOrphanGroup(group, sources);
  const { report, loading, loadError, removing, outcome, progress } = state;
  const names = group.projects.map((project) => project.name).join(' · ');
  const hasRemovable = report !== null && report.worktrees.some((worktree) => worktree.removable);
  useEffect(() => onShape(group.root, hasRemovable), [group.root, hasRemovable, onShape]);
  const busy = loading || removing;
  return (
    <Card className="orphan-group" aria-label={names}>
      <Text variant="h3" className="orphan-group-head" title={group.root}>
        {names}
      </Text>
      {loading && loadError === null && (
        <div className="orphan-progress" role="status">
          <Text variant="caption">{progress ? progressText(progress, report?.worktreesRoot ?? null) : translate('orphans.looking')}</Text>
          <Progress />
        </div>
      )}
      {loadError !== null && (
        <Alert tone="error" selectable>
          {loadError}
        </Alert>
      )}
      {outcome && <Outcome outcome={outcome} />}
      {report && (
        <>
          {report.worktrees.length === 0 && report.recordsWithoutTree.length === 0 ? (
            <EmptyText>{translate('orphans.nothing')}</EmptyText>
          ) : (
            <Text variant="caption" as="p" className="orphan-intro">
              {translate('orphans.intro')}
            </Text>
          )}
          <ul className="orphan-list">
            {report.worktrees.map((worktree) => (
              <OrphanRow
                key={worktree.path}
                worktree={worktree}
                accepted={state.acceptancesOf(worktree.path)}
                marked={state.marked.has(worktree.path)}
                busy={busy}
                beingRemoved={removing && progress?.phase === 'removing' && progress.path === worktree.path}
                removed={outcome?.removed.includes(worktree.path) ?? false}
                leftBehind={outcome?.leftBehind.get(worktree.path)}
                threadName={sources.threadName}
                onMark={(on) => state.mark(worktree, on)}
                onAccept={(which, on) => state.accept(worktree, which, on)}
                onRemove={() => state.removeChosen([worktree])}
              />
            ))}
          </ul>
          <Records state={state} group={group} />
          {report.ignored.length > 0 && (
            <Card className="orphan-aside">
              <Text variant="label" as="h4">
                {translate('orphans.ignored.title')}
              </Text>
              <ul className="paths mq-selectable">
                {report.ignored.map((entry, index) => (
                  <li key={`${index}:${entry.path}`}>
                    {entry.path} <em>{entry.why}</em>
                  </li>
                ))}
              </ul>
            </Card>
          )}
        </>
      )}
      {state.removalError !== null && (
        <Alert tone="error" selectable>
          {state.removalError}
        </Alert>
      )}
      {hasRemovable && <Foot state={state} />}
    </Card>
  );
}
