// Dragging a floating window by its header. The position is written straight into the
// element while the pointer moves and stored once, when it is released.
import { useCallback, useEffect, useRef, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import type { Size, Viewport } from './dialogSizes';
import { clampPosition } from './floatingGeometry';
import { floatingStack, type Position } from './floatingStack';

export interface FloatingDragOptions {
  id: string;
  panelRef: RefObject<HTMLElement | null>;
  placed: Position | null;
  size: Size;
  viewport: Viewport;
  onPlaced: (position: Position) => void;
}

export function writePosition(panel: HTMLElement, position: Position): void {
  panel.style.setProperty('--fw-x', `${Math.round(position.x)}px`);
  panel.style.setProperty('--fw-y', `${Math.round(position.y)}px`);
  panel.classList.add('placed');
}

export function useFloatingDrag(options: FloatingDragOptions) {
  const latest = useRef(options);
  latest.current = options;
  const stopDrag = useRef<(() => void) | null>(null);
  useEffect(() => () => stopDrag.current?.(), []);

  return useCallback((event: ReactPointerEvent<HTMLElement>) => {
    const { panelRef, placed } = latest.current;
    const panel = panelRef.current;
    if (event.button !== 0 || !panel) return;
    if (event.target instanceof Element && event.target.closest('button')) return;
    event.preventDefault();
    const header = event.currentTarget;
    const pointerId = event.pointerId;
    try {
      header.setPointerCapture(pointerId);
    } catch {
      // The drag works without capture too.
    }
    const rect = panel.getBoundingClientRect();
    const from = placed ?? { x: rect.left, y: rect.top };
    const start = { x: event.clientX, y: event.clientY };
    let position = from;
    const onMove = (move: PointerEvent) => {
      const { size, viewport } = latest.current;
      position = clampPosition({ x: from.x + move.clientX - start.x, y: from.y + move.clientY - start.y }, size, viewport);
      writePosition(panel, position);
    };
    const stop = () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', onUp);
      try {
        if (header.hasPointerCapture?.(pointerId)) header.releasePointerCapture(pointerId);
      } catch {
        // Already released.
      }
      stopDrag.current = null;
    };
    const onUp = () => {
      stop();
      floatingStack.remember(latest.current.id, position);
      latest.current.onPlaced(position);
    };
    stopDrag.current?.();
    stopDrag.current = stop;
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', onUp);
  }, []);
}
