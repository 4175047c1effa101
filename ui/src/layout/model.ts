// The four regions of the workspace: widths, collapsed flags, and the rules that fit them to
// the window and resize them. Pure; `useLayout` owns the state.

export type Region = 'rail' | 'tree' | 'stage' | 'artifact';
export type SizedRegion = 'rail' | 'tree' | 'artifact';
export type FlexRegion = 'stage' | 'tree' | 'rail' | 'none';

export interface Layout {
  rail: number;
  tree: number;
  artifact: number;
  railCollapsed: boolean;
  treeCollapsed: boolean;
  stageCollapsed: boolean;
  artifactCollapsed: boolean;
}

export const LAYOUT_DEFAULTS = { rail: 208, tree: 256, artifact: 420 } as const;
export const LAYOUT_MINIMUMS = { rail: 120, tree: 160, stage: 240, artifact: 360 } as const;
export const COLLAPSED_WIDTH = 24;
export const DIVIDER_WIDTH = 8;
export const DIVIDER_NUDGE = 16;

export const DEFAULT_LAYOUT: Layout = {
  ...LAYOUT_DEFAULTS,
  railCollapsed: false,
  treeCollapsed: false,
  stageCollapsed: false,
  artifactCollapsed: false,
};

const SIZED: readonly SizedRegion[] = ['rail', 'tree', 'artifact'];

function collapsedKey(region: Region): 'railCollapsed' | 'treeCollapsed' | 'stageCollapsed' | 'artifactCollapsed' {
  return `${region}Collapsed`;
}

export function isCollapsed(layout: Layout, region: Region): boolean {
  return layout[collapsedKey(region)];
}

/** The width a side region takes on screen. */
export function regionWidth(layout: Layout, region: SizedRegion): number {
  return isCollapsed(layout, region) ? COLLAPSED_WIDTH : layout[region];
}

export function flexRegion(layout: Layout): FlexRegion {
  if (!layout.stageCollapsed) return 'stage';
  if (!layout.treeCollapsed) return 'tree';
  if (!layout.railCollapsed) return 'rail';
  return 'none';
}

/** The artifact's divider sits on its left: moving it left widens the region. */
export function direction(region: Region): 1 | -1 {
  return region === 'artifact' ? -1 : 1;
}

export function availableWidth(shell: HTMLElement | null): number {
  if (!shell) return 0;
  return Math.max(0, shell.clientWidth - 3 * DIVIDER_WIDTH);
}

function stageShare(layout: Layout): number {
  return layout.stageCollapsed ? COLLAPSED_WIDTH : LAYOUT_MINIMUMS.stage;
}

export function maxRegionWidth(layout: Layout, region: SizedRegion, available: number): number {
  const minimum = LAYOUT_MINIMUMS[region];
  if (available <= 0) return minimum;
  const others = SIZED.filter((other) => other !== region).reduce((sum, other) => sum + regionWidth(layout, other), 0);
  return Math.max(minimum, available - others - stageShare(layout));
}

// Narrow windows take width from the artifact first, then the tree, then the rail.
const SHRINK_ORDER: readonly SizedRegion[] = ['artifact', 'tree', 'rail'];

/**
 * Keeps the stage at its minimum by shrinking shown regions down to theirs. When even the
 * minimums do not fit, the artifact region gives way below its own (down to a strip) before the
 * stage does: the stage holds the session being worked in. Never collapses anything.
 */
export function fitLayout(layout: Layout, available: number): Layout {
  if (!Number.isFinite(available) || available <= 0) return layout;
  let overflow = SIZED.reduce((sum, region) => sum + regionWidth(layout, region), 0) + stageShare(layout) - available;
  if (overflow <= 0) return layout;
  const next = { ...layout };
  const give = (region: SizedRegion, floor: number) => {
    if (overflow <= 0 || next[collapsedKey(region)]) return;
    const given = Math.min(overflow, Math.max(0, next[region] - floor));
    next[region] -= given;
    overflow -= given;
  };
  for (const region of SHRINK_ORDER) give(region, LAYOUT_MINIMUMS[region]);
  give('artifact', COLLAPSED_WIDTH);
  return next;
}

/**
 * Asks a side region for `width`; below its minimum it collapses, keeping its width. A region
 * that fitting has squeezed below its minimum collapses only when asked for less than it shows.
 */
export function resizeRegion(layout: Layout, region: SizedRegion, width: number, available: number): Layout {
  const key = collapsedKey(region);
  const threshold = layout[key] ? LAYOUT_MINIMUMS[region] : Math.min(LAYOUT_MINIMUMS[region], layout[region]);
  if (width < threshold) return fitLayout({ ...layout, [key]: true }, available);
  const shown = { ...layout, [key]: false };
  if (region !== 'rail' || shown.treeCollapsed || flexRegion(shown) === 'tree') {
    return fitLayout({ ...shown, [region]: width }, available);
  }
  // The boundary between rail and tree moves; their sum stays.
  const delta = width - regionWidth(layout, 'rail');
  const tree = shown.tree - delta;
  if (tree < LAYOUT_MINIMUMS.tree) {
    const rail = regionWidth(layout, 'rail') + shown.tree - LAYOUT_MINIMUMS.tree;
    return fitLayout({ ...shown, rail, tree: LAYOUT_MINIMUMS.tree }, available);
  }
  return fitLayout({ ...shown, rail: width, tree }, available);
}

export function toggleRegionIn(layout: Layout, region: Region): Layout {
  const key = collapsedKey(region);
  return { ...layout, [key]: !layout[key] };
}

export function nudgeRegion(layout: Layout, region: SizedRegion, delta: number, available: number): Layout {
  return resizeRegion(layout, region, regionWidth(layout, region) + direction(region) * delta, available);
}

