// Role sets for the window's tests in the exact shape `launch_sets` answers them (the native
// launch report writer: every key present, each role under `role`), so no test can lean on a
// shape the native side never sends.
import type { RoleSet } from './types';

type RoleLine = readonly [role: string, writes: readonly string[], declaresSpecLevel?: boolean];

export function nativeRoleSet(id: string, roles: readonly RoleLine[]): RoleSet {
  return JSON.parse(
    JSON.stringify({
      id,
      name: id,
      summary: '',
      roles: roles.map(([role, writes, declaresSpecLevel = false]) => ({
        role,
        display: '',
        writes,
        reads: [],
        declaresSpecLevel,
        maxReviewRoundsDefault: null,
      })),
    }),
  ) as RoleSet;
}
