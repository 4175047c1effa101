// The window's governance refreshes: one registry keyed by thread id, a scope that the app root
// provides to the whole tree, and one refresh dialog per requested refresh.
import { useCallback, useMemo, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { createInFlightRegistry } from './inFlightRegistry';
import { GovernanceRefreshDialog } from './GovernanceRefreshDialog';
import { refresh, ScopeContext, type InFlightScope, type RefreshRegistry } from './scope';
import type { GovernanceRefresh } from './types';

export interface OwnInFlightScope {
  scope: InFlightScope;
  windows: ReactNode;
}

interface RefreshWindow {
  threadId: string;
  threadName: string;
  flight: Promise<GovernanceRefresh>;
}

/** The app root's scope, created once per mount, with the refresh dialogs it opened. */
export function useInFlightScope(): OwnInFlightScope {
  const [registry] = useState<RefreshRegistry>(() => createInFlightRegistry(refresh));
  const [entries, setEntries] = useState<RefreshWindow[]>([]);
  const request = useCallback(
    (threadId: string, threadName: string) => {
      const flight = registry.start(threadId);
      // A refresh of that thread already runs: its dialog, if open, keeps following it.
      if (!flight) return;
      // The dialog shows a failure; one closed before the end must not leave it unhandled.
      flight.catch(() => undefined);
      setEntries((list) => [...list.filter((entry) => entry.threadId !== threadId), { threadId, threadName, flight }]);
    },
    [registry],
  );
  const scope = useMemo(() => ({ registry, request }), [registry, request]);
  const windows = entries.map((entry) =>
    createPortal(
      <GovernanceRefreshDialog
        threadId={entry.threadId}
        threadName={entry.threadName}
        flight={entry.flight}
        onClose={() => setEntries((list) => list.filter((candidate) => candidate !== entry))}
      />,
      document.body,
      entry.threadId,
    ),
  );
  return { scope, windows };
}

export function InFlightProvider({ own, children }: { own: OwnInFlightScope; children?: ReactNode }) {
  return (
    <ScopeContext.Provider value={own.scope}>
      {children}
      {own.windows}
    </ScopeContext.Provider>
  );
}
