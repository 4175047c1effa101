// Owns the workspace layout: restores the wanted layout once, fits it to the Shell's width on
// every resize, and drives divider drags through CSS variables so that a drag never re-renders
// the workspace.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { resumeTerminals, suspendTerminals } from '../sessions/terminalKit';
import {
  availableWidth,
  DEFAULT_LAYOUT,
  direction,
  fitLayout,
  isCollapsed,
  layoutFromState,
  NO_THREAD,
  nudgeRegion,
  regionWidth,
  resizeRegion,
  sameLayout,
  toggleRegionIn,
  wantedAfterResize,
  withArtifactFolded,
  writeLayoutVars,
  type Layout,
  type Region,
  type SizedRegion,
} from './model';

export interface LayoutHandle {
  /** What the window shows: the wanted layout fitted to the Shell's width. */
  layout: Layout;
  /** The widths the user chose; saved, and fitted again on every resize of the window. */
  wanted: Layout;
  shellRef: (element: HTMLElement | null) => void;
  available: number;
  ready: boolean;
  beginDrag: (region: SizedRegion, event: ReactPointerEvent<HTMLElement>) => void;
  nudge: (region: SizedRegion, delta: number) => void;
  toggleRegion: (region: Region) => void;
  /**
   * Names what the artifact region has nothing to show for (the active thread, or `NO_THREAD`),
   * or null when it has something. While named, the region is shown as its strip and its saved
   * width and flag stay; a toggle or a drag that opens it shows it anyway until the name changes.
   * Until the first call the region counts as empty, so that no terminal starts beside a region
   * that folds a moment later.
   */
  foldEmptyArtifact: (emptyFor: string | null) => void;
}

const collapsedFlags = (layout: Layout) =>
  (['rail', 'tree', 'stage', 'artifact'] as const).map((region) => isCollapsed(layout, region)).join();

interface View {
  wanted: Layout;
  /** What the window fits: the wanted layout, with an empty artifact region folded. */
  base: Layout;
  emptyFor: string | null;
  folded: boolean;
}

/**
 * The wanted layout after `region` was resized to show `shown`, and what the window shows for
 * it. Opening a folded empty artifact region shows it for the thread it is empty for.
 */
function resized(view: View, region: SizedRegion, shown: Layout, width: number) {
  const next = wantedAfterResize(view.wanted, region, shown, width, view.base);
  const opened = region === 'artifact' && view.folded && !shown.artifactCollapsed;
  const shows = fitLayout(view.folded && !opened ? withArtifactFolded(next) : next, width);
  return { next, shows, openedFor: opened ? view.emptyFor : null };
}

