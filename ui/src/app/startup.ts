// The start-up splash's step line and when the start-up counts as settled. Pure.
import { translate } from '../i18n/translate';

export interface StartupFacts {
  threadsReady: boolean;
  uiStateArrived: boolean;
  settled: boolean;
  /** The threads expected to launch, once fixed. */
  expected: number | null;
  launchingNow: number;
}

export function splashStep(facts: StartupFacts): string {
  if (!facts.threadsReady) return translate('splash.readingThreads');
  if (!facts.uiStateArrived) return translate('splash.restoringWorkspace');
  if (facts.expected === null) return translate('splash.launching');
  return translate('splash.launchingCount', { done: facts.expected - facts.launchingNow, total: facts.expected });
}

/** The visible threads that start-up will bring up: those not in the stop list. */
export function expectedLaunches(visibleIds: readonly string[], stopped: Readonly<Record<string, true>>): number {
  return visibleIds.filter((id) => !stopped[id]).length;
}
