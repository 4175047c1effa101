// The bottom panel's divider and slot under the stage.
import type { KeyboardEvent, PointerEvent, ReactNode } from 'react';
import { IconButton } from '../kit';
import { translate } from '../i18n/translate';

export interface OutputSlotProps {
  collapsed: boolean;
  height: number;
  /** The divider's bounds: the least and the most height a drag or an arrow key gives. */
  min: number;
  max: number;
  onDragStart: (event: PointerEvent<HTMLDivElement>) => void;
  onNudge: (delta: number) => void;
  onToggle: () => void;
  children?: ReactNode;
}

export function OutputSlot({ collapsed, height, min, max, onDragStart, onNudge, onToggle, children }: OutputSlotProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'ArrowUp') onNudge(16);
    else if (event.key === 'ArrowDown') onNudge(-16);
    else return;
    event.preventDefault();
  };
  return (
    <>
      <div
        className="output-divider"
        role="separator"
        aria-orientation="horizontal"
        aria-expanded={!collapsed}
        aria-label={translate('chrome.outputRegion')}
        aria-valuenow={Math.round(height)}
        aria-valuemin={min}
        aria-valuemax={max}
        tabIndex={0}
        onPointerDown={(event) => {
          // The collapse button inside is pressed, not dragged.
          if ((event.target as Element).closest('button')) return;
          onDragStart(event);
        }}
        onKeyDown={onKeyDown}
      >
        <IconButton
          icon="collapse"
          size="sm"
          className="collapse"
          label={collapsed ? translate('chrome.showOutput') : translate('chrome.hideOutput')}
          onClick={onToggle}
        />
      </div>
      <div className="output-slot" style={{ height: `${height}px` }}>
        {children}
      </div>
    </>
  );
}
