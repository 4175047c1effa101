// Sizes of resizable dialogs and floating windows: limits, defaults and the in-page memory of
// the last size each surface was given.

export interface Size {
  w: number;
  h: number;
}

export type Viewport = Size;

const REM = 16;
export const RESIZE_STEP = 8;
export const RESIZE_STEP_LARGE = 32;
export const MIN_HEIGHT = 24 * REM;

/** The window's inner size; 1024 by 768 when there is no window. */
export function currentViewport(): Viewport {
  if (typeof window === 'undefined') return { w: 1024, h: 768 };
  return { w: window.innerWidth, h: window.innerHeight };
}

export function minimumSize(viewport: Viewport): Size {
  return { w: Math.min(34 * REM, Math.max(0, viewport.w - 64)), h: MIN_HEIGHT };
}

/** Raises each side to `min`, then caps it at `max`: a viewport smaller than the minimum wins. */
export function clampSize(size: Size, min: Size, max: Size): Size {
  return {
    w: Math.min(Math.max(size.w, min.w), max.w),
    h: Math.min(Math.max(size.h, min.h), max.h),
  };
}

const DEFAULT_DIALOGS: Readonly<Record<string, { rem: number; heightCap?: number }>> = {
  governance: { rem: 34 },
  profiles: { rem: 62, heightCap: 620 },
};

export function dialogDefaultSize(id: string, viewport: Viewport): Size {
  const spec = Object.prototype.hasOwnProperty.call(DEFAULT_DIALOGS, id) ? DEFAULT_DIALOGS[id] : undefined;
  const rem = spec?.rem ?? 34;
  const height = Math.round(viewport.h * 0.76);
  return {
    w: Math.min(rem * REM, Math.max(0, viewport.w - 64)),
    h: spec?.heightCap === undefined ? height : Math.min(height, spec.heightCap),
  };
}

/** The width a wanted width gives, within the minimum and the room the window leaves. */
export function wantedWidth(wants: number, viewport: Viewport): number {
  return Math.max(minimumSize(viewport).w, Math.min(wants, Math.max(0, viewport.w - 64)));
}

/** Last committed size per surface id, for the life of the page. */
export const dialogSizes = new Map<string, Size>();

/** A dialog's size at mount: remembered (capped, then raised to the minimum) or its default. */
export function initialDialogSize(id: string, viewport: Viewport): { size: Size; remembered: boolean } {
  const stored = dialogSizes.get(id);
  if (!stored) return { size: dialogDefaultSize(id, viewport), remembered: false };
  const min = minimumSize(viewport);
  return {
    size: {
      w: Math.max(Math.min(stored.w, viewport.w), min.w),
      h: Math.max(Math.min(stored.h, viewport.h), min.h),
    },
    remembered: true,
  };
}
