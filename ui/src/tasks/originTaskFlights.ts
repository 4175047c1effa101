// One page-wide registry of the runs started for a thread's origin task and its governance
// tasks, keyed by thread id: a run outlives the panel that started it.
import { createInFlightRegistry } from '../governance/inFlightRegistry';
import { useIsInFlight } from '../governance/useIsInFlight';

export const originTaskFlights = createInFlightRegistry((_key: string, operation: () => Promise<unknown>) => operation());

export function useOriginTaskInFlight(key: string | null): boolean {
  return useIsInFlight(originTaskFlights, key);
}
