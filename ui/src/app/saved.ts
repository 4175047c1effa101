// The UI-state record the app root writes, and the focus rule that follows open projects. Pure.
import { artifactStateOf, panelSizesOf, type Layout } from '../layout/model';
import type { PanelState } from '../panel/model';
import { isEmptyView, type ViewRecord } from '../settings/model';
import { tabsForSave, type TabsMap } from './tabs';
import type { UiState } from './uiState';

export interface SavedInputs {
  activeThread: string | null;
  activeProject: string | null;
  collapsed: Readonly<Record<string, true>>;
  layout: Layout;
  bottom: PanelState;
  tabs: TabsMap;
  dismissedRuns: readonly number[];
  runRoots: Readonly<Record<string, Record<string, string>>>;
  view: ViewRecord;
}

export function uiStateRecord(input: SavedInputs): UiState {
  const collapsedNodes = Object.keys(input.collapsed).filter((id) => input.collapsed[id]);
  return {
    activeThread: input.activeThread,
    activeProject: input.activeProject,
    ...(collapsedNodes.length > 0 ? { collapsedNodes } : {}),
    ...artifactStateOf(input.layout),
    panelSizes: {
      ...panelSizesOf(input.layout),
      output: input.bottom.height,
      ...(input.bottom.collapsed ? { outputCollapsed: true } : {}),
    },
    tabs: tabsForSave(input.tabs),
    ...(input.dismissedRuns.length > 0 ? { dismissedRuns: [...input.dismissedRuns] } : {}),
    ...(Object.keys(input.runRoots).length > 0 ? { runRoots: { ...input.runRoots } } : {}),
    ...(isEmptyView(input.view) ? {} : { view: input.view }),
  };
}

/**
 * Where the focus goes when the set of open projects changes. `previous` is null on the first
 * comparison after the restore.
 */
export function followFocus(
  focused: string | null,
  open: readonly string[],
  previous: readonly string[] | null,
  userFocused: boolean,
): string | null {
  if (open.length === 0 && (previous === null || previous.length === 0)) return focused;
  const first = open[0] ?? null;
  if (previous === null) {
    if (focused === null) return userFocused ? null : first;
    return open.includes(focused) ? focused : first;
  }
  const opened = open.filter((id) => !previous.includes(id));
  if (opened.length > 0) return opened[opened.length - 1] ?? null;
  if (focused === null) return null;
  return open.includes(focused) ? focused : first;
}
