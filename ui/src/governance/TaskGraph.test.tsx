import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { layoutTaskGraph, taskNodeSize } from './graphLayout';
import { graphEdges, routeEdges, routePathData } from './graphRoute';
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

  it('draws every arrow the router returns, crossing skips apart', () => {
    const ids: [string, string[]][] = [['A', []], ['B', []], ['X', ['A']], ['Y', ['B']], ['C', ['Y', 'B']], ['D', ['X', 'A']]];
    const tasks = ids.map(([id, dependsOn]) => pendingTask({ id, dependsOn }));
    const { container } = render(<TaskGraph piece={piece({ tasks })} chosen={undefined} implementing={new Set()} />);
    const layout = layoutTaskGraph(tasks);
    const wanted = routeEdges(graphEdges(layout), layout.nodes, taskNodeSize(tasks, new Set())).map(routePathData);
    const drawn = [...container.querySelectorAll('path.task-edge')].map((path) => path.getAttribute('d'));
    expect(drawn).toEqual(wanted);
    expect(new Set(drawn).size).toBe(drawn.length);
  });

  it('draws an empty piece one column and one row wide', () => {
    render(<TaskGraph piece={piece()} chosen={undefined} implementing={new Set()} />);
    const image = screen.getByRole('img', { name: 'Dependency graph of the pending tasks of auth: no tasks to draw' });
    expect(image).toHaveAttribute('width', String(2 * 24 + 168));
    expect(image).toHaveAttribute('height', String(2 * 22 + 92));
  });
});
