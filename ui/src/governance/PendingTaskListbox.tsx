// One piece's tasks as a listbox: a roving tab stop, the arrows choosing the next selectable
// option with wrap-around, and options that cannot be chosen left inert.
import { useRef, type KeyboardEvent } from 'react';
import { Row } from '../kit';
import { readinessText } from './reasons';

export interface ListedTask {
  id: string;
  summary: string;
  status: string;
  ready: boolean;
  blockedBy: string[];
}

export interface PendingTaskListboxProps<T extends ListedTask> {
  label: string;
  tasks: readonly T[];
  /** The index of the chosen task in this list, when the choice is here. */
  chosen: number | undefined;
  selectable: (task: T) => boolean;
  finished?: (task: T) => boolean;
  onChoose: (index: number) => void;
}

export function PendingTaskListbox<T extends ListedTask>({ label, tasks, chosen, selectable, finished, onChoose }: PendingTaskListboxProps<T>) {
  const list = useRef<HTMLDivElement>(null);
  const free = tasks.map((task) => selectable(task));
  const tabStop = chosen ?? free.indexOf(true);

  const choose = (index: number) => {
    onChoose(index);
    list.current?.querySelectorAll<HTMLElement>('[role="option"]')[index]?.focus();
  };

  const onKeyDown = (index: number, event: KeyboardEvent<HTMLElement>) => {
    if (event.key === ' ' || event.key === 'Enter') {
      event.preventDefault();
      if (free[index]) choose(index);
      return;
    }
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    if (chosen === undefined && free[index]) {
      choose(index);
      return;
    }
    const step = event.key === 'ArrowDown' ? 1 : -1;
    for (let distance = 1; distance <= tasks.length; distance += 1) {
      const next = (((index + step * distance) % tasks.length) + tasks.length) % tasks.length;
      if (free[next]) {
        choose(next);
        return;
      }
    }
  };

  return (
    <div ref={list} className="tasks" role="listbox" aria-label={label}>
      {tasks.map((task, index) => (
        <Row
          key={`${index}:${task.id}`}
          role="option"
          wrap
          aria-selected={index === chosen}
          selected={index === chosen}
          inert={!free[index]}
          tabIndex={index === tabStop ? 0 : -1}
          start={<span className="mq-mono">{task.id}</span>}
          end={<span className="mq-caption">{task.status}</span>}
          below={!task.ready && finished?.(task) !== true ? <span className="mq-caption">{readinessText(task, 'line')}</span> : undefined}
          onClick={() => {
            if (free[index]) choose(index);
          }}
          onKeyDown={(event: KeyboardEvent<HTMLElement>) => onKeyDown(index, event)}
        >
          {task.summary}
        </Row>
      ))}
    </div>
  );
}
