import { act, render, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { OutputSlot } from '../frame/OutputSlot';
import { useBottomPanel } from './useBottomPanel';

type Saved = { height?: number; collapsed?: boolean };

describe('useBottomPanel', () => {
  it('opens at 220 px, then takes the saved height once, without reporting it', () => {
    const onChange = vi.fn();
    const { result, rerender } = renderHook(({ saved }: { saved: Saved }) => useBottomPanel(saved, onChange), {
      initialProps: { saved: {} },
    });
    expect(result.current.effective).toBe(220);
    rerender({ saved: { height: 300 } });
    expect(result.current.height).toBe(300);
    rerender({ saved: { height: 150 } });
    expect(result.current.height).toBe(300);
    expect(onChange).not.toHaveBeenCalled();
  });

  it('keeps its height while collapsed, ignores arrow nudges then, and reports each change', () => {
    const onChange = vi.fn();
    const { result } = renderHook(() => useBottomPanel({ height: 250 }, onChange));
    act(() => result.current.toggle());
    expect(result.current.effective).toBe(34);
    act(() => result.current.nudge(16));
    expect(result.current.height).toBe(250);
    act(() => result.current.toggle());
    act(() => result.current.nudge(16));
    expect(result.current.effective).toBe(266);
    expect(onChange.mock.calls).toEqual([
      [{ height: 250, collapsed: true }],
      [{ height: 250, collapsed: false }],
      [{ height: 266, collapsed: false }],
    ]);
  });
});

describe('the output divider', () => {
  // The stage's height is set by hand and its size observer called by hand.
  let observed: (() => void) | null = null;
  beforeEach(() => {
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(callback: () => void) {
          observed = callback;
        }
        observe() {}
        disconnect() {}
      },
    );
  });
  afterEach(() => vi.unstubAllGlobals());

  function Panel({ saved }: { saved: Saved }) {
    const bottom = useBottomPanel(saved, () => undefined);
    return (
      <div ref={bottom.stageRef} data-testid="stage">
        <OutputSlot collapsed={bottom.collapsed} height={bottom.effective} min={bottom.range.min} max={bottom.range.max} onDragStart={() => undefined} onNudge={bottom.nudge} onToggle={bottom.toggle} />
      </div>
    );
  }

  it.each([
    ['open in a 620 px stage', { height: 220 }, 620, ['220', '96', '500']],
    ['open in a stage too low for more than its least', { height: 96 }, 150, ['96', '96', '96']],
    ['collapsed: its strip, never below the least it names', { height: 220, collapsed: true }, 620, ['34', '34', '500']],
  ])('%s', (_name, saved, stageHeight, [now, min, max]) => {
    const { getByTestId, getByRole } = render(<Panel saved={saved} />);
    getByTestId('stage').getBoundingClientRect = () => ({ height: stageHeight }) as DOMRect;
    act(() => observed?.());
    const divider = getByRole('separator', { name: 'run output' });
    expect([divider.getAttribute('aria-valuenow'), divider.getAttribute('aria-valuemin'), divider.getAttribute('aria-valuemax')]).toEqual([now, min, max]);
  });

  it('follows the stage as the window changes its height', () => {
    const { getByTestId, getByRole } = render(<Panel saved={{ height: 220 }} />);
    const stage = getByTestId('stage');
    stage.getBoundingClientRect = () => ({ height: 620 }) as DOMRect;
    act(() => observed?.());
    stage.getBoundingClientRect = () => ({ height: 420 }) as DOMRect;
    act(() => observed?.());
    expect(getByRole('separator', { name: 'run output' })).toHaveAttribute('aria-valuemax', '300');
  });
});
