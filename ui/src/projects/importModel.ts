// The import of an engine-governed folder: the answers of the probe and the apply, and the
// choices made from them.
import { translate } from '../i18n/translate';
import type { Project } from './types';

export interface ImportDestiny {
  state: 'existing' | 'none' | 'unreadable' | string;
  name: string | null;
  alreadyOpen: boolean;
  duplicateOf?: string;
  reason?: string;
}

export interface ImportReport {
  from: string;
  stamped: boolean;
  to: string;
  behind: boolean;
  steps: { to: string; adrs: string[]; title: string; changes: { file: string; what: string }[] }[];
  regenerate: { file: string; why: string }[];
  git: boolean;
  dirty: boolean;
  dirtyEntries: string[];
  project: ImportDestiny;
}

export interface ImportRepository {
  id: string;
  path: string;
  exists: boolean;
  alreadyExternal: boolean;
}

export interface ImportOutcome {
  adapted: boolean;
  project: Project;
  opened: 'opened' | 'created' | 'alreadyOpen' | string;
  repositories: ImportRepository[];
  problems: { file: string; what?: string; message: string }[];
}

/** The apply button's label, or null when nothing can be applied. */
export function importConfirmLabel(report: ImportReport): string | null {
  const { project: destiny } = report;
  if (report.dirty && report.behind) return null;
  if (destiny.state === 'unreadable' || !destiny.name) return null;
  const name = destiny.name;
  if (destiny.state === 'existing') {
    return report.behind ? translate('importQuillaret.confirmAdaptAndOpen', { name }) : translate('importQuillaret.confirmOpen', { name });
  }
  if (destiny.state === 'none') {
    return report.behind ? translate('importQuillaret.confirmAdaptAndCreate', { name }) : translate('importQuillaret.confirmCreate', { name });
  }
  return null;
}

export const offerable = (repo: ImportRepository) => repo.exists && !repo.alreadyExternal;

/** The chosen paths: the user's list, or by default every offerable repository. */
export function chosenPaths(outcome: ImportOutcome, chosen: string[] | null): string[] {
  return chosen ?? outcome.repositories.filter(offerable).map((repo) => repo.path);
}
