// The UI-state record as the page reads and writes it, and its two commands.
import { invokeCommand } from '../lib/bridge';
import type { PanelSizes } from '../layout/model';
import type { ViewRecord } from '../settings/model';
import type { TabState } from './tabs';

export interface UiState {
  activeThread?: string | null;
  activeProject?: string | null;
  collapsedNodes?: string[];
  panelSizes?: PanelSizes;
  artifactWidth?: number;
  artifactCollapsed?: boolean;
  tabs?: Record<string, TabState>;
  dismissedRuns?: number[];
  runRoots?: Record<string, Record<string, string>>;
  view?: ViewRecord;
}

export const UI_STATE_FALLBACK: UiState = { panelSizes: {}, tabs: {} };
export const UI_STATE_SAVE_DELAY_MS = 400;

export const uiStateLoad = () => invokeCommand<UiState | null>('ui_state_load');
export const uiStateSave = (state: UiState) => invokeCommand('ui_state_save', { state });
