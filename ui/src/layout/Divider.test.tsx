import { createEvent, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { Divider } from './Divider';

function renderDivider(disabled: boolean, folded: { tree?: boolean; stage?: boolean } = {}) {
  const onNudge = vi.fn();
  const onPointerDown = vi.fn();
  const onToggle = vi.fn();
  const onToggleStage = vi.fn();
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
      controls={[
        { region: 'tree', label: 'the governance and the history', collapsed: folded.tree ?? false, onToggle },
        { region: 'stage', label: 'the session and the files', collapsed: folded.stage ?? false, onToggle: onToggleStage },
      ]}
    />,
  );
  return { onNudge, onPointerDown, onToggle, onToggleStage, grip: screen.getByRole('separator', { name: 'ancho de governance and history' }) };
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

  it.each([
    ['→ out of the folded tree unfolds it', { tree: true }, false, 'ArrowRight', 'tree'],
    ['← into the folded tree nudges', { tree: true }, false, 'ArrowLeft', 'nudge'],
    ['← out of the folded stage unfolds it, even with the divider disabled', { stage: true }, true, 'ArrowLeft', 'stage'],
    ['→ on a disabled divider beside a folded stage does nothing', { stage: true }, true, 'ArrowRight', 'nothing'],
  ] as const)('%s', (_name, folded, disabled, key, expected) => {
    const { onNudge, onToggle, onToggleStage, grip } = renderDivider(disabled, folded);
    const event = createEvent.keyDown(grip, { key });
    fireEvent(grip, event);
    const happened = onToggle.mock.calls.length > 0 ? 'tree' : onToggleStage.mock.calls.length > 0 ? 'stage' : onNudge.mock.calls.length > 0 ? 'nudge' : 'nothing';
    expect(happened).toBe(expected);
    expect(onToggle.mock.calls.length + onToggleStage.mock.calls.length + onNudge.mock.calls.length).toBeLessThanOrEqual(1);
    expect(event.defaultPrevented).toBe(expected !== 'nothing');
  });

  it.each([
    ['enabled', false, 1],
    ['disabled', true, 0],
  ] as const)('a press on the %s grip takes the focus without its default, so the arrows act on it', (_name, disabled, drags) => {
    const { onPointerDown, grip } = renderDivider(disabled);
    const outside = document.createElement('button');
    document.body.append(outside);
    outside.focus();
    const focus = vi.spyOn(grip, 'focus');
    const press = createEvent.pointerDown(grip, { button: 0 });
    fireEvent(grip, press);
    const mouse = createEvent.mouseDown(grip, { button: 0 });
    fireEvent(grip, mouse);
    expect(document.activeElement).toBe(grip);
    expect(focus).toHaveBeenCalledWith({ preventScroll: true });
    expect(press.defaultPrevented).toBe(true);
    expect(mouse.defaultPrevented).toBe(true);
    expect(onPointerDown).toHaveBeenCalledTimes(drags);
    outside.remove();
  });
});
