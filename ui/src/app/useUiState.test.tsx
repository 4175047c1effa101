import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { UI_STATE_FALLBACK } from './uiState';
import { useUiState } from './useUiState';

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeBridge();
});

describe('useUiState', () => {
  it('writes only the last of a burst, 400 ms after the last call', () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useUiState());
    for (let index = 0; index < 20; index += 1) {
      act(() => result.current.save({ activeThread: `t${index}` }));
      act(() => vi.advanceTimersByTime(15));
    }
    act(() => vi.advanceTimersByTime(399 - 15));
    expect(bridge.callsOf('ui_state_save')).toEqual([]);
    act(() => vi.advanceTimersByTime(1));
    expect(bridge.callsOf('ui_state_save')).toEqual([{ state: { activeThread: 't19' } }]);
  });

  it('flushes a pending write at once, and only once', () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useUiState());
    act(() => result.current.save({ activeProject: 'p' }));
    act(() => result.current.flush());
    act(() => vi.advanceTimersByTime(1000));
    expect(bridge.callsOf('ui_state_save')).toEqual([{ state: { activeProject: 'p' } }]);
  });

  it.each([
    ['the loaded record', { activeThread: 'a' }, { activeThread: 'a' }],
    ['an empty record for a null answer', null, {}],
  ])('restores %s', async (_name, answer, expected) => {
    bridge.answer('ui_state_load', answer);
    const { result } = renderHook(() => useUiState());
    expect(result.current.restored).toBeNull();
    await act(async () => undefined);
    expect(result.current.restored).toEqual(expected);
  });

  it('falls back when the load fails', async () => {
    bridge.reject('ui_state_load', { kind: 'ioError', message: 'no' });
    const { result } = renderHook(() => useUiState());
    await act(async () => undefined);
    expect(result.current.restored).toEqual(UI_STATE_FALLBACK);
  });
});
