// The governance engine's availability; a failed question reads as an engine that is not there.
// It is asked again whenever the window regains the focus and when the owner calls `recheck`
// (after a project is created), so that an engine installed while the window was open is seen.
import { useCallback, useEffect, useState } from 'react';
import { engineStatus } from '../lib/commands';
import { useFocusReload } from '../lib/useFocusReload';

export interface EngineStatus {
  available: boolean;
  version: string | null;
  minimum: string;
  testAvailable: boolean;
  testMinimum: string;
}

export const ENGINE_ABSENT: EngineStatus = {
  available: false,
  version: null,
  minimum: '0.3.0',
  testAvailable: false,
  testMinimum: '0.14.0',
};

export interface EngineStatusHandle {
  /** Null until the first answer. */
  status: EngineStatus | null;
  recheck: () => void;
}

export function useEngineStatus(): EngineStatusHandle {
  const [status, setStatus] = useState<EngineStatus | null>(null);
  const [asked, setAsked] = useState(0);
  const recheck = useCallback(() => setAsked((count) => count + 1), []);
  useFocusReload(recheck);

  useEffect(() => {
    // A newer question (or unmounting) makes this one's answer stale.
    let live = true;
    engineStatus().then(
      (answer) => {
        if (!live) return;
        setStatus(typeof answer === 'object' && answer !== null ? (answer as EngineStatus) : ENGINE_ABSENT);
      },
      () => live && setStatus(ENGINE_ABSENT),
    );
    return () => {
      live = false;
    };
  }, [asked]);

  return { status, recheck };
}
