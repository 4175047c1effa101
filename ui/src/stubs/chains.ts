// Helpers of the runs, developments and tasks subsystems that the app root's chain, orphan and
// planning dialogs use, written from their stated contracts; each moves to its owner when that
// subsystem lands.
import { translate } from '../i18n/translate';
import { errorData, errorKind, errorText } from '../lib/errors';

export type { ChainRepository } from '../projects/chain';

export interface ProfileCheck {
  profile: string;
  accepted: boolean;
  stderr?: string;
}

export interface ProfileChoice {
  options: { id: string; phases?: unknown[] }[];
  path?: string;
  selected?: string;
  phases: unknown[];
  why?: string;
  raw?: string;
}

export interface VzkProfilesAnswer {
  path?: string;
  default?: string;
  profiles?: { id: string; phases?: unknown[] }[];
}

export const vzkProfilesAsking = (): ProfileChoice => ({ options: [], phases: [], why: translate('vzk.profiles.asking') });

export function vzkProfileChoice(answer: VzkProfilesAnswer, picked: string | undefined, check: ProfileCheck | null): ProfileChoice {
  const options = answer.profiles ?? [];
  const selected = options.some((option) => option.id === picked) ? picked : answer.default;
  const counted = check !== null && check.profile === selected ? check : null;
  let why: string | undefined;
  if (!counted) why = translate('vzk.profiles.checking');
  else if (!counted.accepted) why = translate('vzk.profiles.checkFailed', { profile: selected ?? '' });
  const raw = counted && !counted.accepted && counted.stderr?.trim() ? counted.stderr : undefined;
  const phases = options.find((option) => option.id === selected)?.phases ?? [];
  return { options, path: answer.path, selected, phases, why, raw };
}

const PROFILES_FAILURES: Readonly<Record<string, (data: Record<string, string>) => string>> = {
  profilesNotExecutable: (d) => translate('vzk.profiles.notExecutable', { path: d.path ?? '', reason: d.reason ?? '' }),
  profilesIncompatible: (d) => translate('vzk.profiles.incompatible', { path: d.path ?? '' }),
  profilesExitCode: (d) => translate('vzk.profiles.exitCode', { code: d.code ?? '' }),
  profilesNotADocument: (d) => translate('vzk.profiles.notADocument', { path: d.path ?? '' }),
  profilesDefaultMissing: (d) => translate('vzk.profiles.defaultMissing', { profile: d.default ?? '', ids: d.ids ?? '' }),
  profilesEmpty: (d) => translate('vzk.profiles.empty', { path: d.path ?? '' }),
};

/** The profile choice after the chain runner could not be asked for its profiles. */
export function vzkProfilesFailure(failure: unknown): ProfileChoice {
  const kind = errorKind(failure) ?? '';
  const data = Object.fromEntries(Object.entries(errorData(failure)).map(([key, value]) => [key, String(value)]));
  const described = PROFILES_FAILURES[kind];
  const why = described ? described(data) : errorText(failure);
  let raw: string | undefined;
  if (kind === 'profilesExitCode' || kind === 'profilesIncompatible') {
    raw = [data.stdout, data.stderr].filter((text) => text !== undefined && text.trim() !== '').join('\n') || undefined;
  }
  return { options: [], phases: [], why, raw };
}

export function profileCheckRefused(profile: string, failure: unknown): ProfileCheck {
  const stderr = errorData(failure).stderr;
  return {
    profile,
    accepted: false,
    stderr: errorKind(failure) === 'profileCheckFailed' && typeof stderr === 'string' ? stderr : errorText(failure),
  };
}

/** Whether the open confirmation needs the chain runner's profiles. */
export function needsVzkProfiles(
  vzkConfirm: { mode: string } | null,
  chainConfirmOpen: boolean,
  taskChain: { target: { resumption?: unknown } | null } | null,
  otherProfile: boolean,
): boolean {
  if (vzkConfirm) return vzkConfirm.mode !== 'resume' || otherProfile;
  if (chainConfirmOpen) return true;
  if (taskChain?.target) return taskChain.target.resumption !== 'resume' || otherProfile;
  return false;
}

/** The profile to start with ({profile: undefined} resumes with the recorded one), or null. */
export function profileToStart(choice: ProfileChoice, resuming: boolean, otherProfile: boolean): { profile: string | undefined } | null {
  if (resuming && !otherProfile) return { profile: undefined };
  if (choice.why === undefined && choice.selected !== undefined) return { profile: choice.selected };
  return null;
}
