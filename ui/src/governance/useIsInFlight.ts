// Whether a key of an in-flight registry runs, re-rendering when that answer changes.
import { useCallback, useSyncExternalStore } from 'react';
import type { InFlightRegistry } from './inFlightRegistry';

type AnyRegistry = Pick<InFlightRegistry<never[]>, 'inFlight' | 'subscribe'>;

export function useIsInFlight(registry: AnyRegistry, key: string | null): boolean {
  const subscribe = useCallback((listener: () => void) => registry.subscribe(listener), [registry]);
  return useSyncExternalStore(subscribe, () => key !== null && registry.inFlight(key));
}
