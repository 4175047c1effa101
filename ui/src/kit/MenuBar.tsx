// The window's menu bar. It publishes the focus-return handle while it is mounted.
import { useEffect, useRef, useState } from 'react';
import { menuFocusReturn, type MenuChoice } from './menuFocusReturn';
import { isSeparator, isSubMenu, subMenuSlug, type Menu, type MenuItem } from './menuModel';
import { SubMenu } from './SubMenu';

export interface MenuBarProps {
  menus: readonly Menu[];
}

export function MenuBar({ menus }: MenuBarProps) {
  const [openMenu, setOpenMenuState] = useState<string | null>(null);
  const [openSub, setOpenSub] = useState<{ label: string; fromKeyboard: boolean } | null>(null);
  const lastChoice = useRef<MenuChoice | undefined>(undefined);
  const barRef = useRef<HTMLDivElement>(null);
  // The menu the pointer opened by moving onto its title, until the pointer leaves that title:
  // the click that usually follows the move keeps the menu open instead of toggling it shut.
  const hoverOpened = useRef<string | null>(null);

  // Whenever the open menu changes or closes, its submenu closes with it.
  const setOpenMenu = (label: string | null) => {
    setOpenMenuState(label);
    setOpenSub(null);
  };

  useEffect(
    () =>
      menuFocusReturn.publish({
        claim() {
          const choice = lastChoice.current;
          lastChoice.current = undefined;
          return choice;
        },
        restore(choice) {
          setOpenMenuState(null);
          setOpenSub(null);
          queueMicrotask(() => document.getElementById(`menu-trigger-${choice.menu}`)?.focus());
        },
      }),
    [],
  );

  useEffect(() => {
    if (openMenu === null) return undefined;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      if (openSub) {
        document.getElementById(`menu-subtrigger-${subMenuSlug(openSub.label)}`)?.focus();
        setOpenSub(null);
        return;
      }
      const focusWasInside = barRef.current?.contains(document.activeElement) ?? false;
      setOpenMenuState(null);
      if (focusWasInside) document.getElementById(`menu-trigger-${openMenu}`)?.focus();
    };
    const onPointerDown = (event: PointerEvent) => {
      if (event.target instanceof Node && barRef.current?.contains(event.target)) return;
      setOpenMenuState(null);
      setOpenSub(null);
    };
    window.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('pointerdown', onPointerDown);
    return () => {
      window.removeEventListener('keydown', onKeyDown, true);
      window.removeEventListener('pointerdown', onPointerDown);
    };
  }, [openMenu, openSub]);

  const choose = (menu: string, item: MenuItem, submenu?: string) => {
    lastChoice.current = submenu === undefined ? { menu, item: item.label } : { menu, submenu, item: item.label };
    setOpenMenu(null);
    item.onSelect();
  };

  return (
    <div className="menu-bar" role="menubar" ref={barRef}>
      {menus.map((menu) => {
        const open = openMenu === menu.label;
        return (
          <div className="menu" key={menu.label}>
            <button
              type="button"
              id={`menu-trigger-${menu.label}`}
              className={open ? 'menu-title open' : 'menu-title'}
              aria-haspopup="menu"
              aria-expanded={open}
              aria-controls={open ? `menu-panel-${menu.label}` : undefined}
              onClick={() => {
                lastChoice.current = undefined;
                const justOpened = open && hoverOpened.current === menu.label;
                hoverOpened.current = null;
                if (!justOpened) setOpenMenu(open ? null : menu.label);
              }}
              onPointerEnter={() => {
                if (openMenu === null || open) return;
                hoverOpened.current = menu.label;
                setOpenMenu(menu.label);
              }}
              onPointerLeave={() => {
                if (hoverOpened.current === menu.label) hoverOpened.current = null;
              }}
            >
              {menu.label}
            </button>
            {open && (
              <div
                className="mq-menu menu-items"
                role="menu"
                id={`menu-panel-${menu.label}`}
                aria-labelledby={`menu-trigger-${menu.label}`}
              >
                {menu.items.map((entry, index) => {
                  if (isSeparator(entry)) {
                    return <div key={`separator-${index}`} className="menu-separator" role="separator" />;
                  }
                  if (isSubMenu(entry)) {
                    return (
                      <SubMenu
                        key={entry.label}
                        entry={entry}
                        open={openSub?.label === entry.label}
                        fromKeyboard={openSub?.label === entry.label && openSub.fromKeyboard}
                        onOpen={(fromKeyboard) => setOpenSub({ label: entry.label, fromKeyboard })}
                        onClose={() => setOpenSub(null)}
                        onChoose={(item) => choose(menu.label, item, entry.label)}
                      />
                    );
                  }
                  return (
                    <button
                      key={entry.label}
                      type="button"
                      role="menuitem"
                      className="mq-menu-item"
                      disabled={entry.disabled}
                      onPointerEnter={() => setOpenSub(null)}
                      onClick={() => choose(menu.label, entry)}
                    >
                      {entry.label}
                    </button>
                  );
                })}
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
