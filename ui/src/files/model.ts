// Pure logic of the file tree and the file editor: root labels, tree keys, the filter over
// what is loaded, find in text, and where to scroll to show a found range.

/** One entry of a folder listing as `fs_list` answers it. */
export interface TreeEntry {
  path: string;
  name: string;
  isDir: boolean;
  state?: string;
}

/** A thread root as the tree receives it. */
export interface ThreadRoot {
  repo: string | null;
  worktree: string;
  role?: string;
}

export interface TextRange {
  start: number;
  end: number;
}

/** The key of a folder of one root; "" is the root itself. NUL never occurs in a path. */
export function treeKey(root: string, path: string): string {
  return `${root}\u0000${path}`;
}

const segments = (path: string) => path.split(/[/\\]/).filter((part) => part !== '');

function baseLabel(root: ThreadRoot): string {
  return segments(root.repo ?? '').at(-1) ?? segments(root.worktree).at(-1) ?? root.worktree;
}

/** One label per root: its folder name, with its parent's name in front where two roots share it. */
export function rootLabels(roots: readonly ThreadRoot[]): string[] {
  const bases = roots.map(baseLabel);
  const counts = new Map<string, number>();
  for (const base of bases) counts.set(base, (counts.get(base) ?? 0) + 1);
  return roots.map((root, index) => {
    const base = bases[index] ?? '';
    if ((counts.get(base) ?? 0) < 2) return base;
    const repo = segments(root.repo ?? '');
    const parent = repo.length > 1 ? repo[repo.length - 2] : undefined;
    return parent === undefined ? base : `${parent}/${base}`;
  });
}

export const CHANGE_MARKS: Readonly<Record<string, string>> = {
  modified: 'M',
  added: 'A',
  deleted: 'D',
  untracked: 'U',
  renamed: 'R',
  conflicted: 'C',
};

export function changeMark(state: string | undefined): string | null {
  if (state === undefined || !Object.prototype.hasOwnProperty.call(CHANGE_MARKS, state)) return null;
  return CHANGE_MARKS[state] ?? null;
}

/** What the tree has loaded and opened, as the filter sees it. */
export interface TreeView {
  loaded: ReadonlyMap<string, readonly TreeEntry[]>;
  expanded: ReadonlySet<string>;
}

export function normalizeNeedle(typed: string): string {
  return typed.trim().toLowerCase();
}

/** The needle for the children of a node: none when the node's own name matches. */
export function childNeedle(name: string, needle: string): string {
  return needle !== '' && name.toLowerCase().includes(needle) ? '' : needle;
}

/**
 * Whether an entry shows under the filter: its name matches, or it is an open, loaded folder
 * with a loaded entry somewhere below that matches. Nothing is loaded to decide.
 */
export function entryPasses(root: string, entry: TreeEntry, needle: string, view: TreeView): boolean {
  if (needle === '' || entry.name.toLowerCase().includes(needle)) return true;
  if (!entry.isDir) return false;
  const key = treeKey(root, entry.path);
  if (!view.expanded.has(key)) return false;
  const children = view.loaded.get(key);
  return children !== undefined && children.some((child) => entryPasses(root, child, needle, view));
}

export function isMarkdownPath(path: string): boolean {
  return path.toLowerCase().endsWith('.md');
}

/**
 * Lower case that keeps every character's length, so that positions in the result are
 * positions in the original ("İ" grows when lowered and is left as it is).
 */
function lowerInPlace(text: string): string {
  let out = '';
  for (const ch of text) {
    const lower = ch.toLowerCase();
    out += lower.length === ch.length ? lower : ch;
  }
  return out;
}

/**
 * The next occurrence of `needle` in `text` at or after `from`, wrapping to the start, ignoring
 * case. Line ends count as one LF each, as a text area counts them. Null for an empty needle
 * or when there is none.
 */
export function findInText(text: string, needle: string, from: number): TextRange | null {
  if (needle === '') return null;
  const haystack = lowerInPlace(text.replace(/\r\n?/g, '\n'));
  const wanted = lowerInPlace(needle);
  const start = Math.min(Math.max(from, 0), haystack.length);
  let found = haystack.indexOf(wanted, start);
  if (found === -1) found = haystack.indexOf(wanted);
  return found === -1 ? null : { start: found, end: found + needle.length };
}

export interface ScrollView {
  /** Vertical offset of the range's end inside the text. */
  offset: number;
  lineHeight: number;
  scrollTop: number;
  visibleHeight: number;
}

/** Where to scroll a text area so a range ending at `offset` is visible; null to stay. */
export function revealScrollTop({ offset, lineHeight, scrollTop, visibleHeight }: ScrollView): number | null {
  if (visibleHeight <= 0) return null;
  if (offset >= scrollTop + lineHeight && offset <= scrollTop + visibleHeight) return null;
  const target = offset <= visibleHeight ? 0 : Math.max(0, offset - visibleHeight / 2);
  return target === scrollTop ? null : target;
}

/** The line ending the editor writes back: CR LF when every line of the file used it. */
export function lineEnding(text: string): '\n' | '\r\n' {
  const lf = (text.match(/\n/g) ?? []).length;
  return lf > 0 && (text.match(/\r\n/g) ?? []).length === lf ? '\r\n' : '\n';
}

/** A text area's value (always LF) with the file's own line ending restored. */
export function withLineEnding(value: string, ending: '\n' | '\r\n'): string {
  return ending === '\n' ? value : value.replace(/\r?\n/g, '\r\n');
}
