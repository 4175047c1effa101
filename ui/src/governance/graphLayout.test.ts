import { describe, expect, it } from 'vitest';
import { fitSummary, graphSummary, layoutTaskGraph, pendingTasksWidthWanted, taskNodeSize } from './graphLayout';
import { pendingTask, piece } from './testing/records';

const place = (tasks: ReturnType<typeof pendingTask>[]) => {
  const layout = layoutTaskGraph(tasks);
  return {
    at: layout.nodes.map((node) => `${node.task.id}@${node.column},${node.row}`),
    edges: layout.edges,
    size: [layout.columns, layout.rows],
  };
};

describe('task graph layout', () => {
  it.each([
    ['B depends on A', [pendingTask({ id: 'A' }), pendingTask({ id: 'B', dependsOn: ['A'] })], ['A@0,0', 'B@1,0'], [[1, 0]], [2, 1]],
    [
      'a mutual dependency, cut where the walk meets its own path',
      [pendingTask({ id: 'A', dependsOn: ['B'] }), pendingTask({ id: 'B', dependsOn: ['A'] })],
      ['A@2,0', 'B@1,0'],
      [
        [0, 1],
        [1, 0],
      ],
      [3, 1],
    ],
    ['an unknown dependency', [pendingTask({ id: 'A', dependsOn: ['elsewhere'] })], ['A@0,0'], [], [1, 1]],
    [
      'a duplicated id, held by the first',
      [pendingTask({ id: 'A' }), pendingTask({ id: 'A', dependsOn: ['X'] }), pendingTask({ id: 'X' }), pendingTask({ id: 'C', dependsOn: ['A'] })],
      ['A@0,0', 'A@1,0', 'X@0,1', 'C@1,1'],
      [
        [1, 2],
        [3, 0],
      ],
      [2, 2],
    ],
    ['an empty piece', [], [], [], [0, 0]],
  ])('%s', (_, tasks, at, edges, size) => {
    expect(place(tasks)).toEqual({ at, edges, size });
  });

  it('sizes nodes alike, with room for the mark when any task of the piece is being implemented', () => {
    const tasks = [pendingTask({ id: 'A', kind: 'development' }), pendingTask({ id: 'B', kind: null, pending: false, status: 'done' })];
    expect(taskNodeSize(tasks, new Set())).toEqual({ w: 168, h: 92 });
    // "no class" + "done" + 2 + "implementing" + 2 = 28 characters.
    expect(taskNodeSize(tasks, new Set(['A']))).toEqual({ w: Math.ceil(64 + 28 * 7.2), h: 92 });
    expect(taskNodeSize([pendingTask({ id: 'X'.repeat(30) })], new Set()).w).toBe(Math.ceil(64 + 30 * 7.2));
  });

  it('asks for the widest piece plus 64, an empty piece counting as one column', () => {
    const wide = piece({ tasks: [pendingTask({ id: 'A' }), pendingTask({ id: 'B', dependsOn: ['A'] })] });
    expect(pendingTasksWidthWanted([piece(), wide], new Set())).toBe(2 * 24 + 2 * (168 + 42) - 42 + 64);
    expect(pendingTasksWidthWanted([piece({ empty: 'nothing-pending' })], new Set())).toBe(2 * 24 + 168 + 64);
    expect(pendingTasksWidthWanted([], new Set())).toBe(64);
  });

  it.each([
    ['  short \n text ', 168, 'short text'],
    [' \t ', 168, ''],
    ['x'.repeat(18), 168, 'x'.repeat(18)],
    ['x'.repeat(19), 168, `${'x'.repeat(17)}…`],
    ['abc', 20, '…'],
  ])('fits %j into a node %i wide', (summary, w, expected) => {
    expect(fitSummary(summary, w)).toBe(expected);
  });

  it('says each node with its status, or that there is nothing to draw', () => {
    const tasks = [pendingTask({ id: 'A', status: 'todo' }), pendingTask({ id: 'B', status: 'doing' })];
    expect(graphSummary(tasks, new Set(['B']))).toBe('A, todo; B, doing, being implemented right now');
    expect(graphSummary([], new Set())).toBe('no tasks to draw');
  });
});
