// Check lists, editable row lists and section headers.
import type { ReactNode } from 'react';
import { Button, IconButton } from './Button';
import { joinClasses } from './joinClasses';

export interface ChecklistItem {
  id: string;
  label: ReactNode;
  checked: boolean;
  disabled?: boolean;
  detail?: ReactNode;
  note?: ReactNode;
}

export interface ChecklistProps {
  items: readonly ChecklistItem[];
  onToggle: (id: string, checked: boolean) => void;
  label: string;
  className?: string;
}

export function Checklist({ items, onToggle, label, className }: ChecklistProps) {
  return (
    <ul className={joinClasses('mq-checklist', className)} aria-label={label}>
      {items.map((item) => (
        <li key={item.id} className="mq-checklist-item">
          <label className="mq-check">
            <input
              type="checkbox"
              className="mq-check-input"
              checked={item.checked}
              disabled={item.disabled}
              onChange={(event) => onToggle(item.id, event.target.checked)}
            />
            <span className="mq-check-label mq-checklist-name">{item.label}</span>
            {item.detail && <code className="mq-mono mq-checklist-detail">{item.detail}</code>}
            {item.note && <span className="mq-checklist-note mq-caption">{item.note}</span>}
          </label>
        </li>
      ))}
    </ul>
  );
}

export interface RepeatableRow {
  key: string;
  content: ReactNode;
}

export interface RepeatableRowsProps {
  rows: readonly RepeatableRow[];
  onRemove?: (key: string) => void;
  onAdd?: () => void;
  addLabel?: string;
  removeLabel: string | ((key: string) => string);
  label?: string;
  disabled?: boolean;
  className?: string;
}

export function RepeatableRows({ rows, onRemove, onAdd, addLabel, removeLabel, label, disabled, className }: RepeatableRowsProps) {
  return (
    <div className={joinClasses('mq-repeatable', className)} role={label ? 'group' : undefined} aria-label={label}>
      {rows.map((row) => (
        <div key={row.key} className="mq-repeatable-row">
          {row.content}
          {onRemove && (
            <IconButton
              icon="close"
              size="sm"
              label={typeof removeLabel === 'function' ? removeLabel(row.key) : removeLabel}
              disabled={disabled}
              onClick={() => onRemove(row.key)}
            />
          )}
        </div>
      ))}
      {onAdd && (
        <Button size="sm" variant="ghost" icon="plus" disabled={disabled} onClick={onAdd}>
          {addLabel}
        </Button>
      )}
    </div>
  );
}

export interface PanelHeaderProps {
  id?: string;
  title: ReactNode;
  actions?: ReactNode;
  collapsed?: boolean;
  onToggle?: () => void;
  toggleLabel?: string;
  className?: string;
}

export function PanelHeader({ id, title, actions, collapsed = false, onToggle, toggleLabel = '', className }: PanelHeaderProps) {
  return (
    <header className={joinClasses('mq-panel-header', collapsed && 'is-collapsed', className)}>
      <span id={id} className="mq-label mq-panel-title">
        {title}
      </span>
      {!collapsed && actions && <span className="mq-panel-actions">{actions}</span>}
      {onToggle && (
        <IconButton icon="collapse" size="sm" label={toggleLabel} aria-expanded={!collapsed} onClick={onToggle} />
      )}
    </header>
  );
}