export function useLayout(panelSizes: unknown, state: unknown): LayoutHandle {
  const [wanted, setWanted] = useState<Layout>(DEFAULT_LAYOUT);
  const [ready, setReady] = useState(false);
  const [available, setAvailable] = useState(0);
  // The width the layout is fitted to: it follows `available` except during a drag.
  const [fitWidth, setFitWidth] = useState(0);
  // While a drag collapses or opens a region, the workspace shows the drag's layout.
  const [dragShown, setDragShown] = useState<Layout | null>(null);
  const [emptyFor, setEmptyFor] = useState<string | null>(NO_THREAD);
  const [openedFor, setOpenedFor] = useState<string | null>(null);
  const [shell, setShell] = useState<HTMLElement | null>(null);
  const shellElement = useRef<HTMLElement | null>(null);
  const dragging = useRef(false);
  const folded = emptyFor !== null && openedFor !== emptyFor;
  // What the window fits: the wanted layout, with an empty artifact region folded.
  const base = useMemo(() => (folded ? withArtifactFolded(wanted) : wanted), [folded, wanted]);
  // The same object while no width changes, so that a resize of a window at its minimums
  // re-renders nothing that depends on the layout.
  const lastFitted = useRef(base);
  const fitted = useMemo(() => {
    const next = fitLayout(base, fitWidth);
    if (!sameLayout(next, lastFitted.current)) lastFitted.current = next;
    return lastFitted.current;
  }, [base, fitWidth]);
  const layout = dragShown ?? fitted;
  const now = useRef<View & { layout: Layout }>({ layout, wanted, base, emptyFor, folded });
  now.current = { layout, wanted, base, emptyFor, folded };

  const shellRef = useCallback((element: HTMLElement | null) => {
    shellElement.current = element;
    setShell(element);
  }, []);

  useEffect(() => {
    if (ready || panelSizes === undefined || panelSizes === null) return;
    setWanted(layoutFromState(panelSizes, state));
    setFitWidth(availableWidth(shellElement.current));
    setReady(true);
  }, [ready, panelSizes, state]);

  useLayoutEffect(() => {
    writeLayoutVars(shell, layout);
  }, [shell, layout]);

  useEffect(() => {
    if (!shell || typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(() => {
      const width = availableWidth(shell);
      setAvailable(width);
      if (!dragging.current) setFitWidth(width);
    });
    observer.observe(shell);
    return () => observer.disconnect();
  }, [shell]);

  const cleanupDrag = useRef<(() => void) | null>(null);
  useEffect(() => () => cleanupDrag.current?.(), []);

  const beginDrag = useCallback((region: SizedRegion, event: ReactPointerEvent<HTMLElement>) => {
    const element = shellElement.current;
    if (event.button !== 0 || !element) return;
    event.preventDefault();
    const target = event.currentTarget;
    const pointerId = event.pointerId;
    try {
      target.setPointerCapture(pointerId);
    } catch {
      // A refused capture only means moves outside the window are not seen.
    }
    const startX = event.clientX;
    const view = now.current;
    const start = view.layout;
    const startWidth = regionWidth(start, region);
    let candidate = start;
    let result: ReturnType<typeof resized> | null = null;
    dragging.current = true;
    suspendTerminals();

    // What the pointer asks for goes through the wanted layout, so that the drag shows what
    // stays after it.
    const onMove = (move: PointerEvent) => {
      const width = availableWidth(element);
      result = resized(view, region, resizeRegion(start, region, startWidth + direction(region) * (move.clientX - startX), width), width);
      const next = result.shows;
      writeLayoutVars(element, next);
      if (collapsedFlags(next) !== collapsedFlags(candidate)) setDragShown(next);
      candidate = next;
    };
    const finish = () => {
      try {
        if (target.hasPointerCapture(pointerId)) target.releasePointerCapture(pointerId);
      } catch {
        // The element may be gone already.
      }
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', finish);
      window.removeEventListener('pointercancel', finish);
      cleanupDrag.current = null;
      dragging.current = false;
      if (result !== null) {
        const { next, openedFor: opened } = result;
        setWanted(next);
        if (opened !== null) setOpenedFor(opened);
      }
      setFitWidth(availableWidth(element));
      setDragShown(null);
      resumeTerminals();
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', finish);
    window.addEventListener('pointercancel', finish);
    cleanupDrag.current = finish;
  }, []);

  const nudge = useCallback((region: SizedRegion, delta: number) => {
    const width = availableWidth(shellElement.current);
    const view = now.current;
    const { next, openedFor: opened } = resized(view, region, nudgeRegion(fitLayout(view.base, width), region, delta, width), width);
    setWanted(next);
    if (opened !== null) setOpenedFor(opened);
    setFitWidth(width);
  }, []);

  const toggleRegion = useCallback((region: Region) => {
    const { wanted: current, emptyFor: empty, folded: wasFolded } = now.current;
    if (region === 'artifact' && empty !== null) {
      // The user sees the strip of an empty region: showing it opens it for this thread (and
      // its saved flag, when that was folded too); hiding it folds it again, flag untouched.
      if (wasFolded) {
        setOpenedFor(empty);
        if (current.artifactCollapsed) setWanted(toggleRegionIn(current, 'artifact'));
      } else if (current.artifactCollapsed) {
        setWanted(toggleRegionIn(current, 'artifact'));
      } else {
        setOpenedFor(null);
      }
    } else {
      setWanted(toggleRegionIn(current, region));
    }
    setFitWidth(availableWidth(shellElement.current));
  }, []);

  const foldEmptyArtifact = useCallback((empty: string | null) => {
    setEmptyFor(empty);
    // Opened for one thread does not open it for the next.
    setOpenedFor((opened) => (opened === empty ? opened : null));
  }, []);

  return { layout, wanted, shellRef, available, ready, beginDrag, nudge, toggleRegion, foldEmptyArtifact };
}
