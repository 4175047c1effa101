import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { ContextMenu, placeMenu } from './ContextMenu';
import { MenuBar } from './MenuBar';
import { menuFocusReturn } from './menuFocusReturn';
import { SEPARATOR, type Menu } from './menuModel';

function menus(onSelect = vi.fn()): Menu[] {
  return [
    {
      label: 'File',
      items: [
        { label: 'New thread', onSelect: () => onSelect('new') },
        SEPARATOR,
        {
          label: 'Open recent',
          items: [
            { label: 'gone', disabled: true, onSelect: () => onSelect('gone') },
            { label: 'alpha', onSelect: () => onSelect('alpha') },
          ],
        },
      ],
    },
    { label: 'View', items: [{ label: 'Settings', onSelect: () => onSelect('settings') }] },
  ];
}

describe('MenuBar', () => {
  it('switches menus on hover only while one is open', async () => {
    render(<MenuBar menus={menus()} />);
    const file = screen.getByRole('button', { name: 'File' });
    const view = screen.getByRole('button', { name: 'View' });
    fireEvent.pointerEnter(view);
    expect(screen.queryByRole('menu')).toBeNull();
    await userEvent.click(file);
    expect(file).toHaveAttribute('aria-expanded', 'true');
    fireEvent.pointerEnter(view);
    expect(screen.getByRole('menu')).toHaveAttribute('id', 'menu-panel-View');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('keeps a menu open when its title is clicked after the pointer opened it, and shuts it on the next click', async () => {
    render(<MenuBar menus={menus()} />);
    const view = screen.getByRole('button', { name: 'View' });
    await userEvent.click(screen.getByRole('button', { name: 'File' }));
    await userEvent.click(view);
    expect(view).toHaveAttribute('aria-expanded', 'true');
    expect(screen.getByRole('menu')).toHaveAttribute('id', 'menu-panel-View');
    await userEvent.click(view);
    expect(screen.queryByRole('menu')).toBeNull();

    // Back on a title after leaving it, a click toggles as usual.
    await userEvent.click(view);
    await userEvent.hover(screen.getByRole('button', { name: 'File' }));
    await userEvent.hover(view);
    await userEvent.unhover(view);
    await userEvent.click(screen.getByRole('button', { name: 'View' }));
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('records the last choice for one claim; a trigger click forgets it', async () => {
    const onSelect = vi.fn();
    render(<MenuBar menus={menus(onSelect)} />);
    await userEvent.click(screen.getByRole('button', { name: 'View' }));
    await userEvent.click(screen.getByRole('menuitem', { name: 'Settings' }));
    expect(onSelect).toHaveBeenCalledWith('settings');
    expect(screen.queryByRole('menu')).toBeNull();
    const handle = menuFocusReturn.get();
    expect(handle?.claim()).toEqual({ menu: 'View', item: 'Settings' });
    expect(handle?.claim()).toBeUndefined();

    await userEvent.click(screen.getByRole('button', { name: 'View' }));
    await userEvent.click(screen.getByRole('menuitem', { name: 'Settings' }));
    await userEvent.click(screen.getByRole('button', { name: 'File' }));
    expect(handle?.claim()).toBeUndefined();
  });

  it('opens a submenu from the keyboard on its first enabled entry and returns with ArrowLeft', async () => {
    const onSelect = vi.fn();
    render(<MenuBar menus={menus(onSelect)} />);
    await userEvent.click(screen.getByRole('button', { name: 'File' }));
    const trigger = screen.getByRole('menuitem', { name: 'Open recent' });
    expect(trigger).toHaveAttribute('id', 'menu-subtrigger-Open-recent');
    fireEvent.keyDown(trigger, { key: 'ArrowRight' });
    const alpha = screen.getByRole('menuitem', { name: 'alpha' });
    expect(alpha).toHaveFocus();
    fireEvent.keyDown(alpha, { key: 'ArrowLeft' });
    expect(trigger).toHaveFocus();
    expect(screen.queryByRole('menuitem', { name: 'alpha' })).toBeNull();

    fireEvent.pointerEnter(trigger);
    await userEvent.click(screen.getByRole('menuitem', { name: 'alpha' }));
    expect(onSelect).toHaveBeenCalledWith('alpha');
    expect(menuFocusReturn.get()?.claim()).toEqual({ menu: 'File', submenu: 'Open recent', item: 'alpha' });
  });

  it('gives up its focus-return handle when it goes away', () => {
    const { unmount } = render(<MenuBar menus={menus()} />);
    expect(menuFocusReturn.get()).not.toBeNull();
    unmount();
    expect(menuFocusReturn.get()).toBeNull();
  });
});

describe('ContextMenu', () => {
  it.each([
    [{ x: 10, y: 10 }, { x: 10, y: 10 }],
    [{ x: 990, y: 790 }, { x: 1000 - 160 - 8, y: 800 - 100 - 8 }],
    [{ x: -5, y: 3 }, { x: 8, y: 8 }],
  ])('at %j is placed at %j', (at, placed) => {
    expect(placeMenu(at, { w: 160, h: 100 }, { w: 1000, h: 800 })).toEqual(placed);
  });

  it('focuses its first enabled item and moves with the arrows, wrapping', () => {
    render(
      <ContextMenu
        at={{ x: 20, y: 20 }}
        label="thread"
        onClose={() => undefined}
        items={[
          { label: 'Rename', disabled: true, onSelect: () => undefined },
          { label: 'Duplicate', onSelect: () => undefined },
          { label: 'Delete', name: 'Delete thread fix', danger: true, onSelect: () => undefined },
        ]}
      />,
    );
    const duplicate = screen.getByRole('menuitem', { name: 'Duplicate' });
    const remove = screen.getByRole('menuitem', { name: 'Delete thread fix' });
    expect(remove).toHaveClass('mq-menu-item--destructive');
    expect(duplicate).toHaveFocus();
    fireEvent.keyDown(duplicate, { key: 'ArrowDown' });
    expect(remove).toHaveFocus();
    fireEvent.keyDown(remove, { key: 'ArrowDown' });
    expect(duplicate).toHaveFocus();
    fireEvent.keyDown(duplicate, { key: 'ArrowUp' });
    expect(remove).toHaveFocus();
  });

  it('closes before running an item, and on Escape, an outside press and a scroll of the anchor list', async () => {
    document.body.innerHTML = '<div id="list"><div id="row"></div></div><div id="other"></div>';
    const anchor = document.getElementById('row');
    const onClose = vi.fn();
    const order: string[] = [];
    render(
      <ContextMenu
        at={{ x: 0, y: 0 }}
        anchor={anchor}
        label="m"
        onClose={() => {
          order.push('close');
          onClose();
        }}
        items={[{ label: 'Go', onSelect: () => order.push('select') }]}
      />,
    );
    await userEvent.click(screen.getByRole('menuitem', { name: 'Go' }));
    expect(order).toEqual(['close', 'select']);
    onClose.mockClear();

    fireEvent.scroll(document.getElementById('other') as HTMLElement);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.scroll(document.getElementById('list') as HTMLElement);
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.pointerDown(document.getElementById('other') as HTMLElement);
    act(() => {
      window.dispatchEvent(new Event('resize'));
    });
    expect(onClose).toHaveBeenCalledTimes(4);
  });
});
