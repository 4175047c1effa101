// One titled list of changed files; each opens its patch.
import type { ReactNode } from 'react';
import { Button, Row } from '../kit';
import type { FileChange } from './api';
import { STATE_LETTERS } from './model';

export interface ChangeListProps {
  title: string;
  changes: readonly FileChange[];
  onOpen: (path: string) => void;
  actions?: (change: FileChange) => ReactNode;
}

export function ChangeList({ title, changes, onOpen, actions }: ChangeListProps) {
  if (changes.length === 0) return null;
  return (
    <div className="change-list">
      <h4 className="mq-label">{title}</h4>
      <ul>
        {changes.map((change) => (
          <Row as="li" small key={change.path} end={actions?.(change)}>
            <Button variant="ghost" size="sm" className="change" onClick={() => onOpen(change.path)}>
              <span className={`state ${change.state}`}>{STATE_LETTERS[change.state]}</span>
              <span className="path" title={change.path}>
                {change.path}
              </span>
            </Button>
          </Row>
        ))}
      </ul>
    </div>
  );
}
