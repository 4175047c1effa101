// Pure rules of the launch screen: the effective role set, the review rounds, the branches shown
// and sent, the choices handed to the caller and where a refusal is shown.
import { translate } from '../i18n/translate';
import { errorData, errorKind, errorParams, errorText } from '../lib/errors';
import type { Launched, ProposedBranch, RoleSet, RoleSpec } from './types';

/** Review rounds sent when nothing usable was typed and no role declares a default. */
export const REVIEW_ROUNDS_DEFAULT = 5;
/** Consecutive deliveries without a human gesture after which delivery stops for a thread. */
export const DELIVERY_CAP = 5;

export const BRANCH_ERROR_KINDS: ReadonlySet<string> = new Set(['developmentBranchInvalid', 'developmentBranchTaken']);

export interface RoleChoice {
  role: string;
  agentProfileId: string;
}

export interface LaunchBranch {
  repository: string;
  branch: string;
}

/** Key order matters: it is the order the command receives. */
export interface LaunchChoices {
  roleSetId: string;
  requirement: string;
  roles: RoleChoice[];
  specLevel?: string;
  repositories?: string[];
  reviewRounds: number;
  branches?: LaunchBranch[];
}

export interface GovernedRepo {
  id: string;
  name: string;
  blocked: string | null;
}

export interface Candidate {
  id: string;
  set?: RoleSet | undefined;
}

export const rolesOf = (set: RoleSet): RoleSpec[] => set.roles ?? [];

/** The chosen candidate's set when candidates are given and it has one; otherwise the given set. */
export function effectiveSet(set: RoleSet, candidates: readonly Candidate[] | undefined, chosen: string): RoleSet {
  return candidates?.find((candidate) => candidate.id === chosen)?.set ?? set;
}

/** A candidate with a set reads as the display of its first role, else that role, else the set. */
export function candidateLabel(candidate: Candidate): string {
  const set = candidate.set;
  if (!set) return candidate.id;
  const first = rolesOf(set)[0];
  return first?.display || first?.role || set.name;
}

export const declaresSpecLevel = (set: RoleSet): boolean => rolesOf(set).some((role) => role.declaresSpecLevel === true);

/** The first declared review-round default of the set's roles, or null. */
export function declaredRounds(set: RoleSet): number | null {
  for (const role of rolesOf(set)) {
    if (typeof role.maxReviewRoundsDefault === 'number') return role.maxReviewRoundsDefault;
  }
  return null;
}

/**
 * The review rounds sent: the number typed, else the declared default, else the house default.
 * An emptied field or a value under 1 counts as nothing typed: zero rounds would tell the
 * reviewer to do nothing.
 */
export function reviewRoundsValue(typed: number | null, declared: number | null): number {
  if (typed !== null && Number.isFinite(typed) && typed >= 1) return Math.floor(typed);
  return declared ?? REVIEW_ROUNDS_DEFAULT;
}

/** The repository to implement in: the only one silently, else the user's choice ('' for none). */
export function chosenRepository(repos: readonly GovernedRepo[] | undefined, picked: string): string {
  if (!repos) return '';
  if (repos.length === 1) return repos[0]?.id ?? '';
  return picked;
}

/** Whether the repository question is answered, or not asked. */
export function repositoryAnswered(repos: readonly GovernedRepo[] | undefined, picked: string): boolean {
  if (!repos || repos.length <= 1) return true;
  return picked !== '';
}

/** Every proposed branch, or only the chosen repository's when the screen has governed repositories. */
export function shownBranches(
  proposed: readonly ProposedBranch[],
  repos: readonly GovernedRepo[] | undefined,
  chosen: string,
): ProposedBranch[] {
  if (repos && chosen !== '') return proposed.filter((branch) => branch.repository === chosen);
  return [...proposed];
}

/** The branch a field shows: the user's edit for that repository, else the proposed one. */
export const branchValue = (branch: ProposedBranch, edits: Readonly<Record<string, string>>): string =>
  edits[branch.repository] ?? branch.branch;

export interface ChoiceInputs {
  set: RoleSet;
  requirement: string;
  profiles: Readonly<Record<string, string>>;
  level: string | null;
  repos: readonly GovernedRepo[] | undefined;
  repository: string;
  rounds: number;
  /** The shown branches with their values; null when the proposed branches were not loaded. */
  branches: { repository: string; value: string }[] | null;
}

export function launchChoices(inputs: ChoiceInputs): LaunchChoices {
  const { set } = inputs;
  const roles = rolesOf(set).map((role) => ({ role: role.role, agentProfileId: inputs.profiles[role.role] ?? '' }));
  // Built key by key, so that the order holds whichever keys are present.
  const choices = { roleSetId: set.id, requirement: inputs.requirement.trim(), roles } as LaunchChoices;
  if (declaresSpecLevel(set) && inputs.level !== null) choices.specLevel = inputs.level;
  if (inputs.repos !== undefined) choices.repositories = inputs.repository === '' ? [] : [inputs.repository];
  choices.reviewRounds = inputs.rounds;
  if (inputs.branches !== null) {
    choices.branches = inputs.branches.map((branch) => ({ repository: branch.repository, branch: branch.value.trim() }));
  }
  return choices;
}

/**
 * The repository whose branch field a refusal belongs to: a branch-error kind naming the
 * (trimmed) value of a shown branch; null for anything else.
 */
export function branchFieldOf(failure: unknown, shown: readonly { repository: string; value: string }[]): string | null {
  const kind = errorKind(failure);
  if (kind === null || !BRANCH_ERROR_KINDS.has(kind)) return null;
  const named = errorData(failure).branch;
  const branch = typeof named === 'string' ? named : '';
  return shown.find((field) => field.value.trim() === branch)?.repository ?? null;
}

/**
 * The text of a refusal that no branch field holds. A taken branch that is not in a field is a
 * name from the engine's plan (the governance branch, or any branch when the proposed names could
 * not be read): this screen cannot change it, so the text says whose it is and what frees it
 * instead of asking for another name.
 */
export function launchFailureText(failure: unknown): string {
  if (errorKind(failure) === 'developmentBranchTaken') return translate('launch.engineBranchTaken', errorParams(errorData(failure)));
  return errorText(failure);
}

/** The messages of a launch's problems joined for the status bar; null for a clean launch. */
export function launchProblemsText(answer: unknown): string | null {
  const problems = (answer as Partial<Launched> | null)?.problems;
  if (!Array.isArray(problems)) return null;
  const messages = problems.flatMap((problem) => {
    const message = (problem as { message?: unknown } | null)?.message;
    return typeof message === 'string' && message !== '' ? [message] : [];
  });
  return messages.length > 0 ? messages.join(' · ') : null;
}
