// The "mark done" gesture: its button, its confirmation and what the last run gave.
import { translate } from '../i18n/translate';
import { Alert, Confirm, Text } from '../kit';
import type { MarkDoneView } from './endingViews';
import { GuardedButton } from './GuardedButton';

export function markDoneReason(task: string | undefined, marking: boolean): string | undefined {
  if (marking) return translate('markDone.whyInFlight');
  if (task === undefined) return translate('markDone.whyNothingChosen');
  return undefined;
}

export interface MarkDoneButtonProps {
  task: string | undefined;
  marking: boolean;
  onAsk: (taskId: string) => void;
}

export function MarkDoneButton({ task, marking, onAsk }: MarkDoneButtonProps) {
  return (
    <GuardedButton
      label={translate('markDone.action')}
      blocked={(reason) => translate('markDone.blocked', { reason })}
      reason={markDoneReason(task, marking)}
      onClick={() => {
        if (task !== undefined) onAsk(task);
      }}
    />
  );
}

export interface MarkDoneConfirmProps {
  task: string;
  onConfirm: () => void;
  onCancel: () => void;
}

export function MarkDoneConfirm({ task, onConfirm, onCancel }: MarkDoneConfirmProps) {
  return (
    <Confirm
      title={translate('markDone.confirmTitle')}
      cancelLabel={translate('common.cancelLower')}
      confirmLabel={translate('markDone.confirmAction')}
      destructive
      onCancel={onCancel}
      onConfirm={onConfirm}
    >
      <p>{translate('markDone.confirmWhich', { task })}</p>
      <p>{translate('markDone.confirmSteps')}</p>
      <ol>
        <li>{translate('markDone.stepBranch', { task })}</li>
        <li>{translate('markDone.stepEngine', { task })}</li>
        <li>{translate('markDone.stepCommit', { task })}</li>
        <li>{translate('markDone.stepPush')}</li>
        <li>{translate('markDone.stepProposal')}</li>
      </ol>
      <Alert tone="warning">{translate('markDone.confirmNotShownDone', { task })}</Alert>
    </Confirm>
  );
}

export function MarkDoneOutcome({ said }: { said: MarkDoneView }) {
  if (said.kind === 'failed') {
    return (
      <Alert tone="error">
        <p className="mq-selectable">{said.why}</p>
        {said.whole !== undefined && <p className="mq-selectable">{said.whole}</p>}
        {said.where !== undefined && (
          <>
            <p>{translate('markDone.stoppedLeft')}</p>
            <p className="mq-selectable">{said.where}</p>
          </>
        )}
      </Alert>
    );
  }
  if (said.kind === 'alreadyDone') {
    return (
      <Text variant="caption" as="p" role="status">
        {translate('markDone.alreadyDone', { task: said.task })}
      </Text>
    );
  }
  return (
    <>
      <Text variant="caption" as="p" role="status">
        {translate('markDone.proposed', { task: said.task, branch: said.branch })}
      </Text>
      {said.whole !== null && (
        <Text variant="caption" as="p" className="mq-selectable">
          {said.whole}
        </Text>
      )}
    </>
  );
}
