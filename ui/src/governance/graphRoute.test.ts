import { describe, expect, it } from 'vitest';
import { layoutTaskGraph, taskNodeSize } from './graphLayout';
import { nodeBox, routeEdge, routePathData, type EdgeRoute, type Point } from './graphRoute';
import { pendingTask } from './testing/records';

const task = (id: string, dependsOn: string[] = []) => pendingTask({ id, dependsOn });

// Points along the drawn line: the curve's cubic, or each lane segment cut in small steps.
function along(route: EdgeRoute): Point[] {
  const out: Point[] = [];
  if (route.kind === 'curve') {
    const { from, to } = route;
    const middle = (from.x + to.x) / 2;
    for (let step = 0; step <= 40; step += 1) {
      const t = step / 40;
      const u = 1 - t;
      out.push({
        x: u * u * u * from.x + 3 * u * u * t * middle + 3 * u * t * t * middle + t * t * t * to.x,
        y: u * u * u * from.y + 3 * u * u * t * from.y + 3 * u * t * t * to.y + t * t * t * to.y,
      });
    }
    return out;
  }
  route.points.forEach((point, index) => {
    const next = route.points[index + 1];
    if (!next) return out.push(point);
    for (let step = 0; step < 40; step += 1) {
      out.push({ x: point.x + ((next.x - point.x) * step) / 40, y: point.y + ((next.y - point.y) * step) / 40 });
    }
    return undefined;
  });
  return out;
}

const inside = (point: Point, box: { x: number; y: number; w: number; h: number }) =>
  point.x > box.x + 0.5 && point.x < box.x + box.w - 0.5 && point.y > box.y + 0.5 && point.y < box.y + box.h - 0.5;

describe('task graph edge routing', () => {
  it.each([
    ['T1 → T3 beside T1 → T2 → T3', [task('T1'), task('T2', ['T1']), task('T3', ['T1', 'T2'])]],
    ['a skip from the second row over a box in the first', [task('B'), task('A'), task('C', ['B']), task('D', ['A', 'C'])]],
    [
      'a skip over two columns holding boxes in both rows',
      [task('A'), task('X'), task('B', ['A']), task('Y', ['X']), task('C', ['B', 'Y']), task('D', ['A', 'C'])],
    ],
    ['a skip whose end’s row is free in the column between', [task('A'), task('B'), task('C', ['B']), task('Z', ['C']), task('D', ['A', 'C'])]],
    ['a mutual dependency, one arrow running back', [task('A', ['B']), task('B', ['A'])]],
    ['a task that depends on itself', [task('A', ['A'])]],
  ])('%s: no arrow passes through a box', (_, tasks) => {
    const layout = layoutTaskGraph(tasks);
    const size = taskNodeSize(tasks, new Set());
    const boxes = layout.nodes.map((node) => nodeBox(node, size));
    const crossings: string[] = [];
    for (const [dependent, dependency] of layout.edges) {
      const from = layout.nodes[dependency];
      const to = layout.nodes[dependent];
      if (!from || !to) continue;
      const route = routeEdge(from, to, layout.nodes, size);
      boxes.forEach((box, index) => {
        if (along(route).some((point) => inside(point, box)))
          crossings.push(`${from.task.id}→${to.task.id} through ${layout.nodes[index]?.task.id}`);
      });
    }
    expect(crossings).toEqual([]);
  });

  it('takes T1 → T3 round T2 and draws it from T1 to T3', () => {
    const size = { w: 168, h: 92 };
    const cells = [
      { column: 0, row: 0 },
      { column: 1, row: 0 },
      { column: 2, row: 0 },
    ];
    const route = routeEdge(cells[0]!, cells[2]!, cells, size);
    const t2 = nodeBox(cells[1]!, size);
    expect(route.kind).toBe('lane');
    expect(along(route).filter((point) => point.x > t2.x && point.x < t2.x + t2.w).every((point) => point.y < t2.y)).toBe(true);
    const d = routePathData(route);
    expect(d.startsWith(`M${24 + 168},${22 + 46} `)).toBe(true);
    expect(d.endsWith(` L${24 + 2 * 210},${22 + 46}`)).toBe(true);
  });

  it.each([
    ['neighbouring columns keep the curve', { column: 0, row: 0 }, { column: 1, row: 1 }, 'curve', 6],
    ['a skip along a free row stays straight', { column: 0, row: 1 }, { column: 2, row: 1 }, 'lane', 2],
  ])('%s', (_, from, to, kind, corners) => {
    const cells = [from, { column: 1, row: 0 }, to];
    const route = routeEdge(from, to, cells, { w: 168, h: 92 });
    expect(route.kind).toBe(kind);
    expect(route.kind === 'lane' ? route.points.length : 6).toBe(corners);
  });
});
