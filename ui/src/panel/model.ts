// The bottom panel's height rules and the log viewer's paging. Pure.

export const OUTPUT_DEFAULT_HEIGHT = 220;
export const OUTPUT_MIN_HEIGHT = 96;
export const OUTPUT_COLLAPSED_HEIGHT = 34;
export const STAGE_RESERVE = 120;

export interface PanelState {
  height: number;
  collapsed: boolean;
}

/**
 * Keeps an open panel between its minimum and the stage height less the reserve. Without a
 * measured stage only the minimum applies.
 */
export function clampHeight(height: number, stageHeight: number): number {
  const upper = stageHeight > 0 ? Math.max(OUTPUT_MIN_HEIGHT, stageHeight - STAGE_RESERVE) : Number.POSITIVE_INFINITY;
  return Math.min(Math.max(height, OUTPUT_MIN_HEIGHT), upper);
}

/**
 * What the panel's divider reports to assistive technology: the panel's drawn height and the bounds
 * a drag or an arrow key keeps it in (the least never above the height shown, as the side dividers
 * report a folded region).
 */
export function outputDividerRange(panel: PanelState, stageHeight: number): { now: number; min: number; max: number } {
  const now = Math.round(panel.collapsed ? OUTPUT_COLLAPSED_HEIGHT : panel.height);
  const min = Math.min(OUTPUT_MIN_HEIGHT, now);
  const upper = stageHeight > 0 ? Math.round(Math.max(OUTPUT_MIN_HEIGHT, stageHeight - STAGE_RESERVE)) : now;
  return { now, min, max: Math.max(min, upper) };
}

/** The panel while its divider is dragged to `wanted` px above the stage's bottom. */
export function draggedPanel(current: PanelState, wanted: number, stageHeight: number): PanelState {
  if (wanted < OUTPUT_MIN_HEIGHT / 2) return { height: current.height, collapsed: true };
  return { height: clampHeight(wanted, stageHeight), collapsed: false };
}

export interface LogPage {
  lines: string[];
  total: number;
  offset: number;
  missing: boolean;
}

export function isLogPage(value: unknown): value is LogPage {
  if (typeof value !== 'object' || value === null) return false;
  const page = value as Record<string, unknown>;
  return (
    Array.isArray(page.lines) &&
    page.lines.every((line) => typeof line === 'string') &&
    typeof page.total === 'number' &&
    typeof page.offset === 'number' &&
    typeof page.missing === 'boolean'
  );
}

/** An earlier page goes in front of the one shown; any other read replaces it. */
export function mergeLogPage(shown: LogPage | null, read: LogPage, earlier: boolean): LogPage {
  if (!earlier || !shown) return read;
  return { ...read, lines: [...read.lines, ...shown.lines] };
}

