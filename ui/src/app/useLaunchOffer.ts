// The focused project's launch offer: asked whenever the focus moves; late answers dropped.
import { useEffect, useState } from 'react';
import { errorText } from '../lib/errors';
import { launchSets } from '../lib/commands';
import type { LaunchOffer } from '../developments/types';

function asOffer(answer: unknown): LaunchOffer {
  const record = (typeof answer === 'object' && answer !== null ? answer : {}) as Record<string, unknown>;
  return {
    governanceRoot: typeof record.governanceRoot === 'string' ? record.governanceRoot : '',
    sets: Array.isArray(record.sets) ? (record.sets as LaunchOffer['sets']) : [],
    problems: Array.isArray(record.problems) ? (record.problems as LaunchOffer['problems']) : [],
  };
}

export function useLaunchOffer(projectId: string | null): { offer: LaunchOffer | null; error: string | null } {
  const [state, setState] = useState<{ offer: LaunchOffer | null; error: string | null }>({ offer: null, error: null });
  useEffect(() => {
    setState({ offer: null, error: null });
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
  }, [projectId]);
  return state;
}
