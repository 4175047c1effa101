// Subscribes a component to one event for as long as it is mounted.
import { useEffect, useRef } from 'react';
import type { Unlisten } from './bridge';

/**
 * `subscribe` is an event wrapper (`onXY`). The latest `handler` is called for each event;
 * nothing reaches it after unmount, and a subscription that resolves after unmount is ended
 * at once.
 */
export function useSubscription<P>(
  subscribe: (callback: (payload: P) => void) => Promise<Unlisten>,
  handler: (payload: P) => void,
): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    let cancelled = false;
    let unlisten: Unlisten | undefined;
    subscribe((payload) => {
      if (!cancelled) latest.current(payload);
    }).then(
      (stop) => {
        if (cancelled) stop();
        else unlisten = stop;
      },
      // A failed subscription leaves the screen without live updates; nothing retries it.
      () => undefined,
    );
    return () => {
      cancelled = true;
      unlisten?.();
    };
  }, [subscribe]);
}
