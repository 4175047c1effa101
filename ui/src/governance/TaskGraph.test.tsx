import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { TaskGraph } from './TaskGraph';
import { pendingTask, piece } from './testing/records';

describe('task graph', () => {
  it('marks only the task being implemented, with a done status left of the mark', () => {
    const a = pendingTask({ id: 'A', kind: 'governance' });
    const b = pendingTask({ id: 'B', dependsOn: ['A'], pending: false, status: 'done', ready: false });
    const { container } = render(<TaskGraph piece={piece({ tasks: [a, b] })} chosen={a} implementing={new Set(['B'])} />);
    expect(screen.getByRole('img')).toHaveAttribute(
      'aria-label',
      'Dependency graph of the pending tasks of auth: A, todo; B, done, being implemented right now',
    );
    const nodes = [...container.querySelectorAll('g.task-node')];
    expect(nodes.map((node) => node.getAttribute('class'))).toEqual([
      'task-node ready is-governance chosen',
      'task-node waiting is-development implementing done',
    ]);
    expect(container.querySelectorAll('.task-node-mark')).toHaveLength(1);
    const w = Number(container.querySelector('.task-node-box')?.getAttribute('width'));
    const status = container.querySelector('.task-node-status');
    expect(Number(status?.getAttribute('x'))).toBeCloseTo(w - 16 - 14 * 7.2);
    expect(container.querySelectorAll('path.task-edge')).toHaveLength(1);
  });

  it('draws an empty piece one column and one row wide', () => {
    render(<TaskGraph piece={piece()} chosen={undefined} implementing={new Set()} />);
    const image = screen.getByRole('img', { name: 'Dependency graph of the pending tasks of auth: no tasks to draw' });
    expect(image).toHaveAttribute('width', String(2 * 24 + 168));
    expect(image).toHaveAttribute('height', String(2 * 22 + 92));
  });
});
