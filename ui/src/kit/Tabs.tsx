// Tab strips: a real tab list with keyboard handling, and a strip of plain buttons.
import { forwardRef, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';
import { IconButton } from './Button';
import { Icon } from './Icon';
import type { IconName } from './icons';
import { joinClasses } from './joinClasses';
import { Badge } from './typography';

export interface TabItem {
  id: string;
  tabId?: string;
  label: ReactNode;
  icon?: IconName;
  suffix?: ReactNode;
  count?: number;
  countClassName?: string;
  actions?: ReactNode;
  selected?: boolean;
  onSelect?: () => void;
  onClose?: () => void;
  closeLabel?: string;
  closeClassName?: string;
  controls?: string;
  ariaLabel?: string;
  title?: string;
  className?: string;
}

export type TabsVariant = 'stage' | 'bottom';

export interface TabsProps {
  items: readonly TabItem[];
  variant?: TabsVariant;
  as?: 'tab' | 'button';
  label?: string;
  roving?: boolean;
  closeAs?: 'button' | 'mark';
  className?: string;
}

function TabContent({ item }: { item: TabItem }) {
  return (
    <>
      {item.icon && <Icon name={item.icon} small />}
      <span className="mq-tab-label">{item.label}</span>
      {item.suffix !== undefined && item.suffix !== null && <span className="mq-tab-suffix">{item.suffix}</span>}
      {item.count !== undefined && item.count > 0 && (
        <Badge className={joinClasses('mq-tab-count', item.countClassName)}>{item.count}</Badge>
      )}
    </>
  );
}

function closeClick(item: TabItem) {
  return (event: MouseEvent) => {
    // Closing a tab does not select it first.
    event.stopPropagation();
    item.onClose?.();
  };
}

function CloseButton({ item }: { item: TabItem }) {
  return (
    <IconButton
      icon="close"
      size="sm"
      label={item.closeLabel ?? ''}
      className={joinClasses('mq-tab-close', item.closeClassName)}
      onClick={closeClick(item)}
    />
  );
}

const ROVING_KEYS = new Set(['ArrowRight', 'ArrowLeft', 'Home', 'End']);

export const Tabs = forwardRef<HTMLDivElement, TabsProps>(function Tabs(
  { items, variant = 'stage', as = 'tab', label, roving = false, closeAs = 'button', className },
  ref,
) {
  if (as === 'button') return <ButtonTabs ref={ref} items={items} variant={variant} className={className} />;

  const onKeyDown = (event: KeyboardEvent<HTMLSpanElement>, index: number) => {
    const item = items[index];
    if (!item) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      item.onSelect?.();
      return;
    }
    if (event.key === 'Delete' && closeAs === 'mark') {
      if (!item.onClose) return;
      event.preventDefault();
      item.onClose();
      return;
    }
    if (!roving || !ROVING_KEYS.has(event.key) || items.length === 0) return;
    const last = items.length - 1;
    const target =
      event.key === 'Home' ? 0 : event.key === 'End' ? last : event.key === 'ArrowRight' ? (index === last ? 0 : index + 1) : index === 0 ? last : index - 1;
    event.preventDefault();
    items[target]?.onSelect?.();
    const strip = event.currentTarget.parentElement;
    const tabs = strip ? Array.from(strip.children).filter((child) => child.getAttribute('role') === 'tab') : [];
    (tabs[target] as HTMLElement | undefined)?.focus();
  };

  return (
    <div ref={ref} role="tablist" aria-label={label} className={joinClasses('mq-tabs', `mq-tabs--${variant}`, className)}>
      {items.map((item, index) => (
        <span
          key={item.id}
          id={item.tabId}
          role="tab"
          aria-selected={item.selected === true}
          aria-controls={item.controls}
          aria-label={item.ariaLabel}
          title={item.title}
          aria-keyshortcuts={closeAs === 'mark' && item.onClose ? 'Delete' : undefined}
          tabIndex={item.selected === true ? 0 : -1}
          className={joinClasses('mq-tab', item.selected && 'is-selected', item.className)}
          onClick={() => item.onSelect?.()}
          onKeyDown={(event) => onKeyDown(event, index)}
        >
          <TabContent item={item} />
          {item.actions}
          {item.onClose &&
            (closeAs === 'mark' ? (
              <span
                className="mq-tab-close mq-tab-close--mark"
                aria-hidden="true"
                title={item.closeLabel}
                onClick={closeClick(item)}
              >
                <Icon name="close" small />
              </span>
            ) : (
              <CloseButton item={item} />
            ))}
        </span>
      ))}
    </div>
  );
});

export interface ButtonTabsProps {
  items: readonly TabItem[];
  variant?: TabsVariant;
  className?: string;
}

/** The same strip without tab roles: each tab is a native button. */
export const ButtonTabs = forwardRef<HTMLDivElement, ButtonTabsProps>(function ButtonTabs({ items, variant = 'stage', className }, ref) {
  return (
    <div ref={ref} className={joinClasses('mq-tabs', `mq-tabs--${variant}`, className)}>
      {items.map((item) => {
        const tabClasses = joinClasses('mq-tab', item.selected && 'is-selected', item.className);
        const plain = !item.actions && !item.onClose;
        const button = (
          <button
            key={plain ? item.id : undefined}
            type="button"
            aria-label={item.ariaLabel}
            title={item.title}
            className={plain ? tabClasses : undefined}
            onClick={() => item.onSelect?.()}
          >
            <TabContent item={item} />
          </button>
        );
        if (plain) return button;
        return (
          <span key={item.id} className={tabClasses}>
            {button}
            {item.actions}
            {item.onClose && (
              <CloseButton item={item} />
            )}
          </span>
        );
      })}
    </div>
  );
});
