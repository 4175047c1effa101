// Pointer and keyboard resizing of a dialog or floating window. A drag writes the size straight
// into the panel's custom properties and re-renders nothing until the pointer is released.
import { useCallback, useEffect, useRef, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import { clampSize, type Size, type Viewport } from './dialogSizes';

export type ResizeEdge = 'right' | 'bottom' | 'corner';
export type ResizeAxis = 'x' | 'y';

export interface ResizableOptions {
  panelRef: RefObject<HTMLElement | null>;
  /** The size the surface shows now. */
  initial: Size;
  min: Size;
  viewport: Viewport;
  onCommit: (size: Size) => void;
}

export function writeSize(panel: HTMLElement, size: Size): void {
  panel.style.setProperty('--dialog-w', `${Math.round(size.w)}px`);
  panel.style.setProperty('--dialog-h', `${Math.round(size.h)}px`);
}

const growsX = (edge: ResizeEdge) => edge === 'right' || edge === 'corner';
const growsY = (edge: ResizeEdge) => edge === 'bottom' || edge === 'corner';

export function useResizable({ panelRef, initial, min, viewport, onCommit }: ResizableOptions) {
  // Read at the moment a resize starts, so it begins from what the surface shows then.
  const latest = useRef({ initial, min, viewport, onCommit });
  latest.current = { initial, min, viewport, onCommit };
  const stopDrag = useRef<(() => void) | null>(null);

  useEffect(() => () => stopDrag.current?.(), []);

  const beginResize = useCallback(
    (edge: ResizeEdge, event: ReactPointerEvent<HTMLElement>) => {
      const panel = panelRef.current;
      if (event.button !== 0 || !panel) return;
      event.preventDefault();
      event.stopPropagation();
      const handle = event.currentTarget;
      const pointerId = event.pointerId;
      try {
        handle.setPointerCapture(pointerId);
      } catch {
        // Without capture the drag still follows the window's pointer events.
      }
      const start = { x: event.clientX, y: event.clientY, size: latest.current.initial };
      let size = start.size;
      const onMove = (move: PointerEvent) => {
        const { min: lower, viewport: upper } = latest.current;
        size = clampSize(
          {
            w: start.size.w + (growsX(edge) ? move.clientX - start.x : 0),
            h: start.size.h + (growsY(edge) ? move.clientY - start.y : 0),
          },
          lower,
          upper,
        );
        writeSize(panel, size);
      };
      const stop = () => {
        window.removeEventListener('pointermove', onMove);
        window.removeEventListener('pointerup', onUp);
        window.removeEventListener('pointercancel', onUp);
        try {
          if (handle.hasPointerCapture?.(pointerId)) handle.releasePointerCapture(pointerId);
        } catch {
          // The capture is gone already.
        }
        stopDrag.current = null;
      };
      const onUp = () => {
        stop();
        latest.current.onCommit(size);
      };
      stopDrag.current?.();
      stopDrag.current = stop;
      window.addEventListener('pointermove', onMove);
      window.addEventListener('pointerup', onUp);
      window.addEventListener('pointercancel', onUp);
    },
    [panelRef],
  );

  const nudge = useCallback(
    (edge: ResizeEdge, axis: ResizeAxis, delta: number) => {
      if ((axis === 'x' && !growsX(edge)) || (axis === 'y' && !growsY(edge))) return;
      const { initial: from, min: lower, viewport: upper, onCommit: commit } = latest.current;
      const size = clampSize(
        { w: from.w + (axis === 'x' ? delta : 0), h: from.h + (axis === 'y' ? delta : 0) },
        lower,
        upper,
      );
      if (panelRef.current) writeSize(panelRef.current, size);
      commit(size);
    },
    [panelRef],
  );

  return { beginResize, nudge };
}
