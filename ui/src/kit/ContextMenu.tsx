// A menu opened at a point, for a row's secondary click or its actions button.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { Position } from './floatingStack';
import { joinClasses } from './joinClasses';

export interface ContextMenuItem {
  label: string;
  /** The accessible name; it may say more than the label. */
  name?: string;
  danger?: boolean;
  disabled?: boolean;
  onSelect: () => void;
}

export interface ContextMenuProps {
  at: Position;
  anchor?: Element | null;
  items: readonly ContextMenuItem[];
  onClose: () => void;
  label: string;
}

export const MENU_EDGE = 8;

/** The menu's top-left corner, kept MENU_EDGE inside the window. */
export function placeMenu(at: Position, box: { w: number; h: number }, viewport: { w: number; h: number }): Position {
  return {
    x: Math.max(MENU_EDGE, Math.min(at.x, viewport.w - box.w - MENU_EDGE)),
    y: Math.max(MENU_EDGE, Math.min(at.y, viewport.h - box.h - MENU_EDGE)),
  };
}

function enabledItems(menu: HTMLElement): HTMLButtonElement[] {
  return Array.from(menu.querySelectorAll<HTMLButtonElement>('button[role="menuitem"]:not([disabled])'));
}

export function ContextMenu({ at, anchor, items, onClose, label }: ContextMenuProps) {
  const menuRef = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState<Position>(at);

  // Measured before paint, so the menu never shows outside the window.
  useLayoutEffect(() => {
    const menu = menuRef.current;
    if (!menu) return;
    const rect = menu.getBoundingClientRect();
    setPosition(placeMenu(at, { w: rect.width, h: rect.height }, { w: window.innerWidth, h: window.innerHeight }));
  }, [at]);

  useEffect(() => {
    const menu = menuRef.current;
    if (!menu) return undefined;
    enabledItems(menu)[0]?.focus();
    const onKeyDown = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      // Used up here, so that a dialog under the menu stays open.
      event.preventDefault();
      onClose();
    };
    const onPointerDown = (event: PointerEvent) => {
      if (!(event.target instanceof Node) || !menu.contains(event.target)) onClose();
    };
    const onScroll = (event: Event) => {
      const target = event.target;
      if (!anchor || target === document || target === document.documentElement) {
        onClose();
        return;
      }
      if (target instanceof Node && target.contains(anchor)) onClose();
    };
    window.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('pointerdown', onPointerDown);
    window.addEventListener('resize', onClose);
    window.addEventListener('blur', onClose);
    window.addEventListener('scroll', onScroll, true);
    return () => {
      window.removeEventListener('keydown', onKeyDown, true);
      window.removeEventListener('pointerdown', onPointerDown);
      window.removeEventListener('resize', onClose);
      window.removeEventListener('blur', onClose);
      window.removeEventListener('scroll', onScroll, true);
    };
  }, [anchor, onClose]);

  const onMenuKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    const enabled = enabledItems(event.currentTarget);
    if (enabled.length === 0) return;
    const at = enabled.indexOf(document.activeElement as HTMLButtonElement);
    const step = event.key === 'ArrowDown' ? 1 : -1;
    const next = at < 0 ? (step > 0 ? 0 : enabled.length - 1) : (at + step + enabled.length) % enabled.length;
    enabled[next]?.focus();
  };

  return (
    <div
      ref={menuRef}
      className="mq-menu context-menu"
      role="menu"
      aria-label={label}
      style={{ left: `${position.x}px`, top: `${position.y}px` }}
      onKeyDown={onMenuKeyDown}
    >
      {items.map((item, index) => (
        <button
          key={`${index}:${item.label}`}
          type="button"
          role="menuitem"
          className={joinClasses('mq-menu-item', item.danger && 'mq-menu-item--destructive')}
          aria-label={item.name}
          disabled={item.disabled}
          onClick={() => {
            onClose();
            item.onSelect();
          }}
        >
          {item.label}
        </button>
      ))}
    </div>
  );
}
