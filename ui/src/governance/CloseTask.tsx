// The "close" gesture of a governance task: its button, its confirmation and what the last
// run gave.
import { translate } from '../i18n/translate';
import { Alert, Confirm, Text } from '../kit';
import { laneOf, GOVERNANCE_KIND, type CloseView } from './endingViews';
import { GuardedButton } from './GuardedButton';
import type { EngineRecord } from './types';

/** The thread's engine record: not yet read (undefined), none (null), or the record. */
export type EngineState = EngineRecord | null | undefined;

export function closeReason(task: string | undefined, kind: string | null, marking: boolean, engine: EngineState): string | undefined {
  if (marking) return translate('close.whyInFlight');
  if (task === undefined) return translate('close.whyNothingChosen');
  if (kind !== GOVERNANCE_KIND) return translate('close.whyNotGovernance');
  if (engine === undefined) return translate('close.whyReadingEngine');
  if (engine === null) return translate('close.whyNoEngine');
  if (engine.outcome !== 'resolved') {
    return translate('close.whyEngineUnresolved', { profile: engine.environment.profile, resolvedAt: engine.resolvedAt });
  }
  return undefined;
}

export interface CloseTaskButtonProps {
  task: string | undefined;
  kind: string | null;
  marking: boolean;
  engine: EngineState;
  onAsk: (taskId: string) => void;
}

export function CloseTaskButton({ task, kind, marking, engine, onAsk }: CloseTaskButtonProps) {
  return (
    <GuardedButton
      label={translate('close.action')}
      blocked={(reason) => translate('close.blocked', { reason })}
      reason={closeReason(task, kind, marking, engine)}
      onClick={() => {
        if (task !== undefined) onAsk(task);
      }}
    />
  );
}

export interface CloseTaskConfirmProps {
  task: string;
  threadName: string;
  engine: EngineRecord;
  owned: readonly string[];
  branch: string | undefined;
  sessionAlive: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

export function CloseTaskConfirm({ task, threadName, engine, owned, branch, sessionAlive, onConfirm, onCancel }: CloseTaskConfirmProps) {
  return (
    <Confirm
      title={translate('close.confirmTitle')}
      cancelLabel={translate('common.cancelLower')}
      confirmLabel={translate('close.confirmAction')}
      destructive
      onCancel={onCancel}
      onConfirm={onConfirm}
    >
      <p>{translate('close.confirmWhich', { task, thread: threadName })}</p>
      <p className="mq-selectable">
        {translate('close.confirmEngine', {
          path: engine.path ?? '',
          version: engine.version ?? translate('close.versionUnknown'),
          profile: engine.environment.profile,
          resolvedAt: engine.resolvedAt,
        })}
      </p>
      <p>{translate('close.confirmSteps')}</p>
      <ol>
        <li>{translate('close.stepValidate')}</li>
        <li>{owned.length > 0 ? translate('close.stepStage', { owned: owned.join(', ') }) : translate('close.stepStageNone')}</li>
        <li>{translate('close.stepCommit', { task, lane: laneOf(branch) })}</li>
        <li>{translate('close.stepPush', { branch: branch ?? translate('close.branchUnknown') })}</li>
        <li>{translate('close.stepProposal')}</li>
        <li>{translate('close.stepRecord')}</li>
        <li>{translate('close.stepDone', { task })}</li>
      </ol>
      <Alert tone="warning">{translate('close.confirmStop')}</Alert>
      {sessionAlive && <Alert tone="warning">{translate('close.confirmSessionAlive')}</Alert>}
    </Confirm>
  );
}

export function CloseTaskOutcome({ said }: { said: CloseView }) {
  if (said.kind === 'failed') {
    return (
      <Alert tone="error">
        <p className="mq-selectable">{said.why}</p>
        {said.whole !== undefined && <p className="mq-selectable">{said.whole}</p>}
        {said.paths !== undefined && (
          <ul className="mq-selectable">
            {said.paths.map((path, index) => (
              <li key={`${index}:${path}`}>{path}</li>
            ))}
          </ul>
        )}
        {said.commit !== undefined && <p className="mq-selectable">{translate('close.stoppedCommit', { commit: said.commit })}</p>}
        {said.proposal !== undefined && (
          <>
            <p>{translate('close.stoppedProposal')}</p>
            <p className="mq-selectable">{said.proposal}</p>
          </>
        )}
      </Alert>
    );
  }
  const { task, closed } = said;
  return (
    <>
      <Text variant="caption" as="p" role="status">
        {translate('close.closed', { task, branch: closed.branch })}
      </Text>
      <Text variant="caption" as="p" className="mq-selectable">
        {closed.proposal}
      </Text>
      <Text variant="caption" as="p" className="mq-selectable">
        {closed.commit === null ? translate('close.closedNoCommit') : translate('close.closedCommit', { commit: closed.commit })}
      </Text>
      <Text variant="caption" as="p" className="mq-selectable">
        {translate('close.closedRecord', { record: closed.record })}
      </Text>
      <Text variant="caption" as="p" className="mq-selectable">
        {closed.done === 'alreadyDone'
          ? translate('close.closedAlreadyDone', { task })
          : translate('close.closedDone', { task, done: closed.done })}
      </Text>
    </>
  );
}
