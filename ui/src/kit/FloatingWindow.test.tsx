import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createPortal } from 'react-dom';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { Dialog } from './Dialog';
import { dialogSizes } from './dialogSizes';
import { FloatingWindow } from './FloatingWindow';
import { floatingStack } from './floatingStack';

beforeEach(() => {
  dialogSizes.clear();
  window.innerWidth = 1200;
  window.innerHeight = 800;
});

const zIndex = (name: string) => Number(screen.getByRole('dialog', { name }).style.zIndex);

describe('FloatingWindow', () => {
  it('cascades, stacks and rises when the focus enters it', () => {
    render(
      <>
        <FloatingWindow id="pending" title="Pending" onClose={() => undefined}>
          <button type="button">in pending</button>
        </FloatingWindow>
        <FloatingWindow id="orphans" title="Orphans" onClose={() => undefined} />
      </>,
    );
    const pending = screen.getByRole('dialog', { name: 'Pending' });
    const orphans = screen.getByRole('dialog', { name: 'Orphans' });
    expect(pending.style.getPropertyValue('--floating-cascade')).toBe('0px');
    expect(orphans.style.getPropertyValue('--floating-cascade')).toBe('24px');
    expect(zIndex('Orphans')).toBeGreaterThan(zIndex('Pending'));
    act(() => screen.getByText('in pending').focus());
    expect(zIndex('Pending')).toBeGreaterThan(zIndex('Orphans'));
    expect(pending).not.toHaveClass('placed');
  });

  it('closes on Escape only while the focus is inside it', () => {
    const onClose = vi.fn();
    render(
      <>
        <button type="button">outside</button>
        <FloatingWindow id="w" title="W" onClose={onClose} />
      </>,
    );
    fireEvent.keyDown(screen.getByText('outside'), { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('stays open when Escape closes a dialog it portaled out of itself', () => {
    const closeWindow = vi.fn();
    const closeDialog = vi.fn();
    render(
      <FloatingWindow id="w" title="W" onClose={closeWindow}>
        {createPortal(
          <Dialog title="Document" onClose={closeDialog}>
            <button type="button">in the dialog</button>
          </Dialog>,
          document.body,
        )}
      </FloatingWindow>,
    );
    fireEvent.keyDown(screen.getByText('in the dialog'), { key: 'Escape' });
    expect(closeDialog).toHaveBeenCalledOnce();
    expect(closeWindow).not.toHaveBeenCalled();
  });

  it('collapses its body and handles, and is restored when asked for again', async () => {
    const { rerender } = render(
      <FloatingWindow id="w" title="W" collapsible askedAgain={0} onClose={() => undefined}>
        body
      </FloatingWindow>,
    );
    await userEvent.click(screen.getByRole('button', { name: 'collapse this application window' }));
    const window_ = screen.getByRole('dialog');
    expect(window_).toHaveClass('is-collapsed');
    expect(screen.queryAllByRole('separator')).toHaveLength(0);
    expect(screen.getByText('body')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'restore this application window' })).toBeInTheDocument();

    rerender(
      <FloatingWindow id="w" title="W" collapsible askedAgain={1} onClose={() => undefined}>
        body
      </FloatingWindow>,
    );
    expect(window_).not.toHaveClass('is-collapsed');
    expect(window_).toHaveFocus();
    expect(screen.getAllByRole('separator')).toHaveLength(3);
  });

  it('is placed at the top when it is too tall for its anchored spot', () => {
    dialogSizes.set('tall', { w: 600, h: 790 });
    render(<FloatingWindow id="tall" title="Tall" onClose={() => undefined} />);
    const panel = screen.getByRole('dialog');
    expect(panel).toHaveClass('placed');
    expect(panel.style.getPropertyValue('--fw-y')).toBe('0px');
    expect(panel.style.getPropertyValue('--fw-x')).toBe(`${1200 - 16 - 600}px`);
  });

  it('remembers where it was dragged for the next window with the same id', () => {
    const { unmount } = render(<FloatingWindow id="drag" title="Drag" onClose={() => undefined} />);
    const header = screen.getByRole('heading', { name: 'Drag' }).parentElement as HTMLElement;
    fireEvent.pointerDown(header, { button: 0, clientX: 500, clientY: 500, pointerId: 1 });
    fireEvent.pointerMove(window, { clientX: -400, clientY: 300, pointerId: 1 });
    fireEvent.pointerUp(window, { pointerId: 1 });
    expect(floatingStack.position('drag')).toEqual({ x: 0, y: 0 });
    unmount();
    render(<FloatingWindow id="drag" title="Drag" onClose={() => undefined} />);
    expect(screen.getByRole('dialog')).toHaveClass('placed');
  });
});
