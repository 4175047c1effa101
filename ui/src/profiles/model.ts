// The editor's working copy of one agent profile, the profile that a save sends, and the
// checks that decide whether it may be saved.
import { translate } from '../i18n/translate';
import type { AgentProfile, BriefingVehicle, ResumeStrategy, SetupStatus } from './types';

export type ResumeKind = 'none' | 'cwd' | 'id';
export type BriefingKind = 'none' | 'arg' | 'env';

export interface EnvRow {
  key: string;
  value: string;
}

/** Every text as typed: trimming and dropping happen only in `formToProfile`. */
export interface ProfileForm {
  id: string;
  name: string;
  command: string;
  args: string[];
  env: EnvRow[];
  resumeKind: ResumeKind;
  resumeArgs: string[];
  sessionIdFile: string;
  briefingKind: BriefingKind;
  briefingArgs: string[];
  briefingEnv: string;
  waitingFile: string;
  workingFile: string;
  oneShotArgs: string[];
  /** The listed profile the form came from; its fields the form does not hold pass through. */
  source: AgentProfile | null;
}

export const DEFAULT_WAITING_FILE = '.agent/waiting';
export const DEFAULT_WORKING_FILE = '.agent/working';

export function emptyForm(): ProfileForm {
  return {
    id: '',
    name: '',
    command: '',
    args: [],
    env: [],
    resumeKind: 'none',
    resumeArgs: [],
    sessionIdFile: '',
    briefingKind: 'none',
    briefingArgs: [],
    briefingEnv: '',
    waitingFile: DEFAULT_WAITING_FILE,
    workingFile: DEFAULT_WORKING_FILE,
    oneShotArgs: [],
    source: null,
  };
}

export function profileToForm(profile: AgentProfile): ProfileForm {
  const resume = profile.resume;
  const briefing = profile.briefing;
  return {
    id: profile.id,
    name: profile.name,
    command: profile.command,
    args: [...(profile.args ?? [])],
    env: Object.entries(profile.env ?? {}).map(([key, value]) => ({ key, value })),
    resumeKind: resume?.kind ?? 'none',
    resumeArgs: resume && resume.kind !== 'none' ? [...(resume.args ?? [])] : [],
    sessionIdFile: profile.sessionIdFile ?? '',
    briefingKind: briefing?.kind ?? 'none',
    briefingArgs: briefing?.kind === 'arg' ? [...briefing.args] : [],
    briefingEnv: briefing?.kind === 'env' ? briefing.name : '',
    waitingFile: profile.waitingFile ?? DEFAULT_WAITING_FILE,
    workingFile: profile.workingFile ?? DEFAULT_WORKING_FILE,
    oneShotArgs: [...(profile.oneShot?.args ?? [])],
    source: profile,
  };
}

/** A new profile made from a listed one: everything kept but the identifier. */
export function duplicateForm(profile: AgentProfile): ProfileForm {
  return { ...profileToForm(profile), id: '' };
}

const filled = (values: readonly string[]) => values.filter((value) => value !== '');
const isBlank = (text: string) => text.trim() === '';

function envOf(rows: readonly EnvRow[]): Record<string, string> | undefined {
  const env: Record<string, string> = {};
  let any = false;
  for (const row of rows) {
    const key = row.key.trim();
    if (key === '') continue;
    env[key] = row.value;
    any = true;
  }
  return any ? env : undefined;
}

function resumeOf(form: ProfileForm): ResumeStrategy {
  const args = filled(form.resumeArgs);
  if (form.resumeKind === 'id') return { kind: 'id', args };
  if (form.resumeKind === 'cwd') return args.length > 0 ? { kind: 'cwd', args } : { kind: 'cwd' };
  return { kind: 'none' };
}

function briefingOf(form: ProfileForm): BriefingVehicle | undefined {
  if (form.briefingKind === 'arg') return { kind: 'arg', args: filled(form.briefingArgs) };
  if (form.briefingKind === 'env' && !isBlank(form.briefingEnv)) return { kind: 'env', name: form.briefingEnv.trim() };
  return undefined;
}

/**
 * The profile a save sends: the source profile with the edited fields laid over it, and every
 * field the form now leaves out removed, so what the form does not hold (the waiting setup,
 * the transcript) goes back unchanged.
 */
