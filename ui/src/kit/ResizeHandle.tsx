// The three resize handles of a dialog or floating window.
import type { KeyboardEvent, PointerEvent } from 'react';
import { translate } from '../i18n/translate';
import { RESIZE_STEP, RESIZE_STEP_LARGE, type Size, type Viewport } from './dialogSizes';
import type { ResizeAxis, ResizeEdge } from './useResizable';

export interface ResizeHandleProps {
  edge: ResizeEdge;
  label: string;
  orientation: 'vertical' | 'horizontal';
  value: number;
  minValue: number;
  maxValue: number;
  onPointerDown: (event: PointerEvent<HTMLDivElement>) => void;
  onKeyDown: (event: KeyboardEvent<HTMLDivElement>) => void;
}

export function ResizeHandle({ edge, label, orientation, value, minValue, maxValue, onPointerDown, onKeyDown }: ResizeHandleProps) {
  return (
    <div
      tabIndex={0}
      className="dialog-handle"
      data-edge={edge}
      role="separator"
      aria-orientation={orientation}
      aria-label={label}
      aria-valuenow={Math.round(value)}
      aria-valuemin={Math.round(minValue)}
      aria-valuemax={Math.round(maxValue)}
      onPointerDown={onPointerDown}
      onKeyDown={onKeyDown}
    />
  );
}

const KEY_NUDGES: Readonly<Record<string, { axis: ResizeAxis; sign: number }>> = {
  ArrowLeft: { axis: 'x', sign: -1 },
  ArrowRight: { axis: 'x', sign: 1 },
  ArrowUp: { axis: 'y', sign: -1 },
  ArrowDown: { axis: 'y', sign: 1 },
};

export interface ResizeHandlesProps {
  size: Size;
  min: Size;
  viewport: Viewport;
  beginResize: (edge: ResizeEdge, event: PointerEvent<HTMLElement>) => void;
  nudge: (edge: ResizeEdge, axis: ResizeAxis, delta: number) => void;
}

/** The right, bottom and corner handles with their values and keys. */
export function ResizeHandles({ size, min, viewport, beginResize, nudge }: ResizeHandlesProps) {
  const keyDown = (edge: ResizeEdge) => (event: KeyboardEvent<HTMLDivElement>) => {
    const nudgeFor = KEY_NUDGES[event.key];
    if (!nudgeFor) return;
    // Also for an axis the handle does not move: the key must not scroll the body.
    event.preventDefault();
    nudge(edge, nudgeFor.axis, nudgeFor.sign * (event.shiftKey ? RESIZE_STEP_LARGE : RESIZE_STEP));
  };
  const handle = (
    edge: ResizeEdge,
    label: string,
    orientation: 'vertical' | 'horizontal',
    value: number,
    minValue: number,
    maxValue: number,
  ) => (
    <ResizeHandle
      edge={edge}
      label={label}
      orientation={orientation}
      value={value}
      minValue={minValue}
      maxValue={maxValue}
      onPointerDown={(event) => beginResize(edge, event)}
      onKeyDown={keyDown(edge)}
    />
  );
  return (
    <>
      {handle('right', translate('dialog.width'), 'vertical', size.w, min.w, viewport.w)}
      {handle('bottom', translate('dialog.height'), 'horizontal', size.h, min.h, viewport.h)}
      {handle(
        'corner',
        translate('dialog.size'),
        'horizontal',
        Math.min(size.w, size.h),
        Math.min(min.w, min.h),
        Math.min(viewport.w, viewport.h),
      )}
    </>
  );
}
