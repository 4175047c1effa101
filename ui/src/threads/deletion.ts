// Texts of the thread deletion flow: the confirm button's label and the title a thread is
// shown under.
import { translate } from '../i18n/translate';
import type { Thread } from './types';
import type { Development } from '../developments/types';
import type { RootMerge } from './model';

/** The confirm label: what the user accepts to lose, or the plain "delete". */
export function deletionConfirmLabel(dirtyCount: number, unmerged: readonly Pick<RootMerge, 'ahead'>[]): string {
  if (unmerged.length > 0) {
    const ahead = unmerged.reduce((sum, entry) => sum + (Number.isFinite(entry.ahead) ? entry.ahead : 0), 0);
    if (ahead === 0) return translate('deletion.loseUnintegrated');
    return ahead === 1 ? translate('deletion.loseCommitOne', { count: 1 }) : translate('deletion.loseCommitMany', { count: ahead });
  }
  return dirtyCount === 0 ? translate('common.deleteLower') : translate('deletion.loseChanges');
}

/** The thread's name, or the name of the development it belongs to when that one has a name. */
export function threadDeletionTitle(thread: Thread, developments: readonly Development[]): { title: string; detail: string } {
  const detail = thread.description ?? '';
  if (thread.developmentId) {
    const development = developments.find((candidate) => candidate.id === thread.developmentId);
    if (development && development.name.trim() !== '') return { title: development.name, detail };
  }
  return { title: thread.name, detail };
}

/**
 * The worktrees a thread's deletion touches: its own, which it removes; its development's, which
 * a role thread works in and which stay; or none. An unknown thread is taken to have its own.
 */
export type DeletedRoots = 'own' | 'development' | 'none';

export function deletedRoots(threads: readonly Pick<Thread, 'id' | 'roots' | 'developmentId'>[], id: string): DeletedRoots {
  const thread = threads.find((candidate) => candidate.id === id);
  if (thread === undefined || thread.roots.length > 0) return 'own';
  return thread.developmentId ? 'development' : 'none';
}

/** What the plain deletion question says after "Delete <id>". */
export function deletionQuestionAfter(roots: DeletedRoots): string {
  if (roots === 'own') return translate('deletion.confirmAfter');
  if (roots === 'development') return translate('deletion.confirmAfterRoleThread');
  return translate('deletion.confirmAfterNoRoots');
}
