// Hands the whole UI-state record to the debounced save after every change, once the saved
// state has been applied and the layout restored: a slow load never overwrites the file.
import { useEffect } from 'react';
import { uiStateRecord, type SavedInputs } from './saved';
import type { UiState } from './uiState';

export function useUiStateSaving(ready: boolean, inputs: SavedInputs, save: (state: UiState) => void): void {
  const { activeThread, activeProject, collapsed, layout, bottom, tabs, dismissedRuns, runRoots, view } = inputs;
  useEffect(() => {
    if (!ready) return;
    save(uiStateRecord({ activeThread, activeProject, collapsed, layout, bottom, tabs, dismissedRuns, runRoots, view }));
  }, [ready, save, activeThread, activeProject, collapsed, layout, bottom, tabs, dismissedRuns, runRoots, view]);
}
