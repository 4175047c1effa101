// Why a task of the general list cannot be done (launched as a development of its own) from here.
import { TASK_ROLE_SETS } from '../developments/taskLaunch';
import { translate } from '../i18n/translate';

/** The first reason that applies, or none. */
export function realizeBlockReason(
  project: unknown,
  governanceRoot: string | null | undefined,
  sets: readonly { id: string }[] | null | undefined,
): string | undefined {
  if (!project) return translate('task.needsProject');
  if (!governanceRoot) return translate('launch.noRoot');
  if (!(sets ?? []).some((set) => (TASK_ROLE_SETS as readonly string[]).includes(set.id))) return translate('task.needsRealizeSets');
  return undefined;
}
