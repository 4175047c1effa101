// The governance engine's availability, asked once per mount; a failed question reads as an
// engine that is not there.
import { useEffect, useState } from 'react';
import { engineStatus } from '../lib/commands';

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

export function useEngineStatus(): EngineStatus | null {
  const [status, setStatus] = useState<EngineStatus | null>(null);
  useEffect(() => {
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
  }, []);
  return status;
}
