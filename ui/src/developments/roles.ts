// What a thread's role writes, read from the role sets of the launch offer in the shape the
// native side answers them: each role of a set carries its name under `role`.
import type { Development, RoleSet } from './types';

export interface RoleHolder {
  id: string;
  role?: string | null;
}

/** The thread's role: its own, else the one the development that lists it gives it. */
export function threadRole(thread: RoleHolder, developments: readonly Development[]): string | undefined {
  if (typeof thread.role === 'string' && thread.role !== '') return thread.role;
  for (const development of developments) {
    const entry = (development.threads ?? []).find((candidate) => candidate.id === thread.id);
    if (entry && typeof entry.role === 'string' && entry.role !== '') return entry.role;
  }
  return undefined;
}

function roleWrites(target: string) {
  return (thread: RoleHolder, developments: readonly Development[], roleSets: readonly RoleSet[]): boolean => {
    const role = threadRole(thread, developments);
    if (role === undefined) return false;
    return roleSets.some((set) =>
      (set.roles ?? []).some((candidate) => candidate.role === role && Array.isArray(candidate.writes) && candidate.writes.includes(target)),
    );
  };
}

/** Some role set declares the thread's role as writing the governance repository. */
export const writesGovernance = roleWrites('governance');
/** Some role set declares the thread's role as writing the governed repositories. */
export const writesGoverned = roleWrites('governed');
