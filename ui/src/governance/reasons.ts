// Why an identifier run, the chain runner or the launch of a pending task is blocked, and how a
// pending task's readiness and an empty pending report read. Each reason check takes the first
// match, in a fixed order.
import { translate } from '../i18n/translate';

export interface RunFacts {
  launching?: boolean;
  realized?: boolean;
  governedRoots?: number;
  live?: boolean;
}

export interface RunnerPreferences {
  kestruneExe?: string | null;
  kestruneExeMissing?: boolean;
}

export function identifierRunReason(facts: RunFacts, sets: unknown): string | undefined {
  if (facts.launching === true) return translate('identifierRun.whyAlreadyLaunching');
  if (facts.realized === false) return translate('identifierRun.whyNotRealized');
  if (sets === undefined) return translate('identifierRun.whyNoModel');
  if (facts.governedRoots === 0) return translate('identifierRun.whyNoGovernedRoot');
  if (facts.governedRoots !== undefined && facts.governedRoots > 1) return translate('identifierRun.whyGovernedRootAmbiguous');
  return undefined;
}

export function runnerReason(facts: RunFacts, preferences: RunnerPreferences | null | undefined): string | undefined {
  if (!preferences?.kestruneExe) return translate('identifierRun.whyNoExe');
  if (preferences.kestruneExeMissing === true) return translate('identifierRun.whyExeMissing', { path: preferences.kestruneExe });
  if (facts.live === true) return translate('identifierRun.whyLive');
  return undefined;
}

export interface ReadinessFacts {
  id: string;
  ready: boolean;
  blockedBy: readonly string[];
}

export interface LaunchSubject {
  originTask?: unknown;
  preferences?: RunnerPreferences | null;
  sets?: unknown;
}

export function pendingLaunchReason(subject: LaunchSubject, chosen: ReadinessFacts | null | undefined): string | undefined {
  if (!subject.originTask) return translate('pendingDevelopment.whyNoOriginTask');
  return (
    runnerReason({}, subject.preferences) ??
    identifierRunReason({ realized: true }, subject.sets) ??
    (!chosen ? translate('pendingDevelopment.whyNothingChosen') : chosen.ready ? undefined : readinessText(chosen, 'why'))
  );
}

export function isNoOriginTaskReason(text: string | null | undefined): boolean {
  return text !== undefined && text !== null && text === translate('pendingDevelopment.whyNoOriginTask');
}

export function readinessText(task: Pick<ReadinessFacts, 'id' | 'blockedBy'>, form: 'line' | 'why'): string {
  if (task.blockedBy.length === 0) {
    return form === 'line' ? translate('pendingDevelopment.notReady') : translate('pendingDevelopment.whyNotReady', { task: task.id });
  }
  const tasks = task.blockedBy.join(', ');
  return form === 'line'
    ? translate('pendingDevelopment.waitsOn', { tasks })
    : translate('pendingDevelopment.whyWaiting', { task: task.id, tasks });
}

const EMPTY_KEYS: Record<string, string> = {
  'nothing-pending': 'pendingDevelopment.emptyNothingPending',
  'nothing-matched': 'pendingDevelopment.emptyNothingMatched',
  'no-such-artifact': 'pendingDevelopment.emptyNoSuchArtifact',
};

/** Why a pending report lists nothing, by the engine's word for it. */
export function emptyPendingText(report: { artifact: string; empty?: string | null }): string {
  const word = report.empty ?? '';
  const key = Object.prototype.hasOwnProperty.call(EMPTY_KEYS, word) ? EMPTY_KEYS[word] : undefined;
  return key
    ? translate(key, { artifact: report.artifact })
    : translate('pendingDevelopment.emptyUnknown', { artifact: report.artifact, reason: word });
}
