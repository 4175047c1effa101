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
  nudgeRegion,
  regionWidth,
  resizeRegion,
  sameLayout,
  toggleRegionIn,
  wantedAfterResize,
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
}

const collapsedFlags = (layout: Layout) =>
  (['rail', 'tree', 'stage', 'artifact'] as const).map((region) => isCollapsed(layout, region)).join();

export function useLayout(panelSizes: unknown, state: unknown): LayoutHandle {
  const [wanted, setWanted] = useState<Layout>(DEFAULT_LAYOUT);
  const [ready, setReady] = useState(false);
  const [available, setAvailable] = useState(0);
  // The width the layout is fitted to: it follows `available` except during a drag.
  const [fitWidth, setFitWidth] = useState(0);
  // While a drag collapses or opens a region, the workspace shows the drag's layout.
  const [dragShown, setDragShown] = useState<Layout | null>(null);
  const [shell, setShell] = useState<HTMLElement | null>(null);
  const shellElement = useRef<HTMLElement | null>(null);
  const dragging = useRef(false);
  // The same object while no width changes, so that a resize of a window at its minimums
  // re-renders nothing that depends on the layout.
  const lastFitted = useRef(wanted);
  const fitted = useMemo(() => {
    const next = fitLayout(wanted, fitWidth);
    if (!sameLayout(next, lastFitted.current)) lastFitted.current = next;
    return lastFitted.current;
  }, [wanted, fitWidth]);
  const layout = dragShown ?? fitted;
  const layoutNow = useRef(layout);
  layoutNow.current = layout;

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
    const start = layoutNow.current;
    const startWidth = regionWidth(start, region);
    let candidate = start;
    dragging.current = true;
    suspendTerminals();

    const onMove = (move: PointerEvent) => {
      const next = resizeRegion(start, region, startWidth + direction(region) * (move.clientX - startX), availableWidth(element));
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
      const width = availableWidth(element);
      const shown = candidate;
      setWanted((current) => wantedAfterResize(current, region, shown, width));
      setFitWidth(width);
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
    setWanted((current) => {
      const shown = nudgeRegion(fitLayout(current, width), region, delta, width);
      return wantedAfterResize(current, region, shown, width);
    });
    setFitWidth(width);
  }, []);

  const toggleRegion = useCallback((region: Region) => {
    setWanted((current) => toggleRegionIn(current, region));
    setFitWidth(availableWidth(shellElement.current));
  }, []);

  return { layout, wanted, shellRef, available, ready, beginDrag, nudge, toggleRegion };
}
