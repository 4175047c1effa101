// The chain runner's profile choice: what the picker of the three chain-runner confirmations
// shows, made from the answers of `vzk_profiles` and `vzk_profile_check`.
import { translate } from '../i18n/translate';
import { errorData, errorKind, errorText } from '../lib/errors';

export interface ProfilePhase {
  phase?: string;
  adapter?: string;
  model?: string;
}

export interface ProfileOption {
  id: string;
  phases?: ProfilePhase[];
}

export interface ProfileChoice {
  options: ProfileOption[];
  path?: string;
  selected?: string;
  phases: ProfilePhase[];
  /** Blocks confirming while set. */
  why?: string;
  raw?: string;
}

export interface ProfileCheck {
  profile: string;
  accepted: boolean;
  stderr?: string;
}

export interface VzkProfilesAnswer {
  path?: string;
  default?: string;
  profiles?: ProfileOption[];
}

export const PROFILE_CHOICE_ASKING: ProfileChoice = { options: [], phases: [], why: translate('vzk.profiles.asking') };

export function profileChoiceOf(answer: VzkProfilesAnswer, picked: string | undefined, check: ProfileCheck | null): ProfileChoice {
  const options = Array.isArray(answer.profiles) ? answer.profiles : [];
  const selected = picked !== undefined && options.some((option) => option.id === picked) ? picked : answer.default;
  const counted = check !== null && check.profile === selected ? check : null;
  let why: string | undefined;
  if (!counted) why = translate('vzk.profiles.checking');
  else if (!counted.accepted) why = translate('vzk.profiles.checkFailed', { profile: selected ?? '' });
  const raw = counted && !counted.accepted && counted.stderr !== undefined && counted.stderr.trim() !== '' ? counted.stderr : undefined;
  const phases = options.find((option) => option.id === selected)?.phases ?? [];
  return { options, path: answer.path, selected, phases, why, raw };
}

const FAILURES: Readonly<Record<string, (data: Record<string, string>) => string>> = {
  profilesNotExecutable: (d) => translate('vzk.profiles.notExecutable', { path: d.path ?? '', reason: d.reason ?? '' }),
  profilesIncompatible: (d) => translate('vzk.profiles.incompatible', { path: d.path ?? '' }),
  profilesExitCode: (d) => translate('vzk.profiles.exitCode', { code: d.code ?? '' }),
  profilesNotADocument: (d) => translate('vzk.profiles.notADocument', { path: d.path ?? '' }),
  profilesDefaultMissing: (d) => translate('vzk.profiles.defaultMissing', { profile: d.default ?? '', ids: d.ids ?? '' }),
  profilesEmpty: (d) => translate('vzk.profiles.empty', { path: d.path ?? '' }),
};

/** The choice after the chain runner could not be asked for its profiles. */
export function profileChoiceFailed(failure: unknown): ProfileChoice {
  const kind = errorKind(failure) ?? '';
  const data = Object.fromEntries(Object.entries(errorData(failure)).map(([key, value]) => [key, String(value)]));
  const described = Object.prototype.hasOwnProperty.call(FAILURES, kind) ? FAILURES[kind] : undefined;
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

export const profileReady = (choice: ProfileChoice): boolean => choice.why === undefined && choice.selected !== undefined;

/** Whether the open confirmation needs the chain runner's profiles. */
export function profilesWanted(
  vzkConfirm: { mode: string } | null,
  chainOpen: boolean,
  taskChain: { target: { resumption?: unknown } | null } | null,
  otherProfile: boolean,
): boolean {
  if (vzkConfirm) return vzkConfirm.mode !== 'resume' || otherProfile;
  if (chainOpen) return true;
  if (taskChain?.target) return taskChain.target.resumption !== 'resume' || otherProfile;
  return false;
}

/** The profile to send ({profile: undefined} resumes with the recorded one), or null while nothing may start. */
export function profileArgument(choice: ProfileChoice, resuming: boolean, otherProfile: boolean): { profile: string | undefined } | null {
  if (resuming && !otherProfile) return { profile: undefined };
  if (profileReady(choice)) return { profile: choice.selected };
  return null;
}
