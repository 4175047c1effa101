// One submenu entry of a menu bar panel.
import { useEffect, useRef, type KeyboardEvent } from 'react';
import { Icon } from './Icon';
import { isSeparator, subMenuSlug, type MenuItem, type SubMenuEntry } from './menuModel';

export interface SubMenuProps {
  entry: SubMenuEntry;
  open: boolean;
  fromKeyboard: boolean;
  onOpen: (fromKeyboard: boolean) => void;
  onClose: () => void;
  onChoose: (item: MenuItem) => void;
}

export function SubMenu({ entry, open, fromKeyboard, onOpen, onClose, onChoose }: SubMenuProps) {
  const slug = subMenuSlug(entry.label);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open || !fromKeyboard) return;
    panelRef.current?.querySelector<HTMLButtonElement>('button:not([disabled])')?.focus();
  }, [open, fromKeyboard]);

  const onTriggerKeyDown = (event: KeyboardEvent) => {
    if (entry.disabled || (event.key !== 'ArrowRight' && event.key !== 'Enter')) return;
    event.preventDefault();
    onOpen(true);
  };

  const onPanelKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'ArrowLeft') return;
    event.preventDefault();
    event.stopPropagation();
    triggerRef.current?.focus();
    onClose();
  };

  return (
    <div className="menu-sub">
      <button
        ref={triggerRef}
        type="button"
        role="menuitem"
        className="mq-menu-item"
        id={`menu-subtrigger-${slug}`}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? `menu-subpanel-${slug}` : undefined}
        disabled={entry.disabled}
        onClick={() => onOpen(false)}
        onPointerEnter={() => {
          if (!entry.disabled) onOpen(false);
        }}
        onKeyDown={onTriggerKeyDown}
      >
        {entry.label}
        <Icon name="chevron" small className="menu-caret" />
      </button>
      {open && (
        <div
          ref={panelRef}
          className="mq-menu menu-items menu-sub-items"
          role="menu"
          id={`menu-subpanel-${slug}`}
          aria-labelledby={`menu-subtrigger-${slug}`}
          onKeyDown={onPanelKeyDown}
        >
          {entry.items.map((item, index) =>
            isSeparator(item) ? (
              <div key={`separator-${index}`} className="menu-separator" role="separator" />
            ) : (
              <button
                key={item.label}
                type="button"
                role="menuitem"
                className="mq-menu-item"
                disabled={item.disabled}
                onClick={() => onChoose(item)}
              >
                {item.label}
              </button>
            ),
          )}
        </div>
      )}
    </div>
  );
}
