// How an identifier of a task is to be implemented: by an agent in a thread of the task's
// development, or by the chain runner.
import { translate } from '../i18n/translate';
import { Button, Card, Text } from '../kit';

export interface IdentifierModeDialogProps {
  identifier: string;
  agentBlocked?: string | null;
  agentBusy: boolean;
  vzkBlocked?: string | null;
  onAgent: () => void;
  onVzk: () => void;
  onCancel: () => void;
}

function Choice(props: { label: string; what: string; blocked?: string | null; busy: boolean; onChoose: () => void }) {
  const blocked = props.blocked || undefined;
  return (
    <Card as="li" title={blocked}>
      <Button
        disabled={blocked !== undefined || props.busy}
        aria-label={blocked !== undefined ? translate('identifierMode.blocked', { mode: props.label, reason: blocked }) : undefined}
        onClick={props.onChoose}
      >
        {props.label}
      </Button>
      <Text variant="caption">{props.what}</Text>
    </Card>
  );
}

export function IdentifierModeDialog(props: IdentifierModeDialogProps) {
  return (
    <section className="identifier-mode">
      <p>{translate('identifierMode.question', { identifier: props.identifier })}</p>
      <ul className="modes">
        <Choice
          label={translate(props.agentBusy ? 'identifierMode.agentBusy' : 'identifierMode.agent')}
          what={translate('identifierMode.agentWhat')}
          blocked={props.agentBlocked}
          busy={props.agentBusy}
          onChoose={props.onAgent}
        />
        <Choice
          label={translate('identifierMode.vzk')}
          what={translate('identifierMode.vzkWhat')}
          blocked={props.vzkBlocked}
          busy={props.agentBusy}
          onChoose={props.onVzk}
        />
      </ul>
      <Button onClick={props.onCancel}>{translate('identifierMode.cancel')}</Button>
    </section>
  );
}
