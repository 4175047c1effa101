// Why the window's chain and reset entries are disabled for the focused thread.
import { translate } from '../i18n/translate';
import type { Preferences } from '../settings/types';
import { writesGovernance, writesGoverned } from '../developments/roles';
import type { Development, RoleSet } from '../developments/types';
import { governedWorktrees, type RunThread } from './model';

/** First match; null role sets mean the model is not read. */
export function chainWhyNot(
  thread: RunThread | null,
  developments: readonly Development[],
  roleSets: readonly RoleSet[] | null,
  preferences: Preferences | null,
  chainLive: boolean,
): string | undefined {
  if (!thread) return translate('chain.whyNoThread');
  if (roleSets === null) return translate('chain.whyNoModel');
  if (!writesGovernance(thread, developments, roleSets)) return translate('chain.whyNotArchitect');
  if (!preferences || !preferences.kestruneExe) return translate('chain.whyNoExe');
  if (preferences.kestruneExeMissing === true) return translate('chain.whyExeMissing', { path: preferences.kestruneExe });
  if (chainLive) return translate('chain.whyLive');
  return undefined;
}

export function resetWhyNot(
  thread: RunThread | null,
  developments: readonly Development[],
  roleSets: readonly RoleSet[] | null,
  anyRunLive: boolean,
): string | undefined {
  if (!thread) return translate('reset.whyNoThread');
  if (roleSets === null) return translate('reset.whyNoModel');
  if (!writesGoverned(thread, developments, roleSets)) return translate('reset.whyNotGoverned');
  const governed = governedWorktrees(thread, developments);
  if (governed.length === 0) return translate('reset.whyNoGoverned');
  if (governed.length > 1) return translate('reset.whyManyGoverned');
  if (anyRunLive) return translate('reset.whyLive');
  return undefined;
}
