import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SPLASH_FALLBACK_MS } from '../shell/splash';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';
import { useSessionLife } from './useSessionLife';
import { useStartup, type StartupInputs } from './useStartup';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const base: StartupInputs = {
  threadsReady: true,
  uiStateArrived: true,
  stoppedAtLoad: {},
  visibleIds: ['a', 'b'],
  launchingCount: 0,
  launchBegun: false,
};

type Step = Partial<StartupInputs>;

describe('useStartup', () => {
  it.each<[string, Step[], boolean]>([
    ['settles at once when every visible thread is on the stop list', [{ stoppedAtLoad: { a: true, b: true } }], true],
    ['waits while the stop list is unknown', [{ stoppedAtLoad: null }], false],
    ['waits for the launches to begin', [{}], false],
    ['waits while a thread still launches', [{}, { launchingCount: 2, launchBegun: true }, { launchingCount: 1, launchBegun: true }], false],
    ['settles once the launches begun are over', [{}, { launchingCount: 2, launchBegun: true }, { launchingCount: 0, launchBegun: true }], true],
    [
      'settles when the launches were over before the UI state arrived',
      [{ uiStateArrived: false }, { uiStateArrived: false, launchingCount: 2, launchBegun: true }, { uiStateArrived: false, launchBegun: true }, { launchBegun: true }],
      true,
    ],
    ['settles when a launch began and ended between two renders (attach after a reload)', [{}, { launchBegun: true }], true],
  ])('%s', (_name, steps, settled) => {
    const { result, rerender } = renderHook((inputs: StartupInputs) => useStartup(inputs), { initialProps: { ...base, ...steps[0] } });
    for (const step of steps.slice(1)) rerender({ ...base, ...step });
    expect(result.current).toBe(settled);
  });

  it('settles after the fallback delay whatever happened', () => {
    const { result } = renderHook(() => useStartup({ ...base, launchingCount: 1, launchBegun: true }));
    expect(result.current).toBe(false);
    act(() => vi.advanceTimersByTime(SPLASH_FALLBACK_MS));
    expect(result.current).toBe(true);
  });
});

describe('useSessionLife', () => {
  beforeEach(() => installFakeBridge().answer('sessions_stopped', []));
  afterEach(() => removeFakeBridge());

  it('remembers that a launch began even when it ended in the same batch', () => {
    const { result } = renderHook(() => useSessionLife());
    expect(result.current.launchBegun).toBe(false);
    act(() => {
      result.current.onLaunching('a', true);
      result.current.onLaunching('a', false);
    });
    expect(result.current.launching).toEqual({});
    expect(result.current.launchBegun).toBe(true);
  });
});
