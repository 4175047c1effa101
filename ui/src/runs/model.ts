// The run functions that the workspace, the project tree, the menus and the chain dialogs share:
// which run is the latest and whether it is live, where a build runs, why a specification test
// or a chain-runner run cannot start, and how a finished run reads.
import { rootsOfThread } from '../governance/roots';
import { translate } from '../i18n/translate';
import type { IconName } from '../kit/icons';
import type { Preferences } from '../settings/types';
import { writesGoverned } from '../developments/roles';
import type { Development, RoleSet } from '../developments/types';

export const RUN_KINDS = ['build', 'run', 'test', 'vzk'] as const;
export type RunKind = (typeof RUN_KINDS)[number];

/** A run as the native side answers it; live while `exitCode` is absent. */
export interface RunState {
  threadId: string;
  kind: RunKind;
  ordinal: number;
  root?: string | null;
  exitCode?: number | null;
  /** Where a chain's finish stopped: 2 the runner's verdict, 3 publishing, 4 the proposal or the merge. */
  step?: number;
  [key: string]: unknown;
}

export interface RunThread {
  id: string;
  role?: string | null;
  developmentId?: string | null;
  roots: readonly { repo: string; worktree: string; role?: string }[];
}

export const TEST_NOT_GOVERNANCE_CODE = 3;
export const VZK_HANDED_OVER_CODES: readonly number[] = [10, 11, 12];

const isRuns = (runs: unknown): runs is RunState[] => Array.isArray(runs);
const byOrdinal = (a: RunState, b: RunState) => a.ordinal - b.ordinal;

export function latestRun(runs: unknown, threadId: string, kind: RunKind): RunState | undefined {
  if (!isRuns(runs)) return undefined;
  let latest: RunState | undefined;
  for (const run of runs) {
    if (run.threadId === threadId && run.kind === kind && (!latest || run.ordinal > latest.ordinal)) latest = run;
  }
  return latest;
}

export const isRunLive = (run: RunState | undefined): boolean => run !== undefined && run.exitCode === undefined;

export function liveVzkRuns(runs: unknown): RunState[] {
  return isRuns(runs) ? runs.filter((run) => run.kind === 'vzk' && run.exitCode === undefined).sort(byOrdinal) : [];
}

export function vzkRuns(runs: unknown): RunState[] {
  return isRuns(runs) ? runs.filter((run) => run.kind === 'vzk').sort(byOrdinal) : [];
}

/** The only root's worktree; else the remembered one while some root still has it. */
export function chooseRunRoot(roots: readonly { worktree: string }[], remembered: string | undefined): string | undefined {
  if (roots.length === 1) return roots[0]?.worktree;
  return remembered !== undefined && roots.some((root) => root.worktree === remembered) ? remembered : undefined;
}

export function finiteNumbers(value: unknown): number[] {
  return Array.isArray(value) ? value.filter((entry): entry is number => typeof entry === 'number' && Number.isFinite(entry)) : [];
}

/** The last non-empty part of a path, or the whole text when it has none. */
export function folderName(path: string): string {
  const parts = path.split(/[\\/]/).filter((part) => part !== '');
  return parts[parts.length - 1] ?? path;
}

export interface LabelledRoot {
  repo: string;
  worktree: string;
}

/**
 * How a run root is named on its button. A development's worktrees share one folder name (the
 * branch), so a root goes by its repository's folder name; by the repository's whole path when
 * another root's repository has the same folder name; by its worktree's when it has no repository.
 */
export function rootLabel(root: LabelledRoot, roots: readonly LabelledRoot[]): string {
  const short = (entry: LabelledRoot) => folderName(entry.repo || entry.worktree);
  const name = short(root);
  const clash = roots.some((other) => other.worktree !== root.worktree && short(other) === name);
  return clash ? root.repo || root.worktree : name;
}

export const hasGovernanceRoot = (thread: RunThread, developments: readonly Development[]): boolean =>
  rootsOfThread(thread, developments).roots.some((root) => root.role === 'governance');

export interface EngineFacts {
  version: string | null;
  testAvailable?: boolean;
  testMinimum?: string;
}

export function specTestWhyNot(thread: RunThread, developments: readonly Development[], engine: EngineFacts | null, deleting: boolean): string | undefined {
  if (deleting) return translate('thread.testSpecDeleting');
  if (engine === null || engine.version === null) return translate('thread.testSpecNoEngine');
  if (!engine.testAvailable) return translate('thread.testSpecEngineTooOld', { found: engine.version, minimum: engine.testMinimum ?? '' });
  if (!hasGovernanceRoot(thread, developments)) return translate('thread.testSpecNoGovernance');
  return undefined;
}

const signalText = () => translate('run.signal');

export function testResultText(code: number | null): string {
  if (code === null) return translate('run.finishedWith', { code: signalText() });
  if (code === 0) return translate('run.finishedWell');
  if (code === TEST_NOT_GOVERNANCE_CODE) return translate('run.testNotGovernance');
  return translate('run.finishedWith', { code });
}

export const governedWorktrees = (thread: RunThread, developments: readonly Development[]): string[] =>
  rootsOfThread(thread, developments)
    .roots.filter((root) => root.role === 'governed')
    .map((root) => root.worktree);

export const offersVzkRun = (thread: RunThread, developments: readonly Development[], roleSets: readonly RoleSet[], hasRecord: boolean, live: boolean) =>
  writesGoverned(thread, developments, roleSets) && (live || !hasRecord);

export const offersVzkResume = (thread: RunThread, developments: readonly Development[], roleSets: readonly RoleSet[], hasRecord: boolean, live: boolean) =>
  writesGoverned(thread, developments, roleSets) && hasRecord && !live;

