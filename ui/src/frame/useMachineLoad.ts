// The last good machine-load sample, null until one arrives.
import { useState } from 'react';
import { onEvent, type Unlisten } from '../lib/bridge';
import { useSubscription } from '../lib/useSubscription';
import { isMachineLoad, type MachineLoad } from './model';

/** Calls back with accepted samples only; malformed payloads are dropped. */
export const onMachineLoad = (callback: (load: MachineLoad) => void): Promise<Unlisten> =>
  onEvent<unknown>('machine_load', (payload) => {
    if (isMachineLoad(payload)) callback(payload);
  });

export function useMachineLoad(): MachineLoad | null {
  const [load, setLoad] = useState<MachineLoad | null>(null);
  useSubscription(onMachineLoad, setLoad);
  return load;
}
