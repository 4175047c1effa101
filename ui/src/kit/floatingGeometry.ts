// Size and position rules of floating windows, as pure functions of the viewport.
import { dialogSizes, minimumSize, type Size, type Viewport } from './dialogSizes';
import type { Position } from './floatingStack';

export const COLLAPSED_HEIGHT = 56;
export const CASCADE_STEP = 24;
export const CORNER_MARGIN = 16;

/** Remembered size (capped at the viewport, raised to the minimum) or the default one. */
export function initialFloatingSize(id: string, viewport: Viewport): { size: Size; remembered: boolean } {
  const min = minimumSize(viewport);
  const stored = dialogSizes.get(id);
  if (stored) {
    return {
      size: { w: Math.max(Math.min(stored.w, viewport.w), min.w), h: Math.max(Math.min(stored.h, viewport.h), min.h) },
      remembered: true,
    };
  }
  const size = { w: Math.min(38 * 16, Math.max(0, viewport.w - 32)), h: Math.round(viewport.h * 0.6) };
  return { size: { w: Math.max(size.w, min.w), h: Math.max(size.h, min.h) }, remembered: false };
}

/** Capped at the viewport, then raised to the minimum. */
export function reclampSize(size: Size, viewport: Viewport): Size {
  const min = minimumSize(viewport);
  return { w: Math.max(Math.min(size.w, viewport.w), min.w), h: Math.max(Math.min(size.h, viewport.h), min.h) };
}

/** The size the window counts as: a collapsed window is only its header. */
export function shownSize(size: Size, collapsed: boolean, viewport: Viewport): Size {
  return collapsed ? { w: Math.min(size.w, viewport.w), h: COLLAPSED_HEIGHT } : size;
}

/** Keeps the whole window inside the viewport. */
export function clampPosition(position: Position, size: Size, viewport: Viewport): Position {
  return {
    x: Math.min(Math.max(position.x, 0), Math.max(0, viewport.w - size.w)),
    y: Math.min(Math.max(position.y, 0), Math.max(0, viewport.h - size.h)),
  };
}

/**
 * Where an unplaced window must be placed instead of staying anchored to the bottom-right
 * corner: null while the anchored spot fits, else that spot clamped into the viewport.
 */
export function placementForAnchored(index: number, size: Size, viewport: Viewport): Position | null {
  const inset = CORNER_MARGIN + index * CASCADE_STEP;
  const spot = { x: viewport.w - inset - size.w, y: viewport.h - inset - size.h };
  if (spot.x >= 0 && spot.y >= 0) return null;
  return clampPosition(spot, size, viewport);
}
