import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { useDelivery } from './useDelivery';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  bridge.answer('delivery_state_load', { enabled: true, threads: [{ threadId: 't1', listening: true, consecutive: 2, halted: false }] });
});
afterEach(() => removeFakeBridge());

describe('useDelivery', () => {
  it('keeps a failed change under its own scope, and a good answer clears it', async () => {
    const { result } = renderHook(() => useDelivery());
    await waitFor(() => expect(result.current.forThread('t1')?.consecutive).toBe(2));
    bridge.reject('delivery_listen', { kind: 'ioError', message: 'io error: disk full', data: { '0': 'disk full' } });
    await act(() => result.current.setListening('t2', true));
    expect(result.current.errorFor('t2')).toContain('disk full');
    expect(result.current.errorFor('t1')).toBeNull();
    expect(result.current.errorFor(null)).toBeNull();
    bridge.answer('delivery_enable', { enabled: false, threads: [] });
    await act(() => result.current.setEnabled(false));
    expect(result.current.errorFor('t2')).toBeNull();
    expect(result.current.enabled).toBe(false);
  });

  it('reads the whole state again on a change of any thread, and an unreadable state blocks', async () => {
    const { result } = renderHook(() => useDelivery());
    await waitFor(() => expect(result.current.enabled).toBe(true));
    bridge.reject('delivery_state_load', 'unreadable file');
    await act(async () => {
      bridge.emit('delivery_changed', { threadId: 'other' });
    });
    await waitFor(() => expect(result.current.blocked).toBe('unreadable file'));
    expect(result.current.enabled).toBe(false);
    expect(result.current.forThread('t1')).toBeUndefined();
    expect(bridge.callsOf('delivery_state_load')).toHaveLength(2);
  });
});
