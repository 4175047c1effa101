// Moves a thread between projects by dragging its row. Once started, a drag changes the DOM
// directly (ghost transform, highlights, tree attributes): nothing renders per pointer move.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import { DRAG_THRESHOLD_PX, dropTargetOf, edgeScrollDelta } from './model';

export interface TreeDrag {
  /** The dragged thread, set once when the drag starts. */
  dragId: string | null;
  ghostRef: RefObject<HTMLDivElement>;
  press: (threadId: string, event: ReactPointerEvent<HTMLElement>) => void;
  /** For the tree's click capture: true once for the click that ends a drag. */
  swallowClick: () => boolean;
}

interface Press {
  threadId: string;
  x: number;
  y: number;
  pointerId: number;
}

export interface TreeDragOptions {
  treeRef: RefObject<HTMLElement>;
  /** The project that lists the thread now, or null. */
  currentProjectOf: (threadId: string) => string | null;
  onMove: (threadId: string, projectId: string | null) => void;
}

export function useTreeDrag({ treeRef, currentProjectOf, onMove }: TreeDragOptions): TreeDrag {
  const [dragId, setDragId] = useState<string | null>(null);
  const ghostRef = useRef<HTMLDivElement>(null);
  const pressRef = useRef<Press | null>(null);
  const dragging = useRef(false);
  const pointer = useRef({ x: 0, y: 0 });
  const lit = useRef<Element | null>(null);
  const swallow = useRef(false);
  const stopRef = useRef<(() => void) | null>(null);
  const latest = useRef({ currentProjectOf, onMove });
  latest.current = { currentProjectOf, onMove };

  const targetAt = (x: number, y: number): string | null | undefined =>
    dropTargetOf(typeof document.elementFromPoint === 'function' ? document.elementFromPoint(x, y) : null);

  const highlight = useCallback((threadId: string) => {
    const tree = treeRef.current;
    if (!tree) return;
    const target = targetAt(pointer.current.x, pointer.current.y);
    const valid = target !== undefined && target !== latest.current.currentProjectOf(threadId);
    lit.current?.classList.remove('drop-target');
    lit.current = null;
    if (target !== undefined) {
      const group = [...tree.querySelectorAll(':scope [data-drop-project]')].find(
        (element) => element.getAttribute('data-drop-project') === (target ?? '') && element.parentElement?.closest('[data-drop-project]') === null,
      );
      const row = group?.querySelector(':scope > [role="treeitem"]') ?? null;
      row?.classList.add('drop-target');
      lit.current = row;
    }
    if (valid) tree.removeAttribute('data-drag-invalid');
    else tree.setAttribute('data-drag-invalid', '');
    ghostRef.current?.classList.toggle('invalid', !valid);
  }, [treeRef]);

  const finish = useCallback(
    (commit: boolean) => {
      const press = pressRef.current;
      stopRef.current?.();
      stopRef.current = null;
      pressRef.current = null;
      if (!dragging.current || !press) return;
      dragging.current = false;
      lit.current?.classList.remove('drop-target');
      lit.current = null;
      treeRef.current?.removeAttribute('data-drag-invalid');
      treeRef.current?.removeAttribute('data-dragging');
      setDragId(null);
      swallow.current = true;
      // A click that follows the release is swallowed; one that never comes must not eat a later one.
      setTimeout(() => {
        swallow.current = false;
      }, 0);
      if (!commit) return;
      const target = targetAt(pointer.current.x, pointer.current.y);
      if (target !== undefined && target !== latest.current.currentProjectOf(press.threadId)) latest.current.onMove(press.threadId, target);
    },
    [treeRef],
  );

  const press = useCallback(
    (threadId: string, event: ReactPointerEvent<HTMLElement>) => {
      stopRef.current?.();
      pressRef.current = { threadId, x: event.clientX, y: event.clientY, pointerId: event.pointerId };
      pointer.current = { x: event.clientX, y: event.clientY };
      try {
        event.currentTarget.setPointerCapture?.(event.pointerId);
      } catch {
        // A pointer that is already gone cannot be captured; the window listeners still see it.
      }
      let frame = 0;
      const scrollFrame = () => {
        const held = pressRef.current;
        if (!dragging.current || !held) return;
        const rail = treeRef.current?.closest('.rail');
        if (rail) {
          const box = rail.getBoundingClientRect();
          const delta = edgeScrollDelta(pointer.current.y, box.top, box.bottom);
          if (delta !== 0) rail.scrollTop += delta;
        }
        highlight(held.threadId);
        frame = requestAnimationFrame(scrollFrame);
      };
      const onMove = (move: PointerEvent) => {
        const held = pressRef.current;
        if (!held) return;
        pointer.current = { x: move.clientX, y: move.clientY };
        if (!dragging.current) {
          if (Math.hypot(move.clientX - held.x, move.clientY - held.y) < DRAG_THRESHOLD_PX) return;
          dragging.current = true;
          treeRef.current?.setAttribute('data-dragging', held.threadId);
          setDragId(held.threadId);
          frame = requestAnimationFrame(scrollFrame);
        }
        if (ghostRef.current) ghostRef.current.style.transform = `translate(${move.clientX}px, ${move.clientY}px)`;
        highlight(held.threadId);
      };
      const onUp = () => finish(true);
      const onCancel = () => finish(false);
      const onKey = (key: KeyboardEvent) => {
        if (key.key !== 'Escape' || !dragging.current) return;
        key.preventDefault();
        key.stopPropagation();
        finish(false);
      };
      window.addEventListener('pointermove', onMove);
      window.addEventListener('pointerup', onUp);
      window.addEventListener('pointercancel', onCancel);
      window.addEventListener('keydown', onKey, true);
      stopRef.current = () => {
        cancelAnimationFrame(frame);
        window.removeEventListener('pointermove', onMove);
        window.removeEventListener('pointerup', onUp);
        window.removeEventListener('pointercancel', onCancel);
        window.removeEventListener('keydown', onKey, true);
      };
    },
    [finish, highlight, treeRef],
  );

  // The ghost is drawn once per drag; it is placed at the pointer as soon as it exists.
  useEffect(() => {
    if (dragId !== null && ghostRef.current) ghostRef.current.style.transform = `translate(${pointer.current.x}px, ${pointer.current.y}px)`;
  }, [dragId]);

  useEffect(() => () => stopRef.current?.(), []);

  const swallowClick = useCallback(() => {
    if (!swallow.current) return false;
    swallow.current = false;
    return true;
  }, []);

  return { dragId, ghostRef, press, swallowClick };
}
