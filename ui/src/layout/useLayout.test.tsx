import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DIVIDER_WIDTH, panelSizesOf } from './model';
import { useLayout } from './useLayout';

// jsdom lays nothing out: the Shell's width is set by hand and its observer called by hand.
let observed: (() => void) | null = null;
class FakeResizeObserver {
  constructor(callback: () => void) {
    observed = callback;
  }
  observe() {
    observed?.();
  }
  disconnect() {
    observed = null;
  }
}

beforeEach(() => {
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
});
afterEach(() => {
  vi.unstubAllGlobals();
  observed = null;
});

const saved = { rail: 300, tree: 400 };
const savedTop = { artifactWidth: 500 };

function mountAt(windowWidth: number) {
  const shell = document.createElement('div');
  const resize = (width: number) => {
    Object.defineProperty(shell, 'clientWidth', { value: width + 3 * DIVIDER_WIDTH, configurable: true });
    act(() => observed?.());
  };
  const hook = renderHook(() => useLayout(saved, savedTop));
  resize(windowWidth);
  act(() => hook.result.current.shellRef(shell));
  return { ...hook, resize };
}

describe('useLayout', () => {
  it('gives the chosen widths back when the window grows again, and keeps them for saving', () => {
    const { result, resize } = mountAt(1600);
    expect(result.current.layout).toMatchObject({ rail: 300, tree: 400, artifact: 500 });

    resize(900);
    expect(result.current.layout).toMatchObject({ rail: 140, tree: 160, artifact: 360 });
    expect(panelSizesOf(result.current.wanted)).toEqual({ rail: 300, tree: 400 });

    resize(1600);
    expect(result.current.layout).toMatchObject({ rail: 300, tree: 400, artifact: 500 });
  });

  it('keeps every chosen width when a step in a narrow window is taken back by the fit', () => {
    const { result, resize } = mountAt(900);
    act(() => result.current.nudge('artifact', -16));
    expect(result.current.layout).toMatchObject({ rail: 140, tree: 160, artifact: 360 });
    resize(1600);
    expect(result.current.layout).toMatchObject({ rail: 300, tree: 400, artifact: 500 });
  });

  it('keeps the widths a divider did not move when the user moves one in a narrow window', () => {
    const { result, resize } = mountAt(1000);
    expect(result.current.layout).toMatchObject({ rail: 240, tree: 160, artifact: 360 });
    act(() => result.current.nudge('rail', -16));
    expect(result.current.layout).toMatchObject({ rail: 224, tree: 176, artifact: 360 });
    resize(1600);
    expect(result.current.layout).toMatchObject({ rail: 224, tree: 176, artifact: 500 });
  });
});
