import { describe, expect, it } from 'vitest';
import { layoutTaskGraph, taskNodeSize } from './graphLayout';
import { graphEdges, nodeBox, routeEdge, routeEdges, routePathData, type Cell, type EdgeRoute, type Point } from './graphRoute';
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

const name = (cell: Cell | undefined) => (cell as { task?: { id: string } } | undefined)?.task?.id ?? '?';
const edgeName = (edge: readonly [Cell, Cell] | undefined) => `${name(edge?.[0])}→${name(edge?.[1])}`;
const segments = (points: readonly Point[]) => points.slice(1).map((point, index) => [points[index] as Point, point] as const);

// How long a stretch two straight segments draw together: only collinear ones, horizontal or vertical;
// negative for collinear ones that leave a gap of that length between them.
function sharedLength([a, b]: readonly [Point, Point], [c, d]: readonly [Point, Point]): number {
  const overlap = (p: number, q: number, r: number, s: number) => Math.min(Math.max(p, q), Math.max(r, s)) - Math.max(Math.min(p, q), Math.min(r, s));
  if (a.y === b.y && c.y === d.y && Math.abs(a.y - c.y) < 0.5) return overlap(a.x, b.x, c.x, d.x);
  if (a.x === b.x && c.x === d.x && Math.abs(a.x - c.x) < 0.5) return overlap(a.y, b.y, c.y, d.y);
  return -Infinity;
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
    const edges = graphEdges(layout);
    routeEdges(edges, layout.nodes, size).forEach((route, edge) => {
      boxes.forEach((box, index) => {
        if (along(route).some((point) => inside(point, box))) crossings.push(`${name(edges[edge]?.[0])}→${name(edges[edge]?.[1])} through ${layout.nodes[index]?.task.id}`);
      });
    });
    expect(crossings).toEqual([]);
  });

  it.each([
    // A and B in the first column, X and Y filling the second, C and D in the third.
    ['two skips that cross over a full middle column', [task('A'), task('B'), task('X', ['A']), task('Y', ['B']), task('C', ['Y', 'B']), task('D', ['X', 'A'])]],
    ['three skips over a full middle column', [task('A'), task('B'), task('E'), task('X', ['A']), task('Y', ['B']), task('Z', ['E']), task('C', ['Y', 'B']), task('D', ['X', 'A']), task('F', ['Z', 'E', 'A'])]],
    ['two skips from one task over two columns', [task('A'), task('B', ['A']), task('C', ['B']), task('D', ['C', 'A']), task('E', ['C', 'A'])]],
    ['skips and a cycle cut', [task('A', ['C']), task('B', ['A']), task('C', ['B']), task('D', ['C', 'A'])]],
    // P → R turns down the gap before R's column where Q → S comes out onto the same channel.
    [
      'one skip turning down where the next comes out',
      [task('P'), task('U'), task('Q', ['P']), task('V', ['U']), task('W', ['Q']), task('R', ['V', 'P']), task('X', ['R']), task('S', ['W', 'Q'])],
    ],
  ])('%s: no two arrows draw the same stretch of line or meet end to end', (_, tasks) => {
    const layout = layoutTaskGraph(tasks);
    const size = taskNodeSize(tasks, new Set());
    const edges = graphEdges(layout);
    const routes = routeEdges(edges, layout.nodes, size);
    const shared: string[] = [];
    routes.forEach((first, a) => {
      routes.forEach((second, b) => {
        if (b <= a || first.kind !== 'lane' || second.kind !== 'lane') return;
        segments(first.points).forEach((one, i) => {
          segments(second.points).forEach((other, j) => {
            // Arrows from one task leave its box at one point, and arrows into one task arrive at one.
            const sameStart = i === 0 && j === 0 && edges[a]?.[0] === edges[b]?.[0];
            const sameEnd = i === first.points.length - 2 && j === second.points.length - 2 && edges[a]?.[1] === edges[b]?.[1];
            // Touching at a point is enough to read as one line that goes on.
            if (!sameStart && !sameEnd && sharedLength(one, other) > -0.5) shared.push(`${edgeName(edges[a])} and ${edgeName(edges[b])} meet on ${JSON.stringify(one)}`);
          });
        });
      });
    });
    expect(shared).toEqual([]);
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
