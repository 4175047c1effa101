// What the stage shows for each open tab: the patch a diff or commit tab asks for, and the
// label and close label of its place in the tab strip.
import type { DiffTarget } from '../git';
import { translate } from '../i18n/translate';
import type { Tab } from '../app/tabs';

/** The patch a tab carries, or none for a plain file tab. */
export function diffTargetOf(tab: Tab): DiffTarget | undefined {
  if (!tab.diff) return undefined;
  if ('sha' in tab.diff) return { kind: 'commit', sha: tab.diff.sha };
  return { kind: 'file', path: tab.path, staged: tab.diff.staged };
}

function lastSegment(path: string): string {
  const segments = path.split(/[/\\]/).filter((segment) => segment !== '');
  return segments[segments.length - 1] ?? path;
}

/** A commit shows its short id; a file or a file's diff shows the file's name. */
export function tabLabel(tab: Tab): string {
  if (tab.diff && 'sha' in tab.diff) return tab.diff.sha.slice(0, 7);
  return lastSegment(tab.path);
}

export function tabCloseLabel(tab: Tab): string {
  const label = tabLabel(tab);
  return translate('tab.close', { what: tab.diff ? `diff ${label}` : label });
}
