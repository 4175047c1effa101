// What the workspace reports of its agent sessions: which threads are launching, which have
// no session, and which stop marks of start-up it has honoured.
import { useCallback, useState } from 'react';
import { useStoppedAtLoad } from './useStoppedAtLoad';

/** The map with the id set or removed; the same map when nothing changes. */
export function toggled(map: Record<string, true>, id: string, on: boolean): Record<string, true> {
  if (on === Boolean(map[id])) return map;
  const next = { ...map };
  if (on) next[id] = true;
  else delete next[id];
  return next;
}

export function useSessionLife() {
  const [launching, setLaunching] = useState<Record<string, true>>({});
  const [withoutSession, setWithoutSession] = useState<Record<string, true>>({});
  const [stoppedAtLoad, setStoppedAtLoad] = useStoppedAtLoad();
  const [launchBegun, setLaunchBegun] = useState(false);
  const onLaunching = useCallback((threadId: string, on: boolean) => {
    if (on) setLaunchBegun(true);
    setLaunching((current) => toggled(current, threadId, on));
  }, []);
  const onWithoutSession = useCallback(
    (threadId: string, on: boolean) => setWithoutSession((current) => toggled(current, threadId, on)),
    [],
  );
  const onStoppedConsumed = useCallback(
    (threadId: string) => setStoppedAtLoad((current) => (current?.[threadId] ? toggled(current, threadId, false) : current)),
    [setStoppedAtLoad],
  );
  return { launching, launchBegun, onLaunching, withoutSession, onWithoutSession, stoppedAtLoad, onStoppedConsumed };
}
