import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { App } from './App';

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge();
  document.body.insertAdjacentHTML('afterbegin', '<div id="splash"><div id="splash-step"></div></div>');
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeBridge();
  document.getElementById('splash')?.remove();
  document.documentElement.removeAttribute('data-theme');
  document.documentElement.removeAttribute('style');
});

const settle = () => act(async () => undefined);

describe('App', () => {
  it('lets the splash go once threads, UI state and stop list are in and nothing is expected', async () => {
    render(<App />);
    // A machine busy with builds may take a while to run the first loads' answers.
    await waitFor(() => expect(document.getElementById('splash')).toHaveAttribute('data-leaving', 'true'), { timeout: 15000 });
  });

  it('holds a close request until the user confirms, then destroys the window', async () => {
    render(<App />);
    await settle();
    act(() => {
      bridge.emit('window_close_requested');
    });
    // The dialogs arrive with their own script, after the first screen.
    expect(await screen.findByRole('dialog', { name: 'Close application?' }, { timeout: 15000 })).toBeInTheDocument();
    expect(bridge.callsOf('window_destroy')).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(bridge.callsOf('window_destroy')).toHaveLength(1);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('applies the restored view to the document and writes the record back after the restore', async () => {
    vi.useFakeTimers();
    bridge.answer('ui_state_load', { view: { theme: 'dark', app: { size: 15 } }, panelSizes: { output: 300 } });
    render(<App />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(document.documentElement).toHaveAttribute('data-theme', 'dark');
    expect(document.documentElement.style.getPropertyValue('--mq-text-md')).toBe('18px');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(400);
    });
    const saved = bridge.callsOf('ui_state_save').at(-1)?.state as Record<string, unknown>;
    expect(saved).toMatchObject({ view: { theme: 'dark', app: { size: 15 } }, panelSizes: { output: 300 } });
  });

  it('saves the UI state on a first start, when the saved record has no panel sizes', async () => {
    vi.useFakeTimers();
    bridge.answer('ui_state_load', {});
    render(<App />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(400);
    });
    const saved = bridge.callsOf('ui_state_save').at(-1)?.state as Record<string, unknown>;
    expect(saved).toMatchObject({ panelSizes: { rail: 208, tree: 256, output: 220 }, artifactWidth: 420 });
  });

  it('settles the start-up after the fallback delay when the UI state never arrives', async () => {
    vi.useFakeTimers();
    bridge.hold('ui_state_load');
    render(<App />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(document.getElementById('splash-step')).toHaveTextContent('restoring the workspace…');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(20000);
    });
    expect(document.getElementById('splash')).toHaveAttribute('data-leaving', 'true');
  });
});
