// The delivery switches: the global one of the view settings and each thread's own at the top
// of its task panel.
import { translate } from '../i18n/translate';
import { Alert, Fieldset, Switch, Text } from '../kit';
import type { DeliveryThread } from './commands';
import type { DeliveryStore } from './useDelivery';

export interface ThreadDeliveryToggleProps {
  state: DeliveryThread | undefined;
  enabled: boolean;
  blocked?: string;
  error: string | null;
  onToggle: (on: boolean) => void;
}

function countCaption(count: number): string {
  if (count === 0) return translate('delivery.count.none');
  if (count === 1) return translate('delivery.count.one');
  return translate('delivery.count.many', { count });
}

export function ThreadDeliveryToggle({ state, enabled, blocked, error, onToggle }: ThreadDeliveryToggleProps) {
  const listening = state?.listening === true;
  return (
    <section className="delivery" aria-label={translate('delivery.thread.region')}>
      <Switch showLabel label={translate('delivery.thread.toggle')} checked={listening} disabled={blocked !== undefined} onChange={onToggle} />
      {blocked !== undefined && (
        <Alert tone="warning" selectable>
          {translate('delivery.unreadable', { reason: blocked })}
        </Alert>
      )}
      {listening && !enabled && <Text variant="caption">{translate('delivery.thread.globalOff')}</Text>}
      {listening && <Text variant="caption">{countCaption(state?.consecutive ?? 0)}</Text>}
      {state?.halted === true && (
        <Alert tone="warning" live={false}>
          {translate('delivery.halted')}
        </Alert>
      )}
      {error !== null && (
        <Alert tone="error" selectable>
          {error}
        </Alert>
      )}
    </section>
  );
}

export function DeliverySwitch({ delivery }: { delivery: DeliveryStore }) {
  const error = delivery.errorFor(null);
  return (
    <Fieldset legend={translate('delivery.global.legend')} className="delivery-global">
      <Text variant="caption">{translate('delivery.global.hint')}</Text>
      <Switch
        showLabel
        label={translate('delivery.global.toggle')}
        checked={delivery.enabled}
        disabled={delivery.blocked !== undefined}
        onChange={(on) => void delivery.setEnabled(on)}
      />
      {delivery.blocked !== undefined && (
        <Alert tone="warning" selectable>
          {translate('delivery.unreadable', { reason: delivery.blocked })}
        </Alert>
      )}
      {!delivery.enabled && <Text variant="caption">{translate('delivery.global.off')}</Text>}
      {error !== null && (
        <Alert tone="error" selectable>
          {error}
        </Alert>
      )}
    </Fieldset>
  );
}
