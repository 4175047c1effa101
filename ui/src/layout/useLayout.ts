// Owns the workspace layout: restores it once, refits it to the Shell's width, and drives
// divider drags through CSS variables so that a drag never re-renders the workspace.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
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
  writeLayoutVars,
  type Layout,
  type Region,
  type SizedRegion,
} from './model';

export interface LayoutHandle {
  layout: Layout;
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
  const [layout, setLayout] = useState<Layout>(DEFAULT_LAYOUT);
  const [ready, setReady] = useState(false);
  const [available, setAvailable] = useState(0);
  const [shell, setShell] = useState<HTMLElement | null>(null);
  const shellElement = useRef<HTMLElement | null>(null);
  const dragging = useRef(false);
  const layoutNow = useRef(layout);
  layoutNow.current = layout;

  const shellRef = useCallback((element: HTMLElement | null) => {
    shellElement.current = element;
    setShell(element);
  }, []);

  useEffect(() => {
    if (ready || panelSizes === undefined || panelSizes === null) return;
    setLayout(fitLayout(layoutFromState(panelSizes, state), availableWidth(shellElement.current)));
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
      if (dragging.current) return;
      setLayout((current) => {
        const fitted = fitLayout(current, width);
        return sameLayout(fitted, current) ? current : fitted;
      });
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
      if (collapsedFlags(next) !== collapsedFlags(candidate)) setLayout(next);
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
      setLayout(candidate);
      resumeTerminals();
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', finish);
    window.addEventListener('pointercancel', finish);
    cleanupDrag.current = finish;
  }, []);

  const nudge = useCallback((region: SizedRegion, delta: number) => {
    setLayout((current) => nudgeRegion(current, region, delta, availableWidth(shellElement.current)));
  }, []);

  const toggleRegion = useCallback((region: Region) => {
    setLayout((current) => toggleRegionIn(current, region, availableWidth(shellElement.current)));
  }, []);

  return { layout, shellRef, available, ready, beginDrag, nudge, toggleRegion };
}
