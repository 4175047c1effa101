import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { WindowControls } from './WindowControls';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

const settle = () => act(async () => undefined);

describe('WindowControls', () => {
  it('switches the middle button on the next resize after maximizing by any means', async () => {
    bridge.answer('window_is_maximized', false);
    render(<WindowControls />);
    await settle();
    expect(screen.getByRole('button', { name: 'maximizar' })).toBeInTheDocument();
    bridge.answer('window_is_maximized', true);
    act(() => {
      bridge.emit('window_resized', { width: 1920, height: 1080 });
    });
    await settle();
    expect(screen.getByRole('button', { name: 'restaurar' })).toBeInTheDocument();
  });

  it('keeps the last known flag when the query fails, and only asks to close', async () => {
    bridge.answer('window_is_maximized', true);
    render(<WindowControls />);
    await settle();
    bridge.reject('window_is_maximized', 'gone');
    act(() => {
      bridge.emit('window_resized', {});
    });
    await settle();
    expect(screen.getByRole('button', { name: 'restaurar' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'close the window' }));
    expect(bridge.callsOf('window_close')).toHaveLength(1);
    expect(bridge.callsOf('window_destroy')).toHaveLength(0);
  });

  it('ends its resize subscription on unmount, also one that arrives late', async () => {
    const release = bridge.holdListen('window_resized');
    const { unmount } = render(<WindowControls />);
    unmount();
    release();
    await settle();
    expect(bridge.listeners('window_resized')).toBe(0);
  });
});
