import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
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