export function vzkWhyNot(thread: RunThread, developments: readonly Development[], preferences: Preferences | null, deleting: boolean): string | undefined {
  if (deleting) return translate('thread.vzkDeleting');
  if (!preferences || !preferences.kestruneExe) return translate('thread.vzkNoExe');
  if (preferences.kestruneExeMissing === true) return translate('thread.vzkExeMissing', { path: preferences.kestruneExe });
  const governed = governedWorktrees(thread, developments);
  if (governed.length === 0) return translate('thread.vzkNoGoverned');
  if (governed.length > 1) return translate('thread.vzkManyGoverned');
  return undefined;
}

export function vzkResumeWhyNot(
  thread: RunThread,
  developments: readonly Development[],
  preferences: Preferences | null,
  deleting: boolean,
  live: boolean,
): string | undefined {
  return vzkWhyNot(thread, developments, preferences, deleting) ?? (live ? translate('thread.vzkLive') : undefined);
}

/** Zero is no failure, nor is a chain-runner run handed over to the user. */
export function isRunFailure(kind: RunKind, code: number | null): boolean {
  if (code === 0) return false;
  if (kind === 'vzk' && code !== null && VZK_HANDED_OVER_CODES.includes(code)) return false;
  return true;
}

/**
 * The key of a chain whose reviewer approved but whose work did not reach home: it ended without
 * a code at the publishing step or at the proposal or merge. No signal was involved. The output
 * that said why a merge was refused is not kept past the execution that wrote it.
 */
function unfinishedKey(code: number | null, step: unknown, earlier = false): string | undefined {
  if (code !== null) return undefined;
  if (step === 3) return earlier ? 'run.vzkNotPublishedEarlier' : 'run.vzkNotPublished';
  if (step === 4) return earlier ? 'run.vzkNotMergedHomeEarlier' : 'run.vzkNotMergedHome';
  return undefined;
}

/** `earlier`: the run ended in an earlier execution of the application, whose output is gone. */
export function vzkResultText(code: number | null, step?: number, earlier = false): string {
  const unfinished = unfinishedKey(code, step, earlier);
  if (unfinished !== undefined) return translate(unfinished);
  switch (code) {
    case null:
      return translate('run.finishedWith', { code: signalText() });
    case 0:
      return translate('run.vzkApproved');
    case 10:
      return translate('run.vzkEscalated');
    case 11:
      return translate('run.vzkNoConvergence');
    case 12:
      return translate('run.vzkCancelled');
    default:
      return translate('run.finishedWith', { code });
  }
}

export interface VzkRunMark {
  icon: IconName;
  label: string;
}

const MARKS: Readonly<Record<number, [IconName, string]>> = {
  0: ['vzk-approved', 'run.vzkApproved'],
  10: ['vzk-escalated', 'run.vzkEscalated'],
  11: ['vzk-no-convergence', 'run.vzkNoConvergence'],
  12: ['vzk-cancelled', 'run.vzkCancelled'],
  20: ['vzk-phase-failed', 'run.vzkPhaseFailed'],
};

/**
 * The run as a tree row shows it: one that ended in an earlier execution of the application
 * carries `restored`, since the output its mark would point at is gone.
 */
export function markedRestored(run: RunState | undefined, restored: ReadonlySet<number>): RunState | undefined {
  return run && restored.has(run.ordinal) ? { ...run, restored: true } : run;
}

/** A run marked by `markedRestored` reads as `vzkResultText` reads it with `earlier`. */
export function vzkRunMark(run: RunState | undefined): VzkRunMark | undefined {
  if (!run) return undefined;
  if (isRunLive(run)) return { icon: 'vzk-running', label: translate('run.vzkMarkRunning') };
  const code = run.exitCode ?? null;
  const unfinished = unfinishedKey(code, run.step, run.restored === true);
  if (unfinished !== undefined) return { icon: 'vzk-broken', label: translate('run.vzkResultOf', { result: translate(unfinished) }) };
  const [icon, key] = (code !== null ? MARKS[code] : undefined) ?? ['vzk-broken', 'run.vzkBroken'];
  return { icon, label: translate('run.vzkMarkOf', { result: translate(key), code: code === null ? signalText() : code }) };
}

export function vzkRunRank(run: RunState): number {
  if (isRunLive(run)) return 0;
  const code = run.exitCode ?? null;
  if (code === 0) return 3;
  if (code !== null && VZK_HANDED_OVER_CODES.includes(code)) return 2;
  return 1;
}

/** Live before failed before handed over before approved; the first of the lowest rank. */
export function mostUrgentVzkRun(runs: readonly RunState[]): RunState | undefined {
  let best: RunState | undefined;
  for (const run of runs) {
    if (!best || vzkRunRank(run) < vzkRunRank(best)) best = run;
  }
  return best;
}

export const runBadgeTone = (kind: RunKind, code: number | null): 'error' | 'neutral' => (isRunFailure(kind, code) ? 'error' : 'neutral');

/** The repository the commands editor opens on: the remembered build root's, else the first root's. */
export function commandsRepoFor(roots: readonly { repo: string; worktree: string }[], rememberedBuild: string | undefined): string {
  const root = roots.find((candidate) => candidate.worktree === rememberedBuild) ?? roots[0];
  return root?.repo ?? '';
}

/**
 * Whether a start of a build, run or test brings the output tab forward: only a start not seen yet,
 * and only of the thread whose output the panel shows (another thread's output waits in its pane).
 */
export function revealsOutput(started: { threadId: string; count: number } | null, seen: number, activeId: string | undefined): boolean {
  return started !== null && started.count !== seen && activeId !== undefined && started.threadId === activeId;
}
