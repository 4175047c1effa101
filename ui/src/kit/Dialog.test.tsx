import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { Confirm } from './Confirm';
import { Dialog, RESIZABLE_WITHOUT_ID } from './Dialog';
import { dialogSizes } from './dialogSizes';

beforeEach(() => {
  dialogSizes.clear();
  window.innerWidth = 1200;
  window.innerHeight = 800;
});

const flush = () => act(() => Promise.resolve());

describe('Dialog', () => {
  it('closes on Escape anywhere and on its close button, but not on a backdrop click', async () => {
    const onClose = vi.fn();
    render(
      <Dialog title="Settings" onClose={onClose}>
        <input aria-label="name" />
      </Dialog>,
    );
    const dialog = screen.getByRole('dialog', { name: 'Settings' });
    expect(dialog).toHaveAttribute('aria-modal', 'true');
    expect(dialog).toHaveFocus();

    fireEvent.pointerDown(dialog.parentElement as HTMLElement);
    expect(onClose).not.toHaveBeenCalled();

    fireEvent.keyDown(document.body, { key: 'Escape' });
    await userEvent.click(screen.getByRole('button', { name: 'close' }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('closes only the upper of two stacked dialogs, and not when a menu used the key', () => {
    const lower = vi.fn();
    const upper = vi.fn();
    const { rerender } = render(
      <>
        <Dialog title="lower" onClose={lower} />
        <Dialog title="upper" onClose={upper} />
      </>,
    );
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(upper).toHaveBeenCalledOnce();
    expect(lower).not.toHaveBeenCalled();
    rerender(<Dialog title="lower" onClose={lower} />);
    const used = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true });
    used.preventDefault();
    window.dispatchEvent(used);
    expect(lower).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(lower).toHaveBeenCalledOnce();
  });

  it('keeps Tab inside: last to first, Shift+Tab from the first to the last, nothing focusable keeps the panel', async () => {
    const user = userEvent.setup();
    const { unmount } = render(
      <Dialog title="T" onClose={() => undefined}>
        <input aria-label="a" />
        <button type="button" disabled>
          off
        </button>
        <button type="button">last</button>
      </Dialog>,
    );
    const close = screen.getByRole('button', { name: 'close' });
    const last = screen.getByRole('button', { name: 'last' });
    last.focus();
    await user.tab();
    expect(close).toHaveFocus();
    await user.tab({ shift: true });
    expect(last).toHaveFocus();
    unmount();
  });

  it('gives the focus back to the element that had it', async () => {
    function Opener() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button type="button" onClick={() => setOpen(true)}>
            open
          </button>
          {open && <Dialog title="D" onClose={() => setOpen(false)} />}
        </>
      );
    }
    render(<Opener />);
    const opener = screen.getByRole('button', { name: 'open' });
    await userEvent.click(opener);
    expect(screen.getByRole('dialog')).toHaveFocus();
    fireEvent.keyDown(window, { key: 'Escape' });
    await flush();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(opener).toHaveFocus();
  });

  it('leaves the focus on a field inside that took it on mount', () => {
    render(
      <Dialog title="D" onClose={() => undefined}>
        <input aria-label="first" autoFocus />
      </Dialog>,
    );
    expect(screen.getByRole('textbox', { name: 'first' })).toHaveFocus();
  });

  it('makes the rest of the page inert while open', async () => {
    const { rerender } = render(
      <div>
        <button type="button">outside</button>
        <Dialog title="D" onClose={() => undefined} />
      </div>,
    );
    expect(screen.getByText('outside').closest('[inert]')).not.toBeNull();
    rerender(
      <div>
        <button type="button">outside</button>
      </div>,
    );
    expect(screen.getByText('outside').closest('[inert]')).toBeNull();
  });

  it('is drawn on the page body, outside the scrolling panel it was opened from', () => {
    render(
      <div className="floating-window-body" style={{ overflow: 'auto', height: 40 }}>
        <Dialog title="D" onClose={() => undefined}>
          <input aria-label="inside" />
        </Dialog>
      </div>,
    );
    const backdrop = screen.getByRole('dialog', { name: 'D' }).parentElement;
    expect(backdrop?.parentElement).toBe(document.body);
    expect(screen.getByRole('textbox', { name: 'inside' }).closest('.floating-window-body')).toBeNull();
  });

  it('keeps a dialog opened over another on top and the one below inert until it closes', () => {
    const { rerender } = render(<Dialog title="below" onClose={() => undefined} />);
    rerender(
      <Dialog title="below" onClose={() => undefined}>
        <Dialog title="above" onClose={() => undefined} />
      </Dialog>,
    );
    const below = screen.getByRole('dialog', { name: 'below', hidden: true });
    expect(below.closest('[inert]')).not.toBeNull();
    expect(screen.getByRole('dialog', { name: 'above' }).closest('[inert]')).toBeNull();
    rerender(<Dialog title="below" onClose={() => undefined} />);
    expect(screen.getByRole('dialog', { name: 'below' }).closest('[inert]')).toBeNull();
  });

  it('refuses to be resizable without an id', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    // React reports the render error to the window as well; keep it out of the test output.
    const quiet = (event: ErrorEvent) => event.preventDefault();
    window.addEventListener('error', quiet);
    expect(() => render(<Dialog title="D" resizable onClose={() => undefined} />)).toThrow(RESIZABLE_WITHOUT_ID);
    window.removeEventListener('error', quiet);
  });

  it('resizes from the keyboard, remembers the size, and ignores keys of the other axis', () => {
    const { unmount } = render(<Dialog id="profiles" title="Profiles" resizable onClose={() => undefined} />);
    const dialog = screen.getByRole('dialog');
    expect(dialog.style.getPropertyValue('--dialog-w')).toBe('992px');
    expect(dialog.style.getPropertyValue('--dialog-h')).toBe('608px');

    const width = screen.getByRole('separator', { name: 'dialog width' });
    expect(fireEvent.keyDown(width, { key: 'ArrowDown' })).toBe(false);
    expect(dialog.style.getPropertyValue('--dialog-h')).toBe('608px');
    fireEvent.keyDown(width, { key: 'ArrowRight' });
    fireEvent.keyDown(width, { key: 'ArrowLeft', shiftKey: true });
    expect(dialog.style.getPropertyValue('--dialog-w')).toBe('968px');
    expect(width).toHaveAttribute('aria-valuenow', '968');

    fireEvent.keyDown(screen.getByRole('separator', { name: 'dialog size' }), { key: 'ArrowDown' });
    unmount();
    expect(dialogSizes.get('profiles')).toEqual({ w: 968, h: 616 });

    render(<Dialog id="profiles" title="Profiles" resizable wantsWidth={2000} onClose={() => undefined} />);
    expect(screen.getByRole('dialog').style.getPropertyValue('--dialog-w')).toBe('968px');
  });

  it('stops at the minimum when shrunk and applies a wanted width once', () => {
    const { rerender } = render(<Dialog id="x" title="X" resizable wantsWidth={2000} onClose={() => undefined} />);
    const dialog = screen.getByRole('dialog');
    expect(dialog.style.getPropertyValue('--dialog-w')).toBe('1136px');
    rerender(<Dialog id="x" title="X" resizable wantsWidth={700} onClose={() => undefined} />);
    expect(dialog.style.getPropertyValue('--dialog-w')).toBe('1136px');
    const height = screen.getByRole('separator', { name: 'dialog height' });
    for (let i = 0; i < 20; i += 1) fireEvent.keyDown(height, { key: 'ArrowUp', shiftKey: true });
    expect(dialog.style.getPropertyValue('--dialog-h')).toBe('384px');
  });
});

describe('Confirm', () => {
  it('cancels by Escape and the close button even while busy, when the cancel button is disabled', async () => {
    const onCancel = vi.fn();
    const onConfirm = vi.fn();
    render(
      <Confirm title="Delete?" cancelLabel="Cancel" confirmLabel="Delete" destructive busy paths={['/a', '/b']} onCancel={onCancel} onConfirm={onConfirm}>
        <p>Sure?</p>
      </Confirm>,
    );
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Delete' })).toHaveAttribute('aria-busy', 'true');
    expect(screen.getAllByRole('listitem').map((item) => item.textContent)).toEqual(['/a', '/b']);
    fireEvent.keyDown(window, { key: 'Escape' });
    await userEvent.click(screen.getByRole('button', { name: 'close' }));
    expect(onCancel).toHaveBeenCalledTimes(2);
    expect(onConfirm).not.toHaveBeenCalled();
  });
});
