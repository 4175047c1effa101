// The rows of the changes panel: one per changed path, with the gestures its state allows.
import type { FileState, RootStatus } from '../api';

export type ChangeWhere = 'staged' | 'unstaged' | 'both';

export interface ChangeRow {
  path: string;
  state: FileState;
  where: ChangeWhere;
}

export type RowAction = 'add' | 'unstage' | 'exclude' | 'discard';

/** A path changed in the index and in the working tree stands once, with its staged state. */
export function changeRows(status: Pick<RootStatus, 'staged' | 'unstaged'>): ChangeRow[] {
  const rows = new Map<string, ChangeRow>();
  for (const change of status.staged) rows.set(change.path, { path: change.path, state: change.state, where: 'staged' });
  for (const change of status.unstaged) {
    const known = rows.get(change.path);
    if (known) known.where = 'both';
    else rows.set(change.path, { path: change.path, state: change.state, where: 'unstaged' });
  }
  return [...rows.values()].sort((a, b) => a.path.localeCompare(b.path));
}

export function rowActions(row: Pick<ChangeRow, 'state' | 'where'>): RowAction[] {
  if (row.state === 'untracked') return ['add', 'exclude', 'discard'];
  if (row.state === 'conflicted') return ['add', 'discard'];
  if (row.where === 'staged') return ['unstage'];
  if (row.where === 'both') return ['add', 'unstage', 'discard'];
  return ['add', 'discard'];
}
