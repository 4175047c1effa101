// File, diff and commit tabs of each thread's stage, and the three pseudo tabs. Pure: every
// operation returns a new map and leaves its argument unchanged.

export type TabDiff = { staged: boolean } | { sha: string };

export interface Tab {
  root: string;
  path: string;
  diff?: TabDiff;
}

export interface TabState {
  files: Tab[];
  active: string | null;
}

export type TabsMap = Readonly<Record<string, TabState>>;

// NUL can start no real tab's key: a root is a path.
export const TASKS_TAB = '\0tasks';
export const GIT_TAB = '\0git';
export const REQUESTS_TAB = '\0requests';

export function tabKey(tab: Tab): string {
  if (tab.diff && 'sha' in tab.diff) return `${tab.root} commit:${tab.diff.sha}`;
  if (tab.diff && 'staged' in tab.diff) return `${tab.root} diff:${tab.diff.staged ? 'staged' : 'worktree'}:${tab.path}`;
  return `${tab.root} ${tab.path}`;
}

export const sameTab = (a: Tab, b: Tab) => tabKey(a) === tabKey(b);

const EMPTY: TabState = { files: [], active: null };

export function tabsOf(tabs: TabsMap, threadId: string): TabState {
  return tabs[threadId] ?? EMPTY;
}

export function openTab(tabs: TabsMap, threadId: string, tab: Tab): TabsMap {
  const state = tabsOf(tabs, threadId);
  const key = tabKey(tab);
  const files = state.files.some((file) => tabKey(file) === key) ? state.files : [...state.files, tab];
  return { ...tabs, [threadId]: { files, active: key } };
}

export function closeTab(tabs: TabsMap, threadId: string, key: string): TabsMap {
  const state = tabsOf(tabs, threadId);
  return {
    ...tabs,
    [threadId]: {
      files: state.files.filter((file) => tabKey(file) !== key),
      active: state.active === key ? null : state.active,
    },
  };
}

export function activateTab(tabs: TabsMap, threadId: string, key: string | null): TabsMap {
  return { ...tabs, [threadId]: { files: tabsOf(tabs, threadId).files, active: key } };
}

function isTab(value: unknown): value is Tab {
  if (typeof value !== 'object' || value === null) return false;
  const tab = value as Record<string, unknown>;
  return typeof tab.root === 'string' && typeof tab.path === 'string';
}

// The stored form keeps only root and path, so a diff tab comes back as its file's plain tab, and
// beside that file's own tab it would be a second editor under the same key.
function oneTabPerKey(files: readonly Tab[]): Tab[] {
  const seen = new Set<string>();
  return files.filter((file) => {
    const key = tabKey(file);
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

/** Restored tabs: one per key; an active key that names no listed file (or a view) dropped. */
export function sanitizeTabs(restored: unknown): Record<string, TabState> {
  if (typeof restored !== 'object' || restored === null || Array.isArray(restored)) return {};
  const out: Record<string, TabState> = {};
  for (const [threadId, value] of Object.entries(restored as Record<string, unknown>)) {
    if (typeof value !== 'object' || value === null) continue;
    const stored = value as Record<string, unknown>;
    const files = Array.isArray(stored.files) ? oneTabPerKey(stored.files.filter(isTab)) : [];
    const active = stored.active;
    const keep =
      active === null || active === TASKS_TAB || (typeof active === 'string' && files.some((file) => tabKey(file) === active));
    out[threadId] = { files, active: keep ? (active as string | null) : null };
  }
  return out;
}

export function tabsForSave(tabs: TabsMap): Record<string, TabState> {
  const out: Record<string, TabState> = {};
  for (const [threadId, state] of Object.entries(tabs)) out[threadId] = { files: state.files, active: state.active };
  return out;
}