export function formToProfile(form: ProfileForm): AgentProfile {
  const id = form.id.trim();
  const oneShot = filled(form.oneShotArgs);
  const edited: Partial<Record<keyof AgentProfile, unknown>> = {
    id,
    name: isBlank(form.name) ? id : form.name.trim(),
    command: form.command.trim(),
    args: filled(form.args),
    env: envOf(form.env),
    resume: resumeOf(form),
    sessionIdFile: form.resumeKind === 'id' && !isBlank(form.sessionIdFile) ? form.sessionIdFile.trim() : undefined,
    briefing: briefingOf(form),
    waitingFile: isBlank(form.waitingFile) ? undefined : form.waitingFile.trim(),
    workingFile: isBlank(form.workingFile) ? undefined : form.workingFile.trim(),
    oneShot: oneShot.length > 0 ? { args: oneShot } : undefined,
  };
  const profile: Record<string, unknown> = { ...form.source };
  for (const [key, value] of Object.entries(edited)) {
    if (value === undefined) delete profile[key];
    else profile[key] = value;
  }
  return profile as unknown as AgentProfile;
}

const sameList = (a: readonly string[], b: readonly string[]) =>
  a.length === b.length && a.every((value, index) => value === b[index]);

/** Whether two forms hold the same edits; where they came from is not compared. */
export function sameProfileForm(a: ProfileForm, b: ProfileForm): boolean {
  return (
    a.id === b.id &&
    a.name === b.name &&
    a.command === b.command &&
    a.resumeKind === b.resumeKind &&
    a.sessionIdFile === b.sessionIdFile &&
    a.briefingKind === b.briefingKind &&
    a.briefingEnv === b.briefingEnv &&
    a.waitingFile === b.waitingFile &&
    a.workingFile === b.workingFile &&
    sameList(a.args, b.args) &&
    sameList(a.resumeArgs, b.resumeArgs) &&
    sameList(a.briefingArgs, b.briefingArgs) &&
    sameList(a.oneShotArgs, b.oneShotArgs) &&
    a.env.length === b.env.length &&
    a.env.every((row, index) => row.key === b.env[index]?.key && row.value === b.env[index]?.value)
  );
}

export const BRIEFING_MARKER = '{briefing}';
export const PROMPT_MARKER = '{prompt}';

export function briefingProblem(form: ProfileForm): string | null {
  if (form.briefingKind === 'arg' && !form.briefingArgs.some((arg) => arg.includes(BRIEFING_MARKER))) {
    return translate('profile.briefingProblem.noMarker', { marker: BRIEFING_MARKER });
  }
  if (form.briefingKind === 'env' && isBlank(form.briefingEnv)) return translate('profile.briefingProblem.noVariable');
  return null;
}

export function oneShotProblem(form: ProfileForm): string | null {
  const args = filled(form.oneShotArgs);
  if (args.length > 0 && !args.some((arg) => arg.includes(PROMPT_MARKER))) {
    return translate('profile.oneShotProblem.noMarker', { marker: PROMPT_MARKER });
  }
  return null;
}

/** Does not disable the save: it turns the save into a notice. */
export function channelProblem(form: ProfileForm): string | null {
  if (isBlank(form.waitingFile)) return translate('profile.channelProblem.noWaiting');
  if (isBlank(form.workingFile)) return translate('profile.channelProblem.noWorking');
  return null;
}

export function canSaveProfile(form: ProfileForm): boolean {
  return !isBlank(form.id) && !isBlank(form.command) && briefingProblem(form) === null && oneShotProblem(form) === null;
}

/** Whether the watching still has something to install, by its last check. */
export function setupNeedsInstalling(status: SetupStatus): boolean {
  return !status.profileReady || status.steps.some((step) => !step.satisfied);
}

/** The closed watching group's summary: known only after a check of the profile shown. */
export function setupSummary(last: { profileId: string; status: SetupStatus } | null, selectedId: string | null): string {
  if (!last || selectedId === null || last.profileId !== selectedId) return '';
  return translate(setupNeedsInstalling(last.status) ? 'profile.setup.stepMissing' : 'profile.setup.stepDone');
}
