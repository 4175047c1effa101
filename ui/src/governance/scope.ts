// The governance-refresh scope as screens below the app root see it.
import { createContext, useContext, useState } from 'react';
import { threadGovernanceRefresh } from '../lib/commands';
import { createInFlightRegistry, type InFlightRegistry } from './inFlightRegistry';
import type { GovernanceRefresh } from './types';
import { useIsInFlight } from './useIsInFlight';

export type RefreshRegistry = InFlightRegistry<[], GovernanceRefresh>;

export interface InFlightScope {
  registry: RefreshRegistry;
  request: (threadId: string, threadName: string) => void;
}

export const refresh = (threadId: string) => threadGovernanceRefresh(threadId);

export const ScopeContext = createContext<InFlightScope | null>(null);

const doNothing = () => undefined;

/** The provided scope; outside a provider, a private one whose requests do nothing. */
export function useInFlight(): InFlightScope {
  const provided = useContext(ScopeContext);
  const [own] = useState<InFlightScope>(() => ({ registry: createInFlightRegistry(refresh), request: doNothing }));
  return provided ?? own;
}

export function useGovernanceRefreshing(threadId: string | null): boolean {
  return useIsInFlight(useInFlight().registry, threadId);
}

export function useRequestGovernanceRefresh(): InFlightScope['request'] {
  return useInFlight().request;
}
