// The focused project's launch offer: asked whenever the focus moves, and again when the project
// tree is refreshed or the governance of the offer's root changes (its role sets live there); late
// answers dropped.
import { useCallback, useEffect, useState } from 'react';
import { errorText } from '../lib/errors';
import { launchSets, onGovernanceChanged } from '../lib/commands';
import { useSubscription } from '../lib/useSubscription';
import type { LaunchOffer } from '../developments/types';

function asOffer(answer: unknown): LaunchOffer {
  const record = (typeof answer === 'object' && answer !== null ? answer : {}) as Record<string, unknown>;
  return {
    governanceRoot: typeof record.governanceRoot === 'string' ? record.governanceRoot : '',
    sets: Array.isArray(record.sets) ? (record.sets as LaunchOffer['sets']) : [],
    problems: Array.isArray(record.problems) ? (record.problems as LaunchOffer['problems']) : [],
  };
}

export interface LaunchOfferState {
  offer: LaunchOffer | null;
  error: string | null;
  /** Asks the offer again; the one shown stays until the answer. */
  reload: () => void;
}

export function useLaunchOffer(projectId: string | null): LaunchOfferState {
  const [state, setState] = useState<{ offer: LaunchOffer | null; error: string | null }>({ offer: null, error: null });
  const [asked, setAsked] = useState(0);
  // A new project starts from nothing; a reload keeps what is shown until its answer.
  useEffect(() => {
    setState({ offer: null, error: null });
  }, [projectId]);
  useEffect(() => {
    if (projectId === null) return undefined;
    let live = true;
    launchSets(projectId).then(
      (answer) => {
        if (live) setState({ offer: asOffer(answer), error: null });
      },
      (error: unknown) => {
        if (live) setState({ offer: null, error: errorText(error) });
      },
    );
    return () => {
      live = false;
    };
  }, [projectId, asked]);
  const reload = useCallback(() => setAsked((count) => count + 1), []);
  const root = state.offer?.governanceRoot ?? '';
  useSubscription(onGovernanceChanged, (payload: unknown) => {
    if (root !== '' && (payload as { root?: unknown } | null)?.root === root) reload();
  });
  return { ...state, reload };
}
