// A task's identifiers: a listbox whose arrows move the one focusable option, wrapping at both
// ends, each identifier with its class and its run button.
import { useRef, useState, type KeyboardEvent } from 'react';
import { translate } from '../i18n/translate';
import { IconButton } from '../kit';
import type { Task } from './types';

export interface IdentifierClass {
  kind: string;
  /** The repository an undeclared-repository identifier names. */
  repository?: unknown;
}

const TONES: Readonly<Record<string, string>> = { governance: 'governance', governed: 'implementation' };

export function classWhat(identifierClass: IdentifierClass): string {
  switch (identifierClass.kind) {
    case 'governance':
    case 'governed':
    case 'noProject':
    case 'noModel':
    case 'noTask':
    case 'ambiguous':
      return translate(`identifierClass.${identifierClass.kind}`);
    case 'undeclaredRepo':
      return translate('identifierClass.undeclaredRepo', { repo: String(identifierClass.repository ?? '') });
    default:
      return identifierClass.kind;
  }
}

export interface IdentifierListProps {
  task: Task;
  identifierClass?: (task: Task, identifier: string) => IdentifierClass;
  onRunIdentifier?: (task: Task, identifier: string) => void;
  runIdentifierBlocked?: (task: Task) => string | null | undefined;
}

export function IdentifierList({ task, identifierClass, onRunIdentifier, runIdentifierBlocked }: IdentifierListProps) {
  const identifiers = task.identifiers ?? [];
  const [selected, setSelected] = useState(0);
  const options = useRef<(HTMLLIElement | null)[]>([]);
  const move = (event: KeyboardEvent) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    const count = identifiers.length;
    const next = (selected + (event.key === 'ArrowDown' ? 1 : count - 1)) % count;
    setSelected(next);
    options.current[next]?.focus();
  };
  const blocked = onRunIdentifier ? (runIdentifierBlocked?.(task) ?? undefined) : undefined;
  return (
    <ul className="task-identifiers" role="listbox" aria-label={translate('task.identifiersOf', { task: task.text })} onKeyDown={move}>
      {identifiers.map((identifier, index) => {
        const known = identifierClass?.(task, identifier);
        const what = known ? classWhat(known) : undefined;
        return (
          <li
            key={identifier}
            ref={(element) => {
              options.current[index] = element;
            }}
            role="option"
            aria-selected={index === selected}
            tabIndex={index === selected ? 0 : -1}
            aria-label={what !== undefined ? translate('identifierClass.of', { identifier, what }) : undefined}
            title={what}
            onFocus={() => setSelected(index)}
          >
            <code className="identifier" data-class={known ? TONES[known.kind] : undefined}>
              {identifier}
            </code>
            {onRunIdentifier && (
              <span className="run-identifier" title={blocked ?? translate('task.runIdentifier')}>
                <IconButton
                  icon="development"
                  size="sm"
                  tabIndex={-1}
                  disabled={Boolean(blocked)}
                  label={
                    blocked ? translate('task.runIdentifierBlocked', { identifier, reason: blocked }) : translate('task.runIdentifierOf', { identifier })
                  }
                  onClick={() => onRunIdentifier(task, identifier)}
                />
              </span>
            )}
          </li>
        );
      })}
    </ul>
  );
}
