// The refresh action (button and result line) and the dialog that follows one refresh.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { translate } from '../i18n/translate';
import { Alert, Button, Dialog, Text } from '../kit';
import { errorText } from '../lib/errors';
import { useInFlight } from './scope';
import type { GovernanceRefresh } from './types';
import { useIsInFlight } from './useIsInFlight';

type RefreshState = { kind: 'idle' } | { kind: 'refreshed'; changed: boolean } | { kind: 'failed'; why: string };

export interface GovernanceRefreshActionProps {
  threadId: string;
  whyNot?: string;
  flight?: Promise<GovernanceRefresh>;
  onRefreshed?: (result: GovernanceRefresh) => void;
  children?: ReactNode;
}

export function GovernanceRefreshAction({ threadId, whyNot, flight, onRefreshed, children }: GovernanceRefreshActionProps) {
  const { registry } = useInFlight();
  const refreshing = useIsInFlight(registry, threadId);
  const [state, setState] = useState<RefreshState>({ kind: 'idle' });
  const latestRefreshed = useRef(onRefreshed);
  latestRefreshed.current = onRefreshed;
  const mounted = useRef(true);
  const followed = useRef<Promise<GovernanceRefresh> | null>(null);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const follow = useCallback((next: Promise<GovernanceRefresh>) => {
    followed.current = next;
    setState({ kind: 'idle' });
    // Only the latest flight speaks, and only while the action is mounted.
    const current = () => mounted.current && followed.current === next;
    next.then(
      (result) => {
        if (!current()) return;
        setState({ kind: 'refreshed', changed: result?.changed === true });
        latestRefreshed.current?.(result);
      },
      (error: unknown) => {
        if (current()) setState({ kind: 'failed', why: errorText(error) });
      },
    );
  }, []);

  useEffect(() => {
    if (flight) follow(flight);
  }, [flight, follow]);

  const reason = whyNot ?? (refreshing ? translate('pendingDevelopment.whyRefreshing') : undefined);
  const start = () => {
    if (reason !== undefined) return;
    const started = registry.start(threadId);
    if (started) follow(started);
  };

  return (
    <>
      {state.kind === 'refreshed' && (
        <Text variant="caption" as="p" role="status">
          {translate(state.changed ? 'pendingDevelopment.refreshedChanged' : 'pendingDevelopment.refreshedUpToDate')}
        </Text>
      )}
      {state.kind === 'failed' && (
        <Alert tone="error" selectable>
          {state.why}
        </Alert>
      )}
      <div className="actions">
        {children}
        <span title={reason}>
          <Button
            disabled={reason !== undefined}
            aria-label={
              reason === undefined ? translate('pendingDevelopment.refresh') : translate('pendingDevelopment.refreshBlocked', { reason })
            }
            onClick={start}
          >
            {translate('pendingDevelopment.refresh')}
          </Button>
        </span>
      </div>
    </>
  );
}

export interface GovernanceRefreshDialogProps {
  threadId: string;
  threadName: string;
  flight: Promise<GovernanceRefresh>;
  onClose: () => void;
}

export function GovernanceRefreshDialog({ threadId, threadName, flight, onClose }: GovernanceRefreshDialogProps) {
  const refreshing = useIsInFlight(useInFlight().registry, threadId);
  return (
    <Dialog title={translate('governanceRefresh.title', { name: threadName })} onClose={onClose}>
      <section>
        {refreshing && (
          <Text variant="caption" as="p" role="status">
            {translate('governanceRefresh.inFlight')}
          </Text>
        )}
        <GovernanceRefreshAction threadId={threadId} flight={flight} />
      </section>
    </Dialog>
  );
}
