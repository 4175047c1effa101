// Which repositories of a governance model can host a chain, and the language of a thread's
// governance.
import { governanceModel } from '../lib/commands';
import { rootsOfThread } from '../governance/roots';
import type { Thread } from '../threads/types';
import type { Development } from '../developments/types';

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
