// A vertical divider between two workspace regions: a grip to drag or nudge, and the collapse
// buttons of the regions beside it.
import type { KeyboardEvent, PointerEvent } from 'react';
import { Icon } from '../kit';
import { unfoldedByArrow, type Region } from './model';

export interface DividerControl {
  region: Region;
  label: string;
  collapsed: boolean;
  onToggle: () => void;
}

export interface DividerProps {
  divider: string;
  label: string;
  width: number;
  min: number;
  max: number;
  disabled?: boolean;
  onPointerDown: (event: PointerEvent<HTMLDivElement>) => void;
  onNudge: (delta: number) => void;
  controls: readonly DividerControl[];
}

// A shown side region folds towards its edge; the stage folds the other way.
const rotated = (control: DividerControl) => (control.region === 'stage' ? control.collapsed : !control.collapsed);

export function Divider({ divider, label, width, min, max, disabled = false, onPointerDown, onNudge, controls }: DividerProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    // Unfolding acts like the region's chevron, which works on a disabled divider as well.
    const unfolded = unfoldedByArrow(controls, event.key);
    if (unfolded !== null) {
      controls.find((control) => control.region === unfolded)?.onToggle();
      event.preventDefault();
      return;
    }
    if (disabled) return;
    if (event.key === 'ArrowLeft') onNudge(-16);
    else if (event.key === 'ArrowRight') onNudge(16);
    else return;
    event.preventDefault();
  };
  return (
    <div className="divider" data-divider={divider}>
      <div
        className="divider-grip"
        role="separator"
        aria-orientation="vertical"
        aria-label={`ancho de ${label}`}
        aria-valuenow={Math.round(width)}
        aria-valuemin={min}
        aria-valuemax={Math.max(min, Math.round(max))}
        aria-disabled={disabled || undefined}
        tabIndex={0}
        onPointerDown={(event) => {
          // The press neither selects text nor scrolls, and the grip takes the focus, so that the
          // arrow keys then move this divider and not what had the focus before.
          event.preventDefault();
          event.currentTarget.focus({ preventScroll: true });
          if (!disabled) onPointerDown(event);
        }}
        // Where the press's own default still runs, it would start a text selection.
        onMouseDown={(event) => event.preventDefault()}
        onKeyDown={onKeyDown}
      />
      <div className="divider-controls">
        {controls.map((control) => {
          const text = `${control.collapsed ? 'mostrar' : 'ocultar'} ${control.label}`;
          return (
            <button
              key={control.region}
              type="button"
              className="collapse"
              aria-expanded={!control.collapsed}
              aria-label={text}
              title={text}
              onClick={control.onToggle}
            >
              <Icon name="chevron" small rotate={rotated(control) ? 180 : undefined} />
            </button>
          );
        })}
      </div>
    </div>
  );
}
