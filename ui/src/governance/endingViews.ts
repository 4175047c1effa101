// What a mark-done or a close run gave, as the panel shows it: each failure by its kind, with
// the core's own message kept whole where the window's sentence leads into it.
import { translate } from '../i18n/translate';
import { errorData, errorKind, errorText, isCoreError } from '../lib/errors';
import type { TaskClose } from './types';

export const GOVERNANCE_KIND = 'governance';

export type MarkDoneView =
  | { kind: 'failed'; why: string; whole?: string; where?: string }
  | { kind: 'alreadyDone'; task: string }
  | { kind: 'proposed'; task: string; branch: string; whole: string | null };

export type CloseView =
  | { kind: 'failed'; why: string; whole?: string; paths?: string[]; commit?: string; proposal?: string }
  | { kind: 'closed'; task: string; closed: TaskClose };

function wholeOf(failure: unknown): string {
  return isCoreError(failure) ? failure.message : errorText(failure);
}

const textOf = (value: unknown) => (typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value));

export function markDoneFailed(task: string, failure: unknown): MarkDoneView {
  const data = errorData(failure);
  switch (errorKind(failure)) {
    case 'taskDoneEngine':
      return { kind: 'failed', why: translate('markDone.engineRefused', { task }), whole: wholeOf(failure) };
    case 'gitError':
      return { kind: 'failed', why: translate('markDone.gitRefused', { task }), whole: wholeOf(failure) };
    case 'taskDoneStopped': {
      const view: MarkDoneView = { kind: 'failed', why: translate('markDone.stopped', { task, step: textOf(data.step) }), whole: wholeOf(failure) };
      return typeof data.worktree === 'string' ? { ...view, where: data.worktree } : view;
    }
    default:
      return { kind: 'failed', why: errorText(failure) };
  }
}

export function closeFailed(task: string, failure: unknown): CloseView {
  const data = errorData(failure);
  switch (errorKind(failure)) {
    case 'closeEngineUnresolved':
    case 'engineTooOld':
    case 'closeBranchWithoutLane':
      return { kind: 'failed', why: translate('close.refused', { task }), whole: wholeOf(failure) };
    case 'closeValidationFailed':
      return { kind: 'failed', why: translate('close.validationFailed', { task, step: textOf(data.step) }), whole: wholeOf(failure) };
    case 'closeForeignChanges':
      return {
        kind: 'failed',
        why: translate('close.foreignChanges', { task }),
        paths: Array.isArray(data.paths) ? data.paths.map(textOf) : [],
      };
    case 'gitError':
      return { kind: 'failed', why: translate('close.gitRefused', { task }), whole: wholeOf(failure) };
    case 'closeStopped': {
      const view: CloseView = { kind: 'failed', why: translate('close.stopped', { task, step: textOf(data.step) }), whole: wholeOf(failure) };
      return {
        ...view,
        ...(typeof data.commit === 'string' ? { commit: data.commit } : {}),
        ...(typeof data.proposal === 'string' ? { proposal: data.proposal } : {}),
      };
    }
    default:
      return { kind: 'failed', why: errorText(failure) };
  }
}

/** The lane of a branch: its text before the first "/", else the placeholder word. */
export function laneOf(branch: string | undefined): string {
  const at = branch === undefined ? -1 : branch.indexOf('/');
  return branch !== undefined && at >= 0 ? branch.slice(0, at) : translate('close.laneUnknown');
}
