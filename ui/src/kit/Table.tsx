// The data table.
import type { KeyboardEvent, MouseEvent, ReactNode } from 'react';
import { joinClasses } from './joinClasses';

export interface TableRow {
  key: string;
  cells: readonly ReactNode[];
  selected?: boolean;
  onClick?: (event?: MouseEvent) => void;
}

export interface TableProps {
  caption?: ReactNode;
  head?: readonly ReactNode[];
  rows: readonly TableRow[];
  rowHeader?: boolean;
  label?: string;
  className?: string;
}

function rowKeyDown(row: TableRow) {
  return (event: KeyboardEvent<HTMLTableRowElement>) => {
    // Only the row itself: Enter or Space in a control inside it belongs to that control.
    if (event.target !== event.currentTarget || (event.key !== 'Enter' && event.key !== ' ')) return;
    event.preventDefault();
    row.onClick?.();
  };
}

export function Table({ caption, head, rows, rowHeader = false, label, className }: TableProps) {
  return (
    <table className={joinClasses('mq-table', className)} aria-label={label}>
      {caption && <caption className="mq-label">{caption}</caption>}
      {head && (
        <thead>
          <tr>
            {head.map((cell, index) => (
              <th key={index} scope="col">
                {cell}
              </th>
            ))}
          </tr>
        </thead>
      )}
      <tbody>
        {rows.map((row) => (
          <tr
            key={row.key}
            className={row.selected ? 'is-selected' : undefined}
            aria-selected={row.selected === undefined ? undefined : row.selected}
            tabIndex={row.onClick ? 0 : undefined}
            onClick={row.onClick ? (event) => row.onClick?.(event) : undefined}
            onKeyDown={row.onClick ? rowKeyDown(row) : undefined}
          >
            {row.cells.map((cell, index) =>
              rowHeader && index === 0 ? (
                <th key={index} scope="row">
                  {cell}
                </th>
              ) : (
                <td key={index}>{cell}</td>
              ),
            )}
          </tr>
        ))}
      </tbody>
    </table>
  );
}
