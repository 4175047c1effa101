import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { Divider } from './Divider';

function renderDivider(disabled: boolean) {
  const onNudge = vi.fn();
  const onPointerDown = vi.fn();
  const onToggle = vi.fn();
  render(
    <Divider
      divider="tree"
      label="governance and history"
      width={255.6}
      min={160}
      max={100}
      disabled={disabled}
      onPointerDown={onPointerDown}
      onNudge={onNudge}
      controls={[{ region: 'tree', label: 'the governance and the history', collapsed: false, onToggle }]}
    />,
  );
  return { onNudge, onPointerDown, onToggle, grip: screen.getByRole('separator', { name: 'ancho de governance and history' }) };
}

describe('Divider', () => {
  it('nudges by 16 px with the arrow keys and states its bounds', () => {
    const { onNudge, grip } = renderDivider(false);
    fireEvent.keyDown(grip, { key: 'ArrowLeft' });
    fireEvent.keyDown(grip, { key: 'ArrowRight' });
    fireEvent.keyDown(grip, { key: 'ArrowUp' });
    expect(onNudge.mock.calls).toEqual([[-16], [16]]);
    expect(grip).toHaveAttribute('aria-valuenow', '256');
    expect(grip).toHaveAttribute('aria-valuemax', '160');
  });

  it('ignores keys and presses while disabled, but its collapse buttons still work', () => {
    const { onNudge, onPointerDown, onToggle, grip } = renderDivider(true);
    fireEvent.keyDown(grip, { key: 'ArrowLeft' });
    fireEvent.pointerDown(grip);
    fireEvent.click(screen.getByRole('button', { name: 'ocultar the governance and the history' }));
    expect(onNudge).not.toHaveBeenCalled();
    expect(onPointerDown).not.toHaveBeenCalled();
    expect(onToggle).toHaveBeenCalledTimes(1);
    expect(grip).toHaveAttribute('aria-disabled', 'true');
  });
});
