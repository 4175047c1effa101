// Drives the splash from the start-up facts and takes it away once the threads came up, or
// after the fallback delay whatever happened.
import { useEffect, useRef, useState } from 'react';
import { dismissSplash, setSplashStep, SPLASH_FALLBACK_MS } from '../shell/splash';
import { expectedLaunches, splashStep } from './startup';

export interface StartupInputs {
  threadsReady: boolean;
  uiStateArrived: boolean;
  stoppedAtLoad: Readonly<Record<string, true>> | null;
  visibleIds: readonly string[];
  launchingCount: number;
}

export function useStartup({ threadsReady, uiStateArrived, stoppedAtLoad, visibleIds, launchingCount }: StartupInputs): boolean {
  const [settled, setSettled] = useState(false);
  const [expected, setExpected] = useState<number | null>(null);
  const begun = useRef(false);

  useEffect(() => {
    if (settled) return undefined;
    const timer = setTimeout(() => setSettled(true), SPLASH_FALLBACK_MS);
    return () => clearTimeout(timer);
  }, [settled]);

  const factsHold = threadsReady && uiStateArrived && stoppedAtLoad !== null;
  useEffect(() => {
    if (settled || !factsHold || expected !== null || stoppedAtLoad === null) return;
    const count = expectedLaunches(visibleIds, stoppedAtLoad);
    setExpected(count);
    if (count === 0) setSettled(true);
  }, [settled, factsHold, expected, visibleIds, stoppedAtLoad]);

  useEffect(() => {
    if (settled || expected === null) return;
    if (launchingCount > 0) begun.current = true;
    else if (begun.current) setSettled(true);
  }, [settled, expected, launchingCount]);

  useEffect(() => {
    if (settled) dismissSplash();
    else setSplashStep(splashStep({ threadsReady, uiStateArrived, settled, expected, launchingNow: launchingCount }));
  }, [settled, threadsReady, uiStateArrived, expected, launchingCount]);

  return settled;
}
