// The path of one dependency arrow of the task graph. Between neighbouring columns a curve
// through the gap is enough; an arrow that spans columns (or runs back, in a cut cycle) would
// pass under the boxes between and read as a chain through them, so it leaves through the gap
// beside its start, runs along a lane that no box of the columns it crosses sits on, and comes
// down the gap before its end.
import { GRAPH } from './graphLayout';

export interface Point {
  x: number;
  y: number;
}

export interface Cell {
  column: number;
  row: number;
}

export type EdgeRoute = { kind: 'curve'; from: Point; to: Point } | { kind: 'lane'; points: Point[] };

/** The box of a node at `cell`, in drawing coordinates. */
export function nodeBox(cell: Cell, node: { w: number; h: number }): { x: number; y: number; w: number; h: number } {
  return {
    x: GRAPH.marginX + cell.column * (node.w + GRAPH.columnGap),
    y: GRAPH.marginY + cell.row * (node.h + GRAPH.rowGap),
    w: node.w,
    h: node.h,
  };
}

/**
 * The route of the arrow from `dependency` to `dependent`, given every node's cell. Lanes are the
 * middle lines of rows whose boxes are absent from every column crossed, and the channels above,
 * between and below the rows (always free); the one nearest both ends wins, the upper on a tie.
 */
export function routeEdge(dependency: Cell, dependent: Cell, cells: readonly Cell[], node: { w: number; h: number }): EdgeRoute {
  const start = nodeBox(dependency, node);
  const end = nodeBox(dependent, node);
  const from = { x: start.x + node.w, y: start.y + node.h / 2 };
  const to = { x: end.x, y: end.y + node.h / 2 };
  if (dependent.column === dependency.column + 1) return { kind: 'curve', from, to };

  const crossed =
    dependent.column > dependency.column
      ? (column: number) => column > dependency.column && column < dependent.column
      : (column: number) => column >= dependent.column && column <= dependency.column;
  const rowPitch = node.h + GRAPH.rowGap;
  const rows = cells.reduce((most, cell) => Math.max(most, cell.row + 1), 0);
  const lanes: number[] = [];
  for (let row = 0; row <= rows; row += 1) lanes.push(GRAPH.marginY + row * rowPitch - GRAPH.rowGap / 2);
  for (let row = 0; row < rows; row += 1) {
    if (!cells.some((cell) => cell.row === row && crossed(cell.column))) lanes.push(GRAPH.marginY + row * rowPitch + node.h / 2);
  }
  const cost = (lane: number) => Math.abs(lane - from.y) + Math.abs(lane - to.y);
  const lane = lanes.reduce((best, candidate) =>
    cost(candidate) < cost(best) || (cost(candidate) === cost(best) && candidate < best) ? candidate : best,
  );

  const out = from.x + GRAPH.columnGap / 2;
  const down = to.x - GRAPH.columnGap / 2;
  const points = [from, { x: out, y: from.y }, { x: out, y: lane }, { x: down, y: lane }, { x: down, y: to.y }, to];
  // Corners that are no corners (a lane at the height of an end) would only round into nothing.
  const kept = points.filter((point, index) => {
    const before = points[index - 1];
    const after = points[index + 1];
    if (!before || !after) return true;
    return !((before.x === point.x && point.x === after.x) || (before.y === point.y && point.y === after.y));
  });
  return { kind: 'lane', points: kept };
}

const CORNER = 6;

/** SVG path data of a route; a lane's corners are rounded a little. */
export function routePathData(route: EdgeRoute): string {
  if (route.kind === 'curve') {
    const { from, to } = route;
    const middle = (from.x + to.x) / 2;
    return `M${from.x},${from.y} C${middle},${from.y} ${middle},${to.y} ${to.x},${to.y}`;
  }
  const { points } = route;
  const first = points[0];
  if (!first) return '';
  let d = `M${first.x},${first.y}`;
  for (let index = 1; index < points.length; index += 1) {
    const point = points[index] as Point;
    const before = points[index - 1] as Point;
    const after = points[index + 1];
    if (!after) {
      d += ` L${point.x},${point.y}`;
      break;
    }
    const inLength = Math.hypot(point.x - before.x, point.y - before.y);
    const outLength = Math.hypot(after.x - point.x, after.y - point.y);
    const radius = Math.min(CORNER, inLength / 2, outLength / 2);
    const enter = { x: point.x - ((point.x - before.x) / inLength) * radius, y: point.y - ((point.y - before.y) / inLength) * radius };
    const leave = { x: point.x + ((after.x - point.x) / outLength) * radius, y: point.y + ((after.y - point.y) / outLength) * radius };
    d += ` L${enter.x},${enter.y} Q${point.x},${point.y} ${leave.x},${leave.y}`;
  }
  return d;
}
