// Drives the splash from the start-up facts and takes it away once the threads came up, or
// after the fallback delay whatever happened.
import { useEffect, useState } from 'react';
import { dismissSplash, setSplashStep, SPLASH_FALLBACK_MS } from '../shell/splash';
import { expectedLaunches, splashStep } from './startup';

export interface StartupInputs {
  threadsReady: boolean;
  uiStateArrived: boolean;
  stoppedAtLoad: Readonly<Record<string, true>> | null;
  visibleIds: readonly string[];
  launchingCount: number;
  /** A launch was reported since mount, even one already over. */
  launchBegun: boolean;
}

export function useStartup({ threadsReady, uiStateArrived, stoppedAtLoad, visibleIds, launchingCount, launchBegun }: StartupInputs): boolean {
  const [settled, setSettled] = useState(false);
  const [expected, setExpected] = useState<number | null>(null);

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

  // The launches may be over before the count is fixed, or start and end between two renders:
  // attaching to the sessions that survived a reload answers that fast.
  useEffect(() => {
    if (settled || expected === null) return;
    if (launchBegun && launchingCount === 0) setSettled(true);
  }, [settled, expected, launchingCount, launchBegun]);

  useEffect(() => {
    if (settled) dismissSplash();
    else setSplashStep(splashStep({ threadsReady, uiStateArrived, settled, expected, launchingNow: launchingCount }));
  }, [settled, threadsReady, uiStateArrived, expected, launchingCount]);

  return settled;
}