/** The side of a divider a region sits on: the stage and the artifact lie to its right. */
export function sideOfDivider(region: Region): 'left' | 'right' {
  return region === 'stage' || region === 'artifact' ? 'right' : 'left';
}

/**
 * The folded region beside a divider that an arrow key points out of, or null. Such a key
 * unfolds the region, as its chevron does: a nudge alone would ask for a strip plus one step,
 * which stays below the minimum and so folded.
 */
export function unfoldedByArrow(beside: readonly { region: Region; collapsed: boolean }[], key: string): Region | null {
  const side = key === 'ArrowRight' ? 'left' : key === 'ArrowLeft' ? 'right' : null;
  if (side === null) return null;
  return beside.find((control) => control.collapsed && sideOfDivider(control.region) === side)?.region ?? null;
}

export function sameLayout(a: Layout, b: Layout): boolean {
  return (Object.keys(a) as (keyof Layout)[]).every((key) => a[key] === b[key]);
}

// The widths a divider of each region moves: the rail's divider is the rail/tree boundary.
const MOVED_BY: Readonly<Record<SizedRegion, readonly SizedRegion[]>> = {
  rail: ['rail', 'tree'],
  tree: ['tree'],
  artifact: ['artifact'],
};

/**
 * The layout the user wants after resizing `region` so that the window shows `shown`. The
 * wanted layout is what is saved and what every resize of the window fits again, so widths that
 * a narrow window took come back when the room does. Only what the divider moves changes: its
 * region's flag and, when it stays open, the widths it moved as shown (never below their
 * minimums: a squeeze is the window's doing). A region the divider folds keeps its width, and the
 * regions it did not move keep theirs, whatever a narrow window shows of them. `base` is what
 * the window fitted before the resize (the wanted layout, unless the window shows it otherwise).
 */
export function wantedAfterResize(wanted: Layout, region: SizedRegion, shown: Layout, available: number, base: Layout = wanted): Layout {
  // A press on a divider without a move, or a step the fit takes back, asks for nothing.
  if (sameLayout(shown, fitLayout(base, available))) return wanted;
  const key = collapsedKey(region);
  const next: Layout = { ...wanted, [key]: shown[key] };
  if (shown[key]) return next;
  for (const moved of MOVED_BY[region]) next[moved] = Math.max(LAYOUT_MINIMUMS[moved], shown[moved]);
  return next;
}

/**
 * The smallest width a divider reports for its region: the strip while the region is folded,
 * what a narrow window left it while squeezed below its minimum (a smaller width folds it),
 * else its minimum.
 */
export function dividerMinimum(layout: Layout, region: SizedRegion): number {
  return Math.min(LAYOUT_MINIMUMS[region], regionWidth(layout, region));
}

/** What the artifact region is empty for while no thread is selected. */
export const NO_THREAD = '';

/** The layout as shown while the artifact region has nothing to show: folded to its strip. */
export function withArtifactFolded(layout: Layout): Layout {
  return layout.artifactCollapsed ? layout : { ...layout, artifactCollapsed: true };
}

export interface PanelSizes {
  rail?: number;
  tree?: number;
  output?: number;
  railCollapsed?: boolean;
  treeCollapsed?: boolean;
  stageCollapsed?: boolean;
  outputCollapsed?: boolean;
}

export function panelSizesOf(layout: Layout): PanelSizes {
  return {
    rail: Math.round(layout.rail),
    tree: Math.round(layout.tree),
    ...(layout.railCollapsed ? { railCollapsed: true } : {}),
    ...(layout.treeCollapsed ? { treeCollapsed: true } : {}),
    ...(layout.stageCollapsed ? { stageCollapsed: true } : {}),
  };
}

export function artifactStateOf(layout: Layout): { artifactWidth: number; artifactCollapsed?: true } {
  return {
    artifactWidth: Math.round(layout.artifact),
    ...(layout.artifactCollapsed ? { artifactCollapsed: true as const } : {}),
  };
}

/**
 * A saved width, or the region's default when none was saved. A width below the region's
 * minimum (saved squeezed by an older version) counts as that minimum: widths below it are the
 * window's doing, never the user's choice.
 */
function savedWidth(value: unknown, region: SizedRegion): number {
  if (typeof value !== 'number' || !Number.isFinite(value) || value <= 0) return LAYOUT_DEFAULTS[region];
  return Math.max(LAYOUT_MINIMUMS[region], value);
}

const flag = (value: unknown) => value === true;

export function layoutFromState(panelSizes: unknown, state: unknown): Layout {
  const sizes = (typeof panelSizes === 'object' && panelSizes !== null ? panelSizes : {}) as Record<string, unknown>;
  const top = (typeof state === 'object' && state !== null ? state : {}) as Record<string, unknown>;
  return {
    rail: savedWidth(sizes.rail, 'rail'),
    tree: savedWidth(sizes.tree, 'tree'),
    artifact: savedWidth(top.artifactWidth, 'artifact'),
    railCollapsed: flag(sizes.railCollapsed),
    treeCollapsed: flag(sizes.treeCollapsed),
    stageCollapsed: flag(sizes.stageCollapsed),
    artifactCollapsed: flag(top.artifactCollapsed),
  };
}

export function writeLayoutVars(shell: HTMLElement | null, layout: Layout): void {
  if (!shell) return;
  shell.style.setProperty('--rail-w', `${regionWidth(layout, 'rail')}px`);
  shell.style.setProperty('--tree-w', `${regionWidth(layout, 'tree')}px`);
  shell.style.setProperty('--artifact-w', `${regionWidth(layout, 'artifact')}px`);
  shell.style.setProperty('--collapsed-w', `${COLLAPSED_WIDTH}px`);
  shell.style.setProperty('--divider-w', `${DIVIDER_WIDTH}px`);
}
