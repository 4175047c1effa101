// Whether pending tasks are typed into the sessions on their own: the global switch and each
// thread's listening, read at mount and again on every change event.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../lib/errors';
import { useSubscription } from '../lib/useSubscription';
import { deliveryEnable, deliveryListen, deliveryStateLoad, onDeliveryChanged, type DeliveryState, type DeliveryThread } from './commands';

export interface DeliveryStore {
  enabled: boolean;
  forThread: (threadId: string) => DeliveryThread | undefined;
  setEnabled: (on: boolean) => Promise<void>;
  setListening: (threadId: string, on: boolean) => Promise<void>;
  blocked: string | undefined;
  /** The failure of the last change under that scope: null for the global switch, else a thread id. */
  errorFor: (scope: string | null) => string | null;
}

const UNREAD: DeliveryState = { enabled: false, threads: [] };

function asState(answer: unknown): DeliveryState {
  const value = answer as Partial<DeliveryState> | null;
  return { enabled: value?.enabled === true, threads: Array.isArray(value?.threads) ? value.threads : [] };
}

export function useDelivery(): DeliveryStore {
  const [state, setState] = useState<DeliveryState>(UNREAD);
  const [blocked, setBlocked] = useState<string | undefined>(undefined);
  const [failure, setFailure] = useState<{ scope: string | null; message: string } | null>(null);
  const reads = useRef(0);

  const read = useCallback(() => {
    reads.current += 1;
    const mine = reads.current;
    deliveryStateLoad().then(
      (answer) => {
        if (reads.current !== mine) return;
        setState(asState(answer));
        setBlocked(undefined);
      },
      (error: unknown) => {
        if (reads.current !== mine) return;
        setState(UNREAD);
        setBlocked(errorText(error));
      },
    );
  }, []);

  useEffect(read, [read]);
  useSubscription(onDeliveryChanged, read);

  const change = useCallback(async (scope: string | null, run: () => Promise<DeliveryState>) => {
    try {
      const answer = await run();
      // A change's answer is newer than any read still on its way.
      reads.current += 1;
      setState(asState(answer));
      setFailure(null);
      setBlocked(undefined);
    } catch (error) {
      setFailure({ scope, message: errorText(error) });
    }
  }, []);

  const byThread = new Map(state.threads.map((entry) => [entry.threadId, entry]));
  return {
    enabled: state.enabled,
    forThread: (threadId) => byThread.get(threadId),
    setEnabled: (on) => change(null, () => deliveryEnable(on)),
    setListening: (threadId, on) => change(threadId, () => deliveryListen(threadId, on)),
    blocked,
    errorFor: (scope) => (failure !== null && failure.scope === scope ? failure.message : null),
  };
}
