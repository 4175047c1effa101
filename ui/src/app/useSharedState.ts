// The state that several screens share, restored once from the saved UI state: focus, tabs,
// collapsed tree nodes, view settings, chosen run roots and the bottom panel as saved.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { PanelState } from '../panel/model';
import { OUTPUT_DEFAULT_HEIGHT } from '../panel/model';
import type { ViewRecord } from '../settings/model';
import type { Project } from '../projects/types';
import { followFocus } from './saved';
import { activateTab, closeTab, GIT_TAB, openTab, REQUESTS_TAB, sanitizeTabs, tabsOf, type TabsMap } from './tabs';
import type { UiState } from './uiState';

/** Whether the thread and project lists have come, and the threads they leave visible. */
export interface ListsState {
  ready: boolean;
  visibleIds: readonly string[];
}

export function useSharedState(
  restored: UiState | null,
  openProjects: readonly Project[],
  setActiveId: (id: string | null) => void,
  lists: ListsState,
) {
  const [message, setMessage] = useState('');
  const [focusedProjectId, setFocusedProjectId] = useState<string | null>(null);
  const userFocused = useRef(false);
  const [collapsed, setCollapsed] = useState<Record<string, true>>({});
  const userToggled = useRef(false);
  const [tabs, setTabs] = useState<TabsMap>({});
  const [gitOpen, setGitOpen] = useState<Record<string, true>>({});
  const [requestsOpen, setRequestsOpen] = useState<Record<string, true>>({});
  const [view, setView] = useState<ViewRecord>({});
  const [runRoots, setRunRoots] = useState<Record<string, Record<string, string>>>({});
  const [savedBottom, setSavedBottom] = useState<PanelState>({ height: OUTPUT_DEFAULT_HEIGHT, collapsed: false });
  const [applied, setApplied] = useState(false);
  // The saved selection waits for the lists: applied earlier, it names a thread not listed yet
  // and is cleared as unknown.
  const [savedActive, setSavedActive] = useState<string | null>(null);

  useEffect(() => {
    if (applied || !restored) return;
    setApplied(true);
    setTabs(sanitizeTabs(restored.tabs));
    if (typeof restored.activeThread === 'string') setSavedActive(restored.activeThread);
    setView(typeof restored.view === 'object' && restored.view !== null ? restored.view : {});
    setRunRoots(typeof restored.runRoots === 'object' && restored.runRoots !== null ? restored.runRoots : {});
    if (!userFocused.current) setFocusedProjectId(typeof restored.activeProject === 'string' ? restored.activeProject : null);
    if (!userToggled.current && Array.isArray(restored.collapsedNodes)) {
      setCollapsed(Object.fromEntries(restored.collapsedNodes.filter((id) => typeof id === 'string').map((id) => [id, true as const])));
    }
    const sizes = restored.panelSizes ?? {};
    setSavedBottom({
      height: typeof sizes.output === 'number' && sizes.output > 0 ? sizes.output : OUTPUT_DEFAULT_HEIGHT,
      collapsed: sizes.outputCollapsed === true,
    });
  }, [applied, restored]);

  const { ready: listsReady, visibleIds } = lists;
  useEffect(() => {
    if (savedActive === null || !listsReady) return;
    setSavedActive(null);
    if (visibleIds.includes(savedActive)) setActiveId(savedActive);
  }, [savedActive, listsReady, visibleIds, setActiveId]);

  // Following the open projects, once the restore has been applied.
  const openKey = openProjects.map((project) => project.id).join('\n');
  const previousOpen = useRef<string[] | null>(null);
  useEffect(() => {
    if (!applied) return;
    const open = openKey === '' ? [] : openKey.split('\n');
    // The updater runs later, when the ref already holds the new list: read it now.
    const previous = previousOpen.current;
    previousOpen.current = open;
    setFocusedProjectId((focused) => followFocus(focused, open, previous, userFocused.current));
  }, [applied, openKey]);

  const focusProject = useCallback((id: string | null) => {
    userFocused.current = true;
    setFocusedProjectId(id);
  }, []);

  const toggleCollapsed = useCallback((id: string) => {
    userToggled.current = true;
    setCollapsed((current) => {
      const next = { ...current };
      if (next[id]) delete next[id];
      else next[id] = true;
      return next;
    });
  }, []);

  const openView = useCallback((which: 'git' | 'requests', threadId: string) => {
    (which === 'git' ? setGitOpen : setRequestsOpen)((current) => ({ ...current, [threadId]: true }));
    setTabs((current) => activateTab(current, threadId, which === 'git' ? GIT_TAB : REQUESTS_TAB));
  }, []);

  const closeView = useCallback((which: 'git' | 'requests', threadId: string) => {
    (which === 'git' ? setGitOpen : setRequestsOpen)((current) => {
      const next = { ...current };
      delete next[threadId];
      return next;
    });
    const key = which === 'git' ? GIT_TAB : REQUESTS_TAB;
    setTabs((current) => (tabsOf(current, threadId).active === key ? activateTab(current, threadId, null) : current));
  }, []);

  const openFile = useCallback(
    (threadId: string, root: string, path: string) => setTabs((current) => openTab(current, threadId, { root, path })),
    [],
  );
  const openDiff = useCallback(
    (threadId: string, root: string, path: string, staged: boolean) =>
      setTabs((current) => openTab(current, threadId, { root, path, diff: { staged } })),
    [],
  );
  const openCommit = useCallback(
    (threadId: string, root: string, sha: string) => setTabs((current) => openTab(current, threadId, { root, path: sha, diff: { sha } })),
    [],
  );
  const closeTabOf = useCallback((threadId: string, key: string) => setTabs((current) => closeTab(current, threadId, key)), []);
  const activateTabOf = useCallback(
    (threadId: string, key: string | null) => setTabs((current) => activateTab(current, threadId, key)),
    [],
  );

  return {
    applied,
    openFile,
    openDiff,
    openCommit,
    closeTab: closeTabOf,
    activateTab: activateTabOf,
    message,
    setMessage,
    focusedProjectId,
    focusProject,
    collapsed,
    toggleCollapsed,
    tabs,
    setTabs,
    gitOpen,
    requestsOpen,
    openView,
    closeView,
    view,
    setView,
    runRoots,
    setRunRoots,
    savedBottom,
    setSavedBottom,
  };
}

export type SharedState = ReturnType<typeof useSharedState>;
