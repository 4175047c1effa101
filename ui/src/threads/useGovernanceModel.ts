// The governance model of one governed root, reloaded on `governance_changed` for that root and
// on window focus; an answer that a newer request overtook is dropped whole.
import { useCallback, useEffect, useRef, useState } from 'react';
import { governanceModel, onGovernanceChanged } from '../lib/commands';
import { errorText } from '../lib/errors';
import { useFocusReload } from '../lib/useFocusReload';
import { useSubscription } from '../lib/useSubscription';

export interface GovernanceModelState {
  model: unknown;
  loading: boolean;
  error: string | null;
  reload: () => void;
}

export function useGovernanceModel(root: string | null): GovernanceModelState {
  const [model, setModel] = useState<unknown>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [counter, setCounter] = useState(0);
  const latestRequest = useRef(0);

  useEffect(() => {
    const request = ++latestRequest.current;
    if (root === null) {
      setModel(null);
      setError(null);
      setLoading(false);
      return undefined;
    }
    setLoading(true);
    setError(null);
    governanceModel(root).then(
      (answer) => {
        if (request !== latestRequest.current) return;
        setModel(answer ?? null);
        setLoading(false);
      },
      (reason: unknown) => {
        if (request !== latestRequest.current) return;
        setModel(null);
        setError(errorText(reason));
        setLoading(false);
      },
    );
    return () => {
      // An answer for a root that is no longer asked about, or after unmount, is not wanted.
      if (latestRequest.current === request) latestRequest.current += 1;
    };
  }, [root, counter]);

  const reload = useCallback(() => setCounter((count) => count + 1), []);
  useSubscription(onGovernanceChanged, (payload: unknown) => {
    if (root !== null && (payload as { root?: unknown } | null)?.root === root) reload();
  });
  useFocusReload(reload, root !== null);

  return { model: root === null ? null : model, loading: root === null ? false : loading, error: root === null ? null : error, reload };
}
