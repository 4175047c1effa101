// Why a chain cannot start for the focused thread, which repositories can host one, and the
// language of a thread's governance.
import { translate } from '../i18n/translate';
import { governanceModel } from '../lib/commands';
import { rootsOfThread } from '../governance/roots';
import type { Preferences } from '../settings/types';
import type { Thread } from '../threads/types';
import type { Development } from '../developments/types';

export interface RoleSetRoles {
  roles?: readonly { id?: unknown; name?: unknown; writes?: unknown }[];
}

/** The thread's role: its own, else the one its development lists for it. */
function roleOf(thread: Thread, developments: readonly Development[]): string | null {
  if (typeof thread.role === 'string' && thread.role !== '') return thread.role;
  const development = developments.find((candidate) => candidate.id === thread.developmentId);
  for (const entry of (development?.threads ?? []) as unknown[]) {
    const { id, role } = (entry ?? {}) as { id?: unknown; role?: unknown };
    if (id === thread.id && typeof role === 'string' && role !== '') return role;
  }
  return null;
}

/** The thread's role is one that some role set declares as writing governance. */
export function writesGovernance(thread: Thread, developments: readonly Development[], roleSets: readonly RoleSetRoles[]): boolean {
  const role = roleOf(thread, developments);
  if (role === null) return false;
  return roleSets.some((set) =>
    (set.roles ?? []).some(
      (candidate) => (candidate.id === role || candidate.name === role) && Array.isArray(candidate.writes) && candidate.writes.includes('governance'),
    ),
  );
}

/** The first reason, in a fixed order, that keeps a chain from starting; null when none does. */
export function chainBlockedReason(
  thread: Thread | null,
  developments: readonly Development[],
  roleSets: readonly RoleSetRoles[] | null,
  preferences: Preferences | null,
  live: boolean,
): string | null {
  if (thread === null) return translate('chain.whyNoThread');
  if (roleSets === null) return translate('chain.whyNoModel');
  if (!writesGovernance(thread, developments, roleSets)) return translate('chain.whyNotArchitect');
  if (!preferences || !preferences.kestruneExe) return translate('chain.whyNoExe');
  if (preferences.kestruneExeMissing === true) return translate('chain.whyExeMissing', { path: preferences.kestruneExe });
  if (live) return translate('chain.whyLive');
  return null;
}

export interface ChainRepository {
  id: string;
  name: string;
  path: string;
}

interface ModelRepository {
  id?: unknown;
  name?: unknown;
  path?: unknown;
  role?: unknown;
  exists?: unknown;
  isGit?: unknown;
}

/** The model's repositories that can host a chain: not the governance one, on disk, git. */
export function chainRepositories(repositories: readonly ModelRepository[] | undefined): ChainRepository[] {
  return (repositories ?? [])
    .filter((repo) => repo.role !== 'governance' && repo.exists === true && repo.isGit === true)
    .map((repo) => {
      const id = String(repo.id ?? '');
      const name = typeof repo.name === 'string' && repo.name !== '' ? repo.name : id;
      return { id, name, path: String(repo.path ?? '') };
    });
}

/** The language the thread's governance model declares, or null when there is none to read. */
export async function governanceLanguageOf(thread: Thread, developments: readonly Development[]): Promise<string | null> {
  const root = rootsOfThread(thread, developments).roots.find((candidate) => candidate.role === 'governance')?.worktree;
  if (!root) return null;
  try {
    const model = (await governanceModel(root)) as { project?: { language?: unknown } } | null;
    const language = model?.project?.language;
    return typeof language === 'string' ? language : null;
  } catch {
    return null;
  }
}
