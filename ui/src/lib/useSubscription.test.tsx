import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { onCatalogChanged } from './commands';
import { useSubscription } from './useSubscription';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(removeFakeBridge);

describe('useSubscription', () => {
  it('delivers payloads while mounted and ends the subscription on unmount', async () => {
    const handler = vi.fn();
    const { unmount } = renderHook(() => useSubscription(onCatalogChanged, handler));
    await act(() => Promise.resolve());
    bridge.emit('catalog_changed', { n: 1 });
    unmount();
    expect(bridge.listeners('catalog_changed')).toBe(0);
    expect(handler).toHaveBeenCalledExactlyOnceWith({ n: 1 });
  });

  it('ends a subscription that resolves after the unmount, and never calls the handler', async () => {
    const release = bridge.holdListen('catalog_changed');
    const handler = vi.fn();
    const { unmount } = renderHook(() => useSubscription(onCatalogChanged, handler));
    unmount();
    await act(async () => {
      release();
      await Promise.resolve();
    });
    bridge.emit('catalog_changed', {});
    expect(handler).not.toHaveBeenCalled();
    expect(bridge.listeners('catalog_changed')).toBe(0);
  });
});
