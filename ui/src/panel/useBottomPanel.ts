// Owns the bottom panel's height and collapsed flag: restored once, bounded by the stage,
// changed by its divider, its arrow keys and its toggle.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { resumeTerminals, suspendTerminals } from '../sessions/terminalKit';
import { clampHeight, draggedPanel, outputDividerRange, OUTPUT_COLLAPSED_HEIGHT, OUTPUT_DEFAULT_HEIGHT, type PanelState } from './model';

export interface BottomPanel {
  height: number;
  collapsed: boolean;
  effective: number;
  /** The divider's value and bounds, in px. */
  range: { now: number; min: number; max: number };
  toggle: () => void;
  onDragStart: (event: ReactPointerEvent<HTMLElement>) => void;
  nudge: (delta: number) => void;
  stageRef: (element: HTMLElement | null) => void;
}

export function useBottomPanel(
  saved: { height?: number; collapsed?: boolean },
  onChange: (state: PanelState) => void,
): BottomPanel {
  const [panel, setPanel] = useState<PanelState>(() => ({
    height: saved.height ?? OUTPUT_DEFAULT_HEIGHT,
    collapsed: saved.collapsed ?? false,
  }));
  const restored = useRef(saved.height !== undefined || saved.collapsed !== undefined);
  const stage = useRef<HTMLElement | null>(null);
  // Only for what the divider reports: the bounds themselves are read from the stage when applied.
  const [measuredStage, setMeasuredStage] = useState(0);
  const watching = useRef<ResizeObserver | null>(null);
  const panelNow = useRef(panel);
  panelNow.current = panel;
  const report = useRef(onChange);
  report.current = onChange;

  useEffect(() => {
    if (restored.current || (saved.height === undefined && saved.collapsed === undefined)) return;
    restored.current = true;
    setPanel({ height: saved.height ?? OUTPUT_DEFAULT_HEIGHT, collapsed: saved.collapsed ?? false });
  }, [saved.height, saved.collapsed]);

  const stageHeight = () => stage.current?.getBoundingClientRect().height ?? 0;

  const change = useCallback((next: PanelState) => {
    panelNow.current = next;
    setPanel(next);
    report.current(next);
  }, []);

  const toggle = useCallback(() => {
    const current = panelNow.current;
    change({ height: current.height, collapsed: !current.collapsed });
  }, [change]);

  const nudge = useCallback(
    (delta: number) => {
      const current = panelNow.current;
      if (current.collapsed) return;
      change({ height: clampHeight(current.height + delta, stageHeight()), collapsed: false });
    },
    [change],
  );

  const cleanupDrag = useRef<(() => void) | null>(null);
  useEffect(() => () => cleanupDrag.current?.(), []);

  const onDragStart = useCallback(
    (event: ReactPointerEvent<HTMLElement>) => {
      event.preventDefault();
      const element = stage.current;
      if (!element) return;
      const bottom = element.getBoundingClientRect().bottom;
      suspendTerminals();
      let last = panelNow.current;
      const onMove = (move: PointerEvent) => {
        last = draggedPanel(last, bottom - move.clientY, stageHeight());
        panelNow.current = last;
        setPanel(last);
      };
      const finish = () => {
        window.removeEventListener('pointermove', onMove);
        window.removeEventListener('pointerup', finish);
        window.removeEventListener('pointercancel', finish);
        cleanupDrag.current = null;
        resumeTerminals();
        report.current(last);
      };
      window.addEventListener('pointermove', onMove);
      window.addEventListener('pointerup', finish);
      window.addEventListener('pointercancel', finish);
      cleanupDrag.current = finish;
    },
    [],
  );

  const stageRef = useCallback((element: HTMLElement | null) => {
    stage.current = element;
    watching.current?.disconnect();
    watching.current = null;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const measure = () => setMeasuredStage(Math.round(element.getBoundingClientRect().height));
    watching.current = new ResizeObserver(measure);
    watching.current.observe(element);
    measure();
  }, []);
  useEffect(() => () => watching.current?.disconnect(), []);

  return {
    height: panel.height,
    collapsed: panel.collapsed,
    effective: panel.collapsed ? OUTPUT_COLLAPSED_HEIGHT : panel.height,
    range: outputDividerRange(panel, measuredStage),
    toggle,
    onDragStart,
    nudge,
    stageRef,
  };
}
