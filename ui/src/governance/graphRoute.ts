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

// A lane edge before it gets its own track: its ends, the lane's height and the two gap lines.
interface LanePlan {
  from: Point;
  to: Point;
  lane: number;
  out: number;
  down: number;
}

type Plan = { kind: 'curve'; from: Point; to: Point } | ({ kind: 'lane' } & LanePlan);

/**
 * Lanes are the middle lines of rows whose boxes are absent from every column crossed, and the
 * channels above, between and below the rows (always free); the one nearest both ends wins, the
 * upper on a tie.
 */
function plan(dependency: Cell, dependent: Cell, cells: readonly Cell[], node: { w: number; h: number }): Plan {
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
  return { kind: 'lane', from, to, lane, out: from.x + GRAPH.columnGap / 2, down: to.x - GRAPH.columnGap / 2 };
}

// How far apart two arrows that would run on one line are drawn, and how far a track may leave its
// line: a channel between rows is rowGap high and a gap between columns columnGap wide, and a
// track stays clear of the boxes on either side with room for a rounded corner.
const TRACK_STEP = 5;
const LANE_ROOM = GRAPH.rowGap / 2 - 3;
const GAP_ROOM = GRAPH.columnGap / 2 - 9;

/** The offset of track `index` (0, +1, −1, +2, −2 … steps) among `count` tracks on a line with `room` either side. */
function trackOffset(index: number, count: number, room: number): number {
  const side = Math.ceil((count - 1) / 2);
  const step = side === 0 ? 0 : Math.min(TRACK_STEP, room / side);
  const rank = Math.ceil(index / 2);
  return (index % 2 === 1 ? 1 : -1) * rank * step;
}

// Spans that only touch count too: two stretches of one line that meet end to end, or at the corner
// where one arrow turns off a line that another comes onto, read as one arrow going on.
const meets = (a: readonly [number, number], b: readonly [number, number]) =>
  Math.min(a[1], b[1]) - Math.max(a[0], b[0]) > -0.5;
const span = (a: number, b: number): [number, number] => [Math.min(a, b), Math.max(a, b)];

/**
 * Gives each stretch its track on the line it runs along: stretches of one line whose spans overlap
 * or touch get different tracks (the least free one, in the order given). Returns the offsets, in order.
 */
function assignTracks(stretches: readonly { line: number; span: [number, number] }[], room: number): number[] {
  const tracks: number[] = [];
  const groups = new Map<number, number[]>();
  stretches.forEach((stretch, index) => groups.set(stretch.line, [...(groups.get(stretch.line) ?? []), index]));
  const offsets: number[] = stretches.map(() => 0);
  for (const group of groups.values()) {
    group.forEach((member, position) => {
      const span = (stretches[member] as { span: [number, number] }).span;
      const taken = new Set(group.slice(0, position).filter((other) => meets(span, (stretches[other] as { span: [number, number] }).span)).map((other) => tracks[other]));
      let track = 0;
      while (taken.has(track)) track += 1;
      tracks[member] = track;
    });
    const count = Math.max(...group.map((member) => (tracks[member] ?? 0) + 1));
    for (const member of group) offsets[member] = trackOffset(tracks[member] ?? 0, count, room);
  }
  return offsets;
}

function lanePoints({ from, to, lane, out, down }: LanePlan): Point[] {
  const points = [from, { x: out, y: from.y }, { x: out, y: lane }, { x: down, y: lane }, { x: down, y: to.y }, to];
  // Corners that are no corners (a lane at the height of an end) would only round into nothing.
  return points.filter((point, index) => {
    const before = points[index - 1];
    const after = points[index + 1];
    if (!before || !after) return true;
    return !((before.x === point.x && point.x === after.x) || (before.y === point.y && point.y === after.y));
  });
}

/**
 * The routes of the arrows `[dependency, dependent]`, given every node's cell. Between neighbouring
 * columns a curve; otherwise a lane. Arrows that would share a stretch of a lane, or of the line
 * down a gap, each get a track of their own beside it, so that two arrows never draw one line.
 */
export function routeEdges(edges: readonly (readonly [Cell, Cell])[], cells: readonly Cell[], node: { w: number; h: number }): EdgeRoute[] {
  const plans = edges.map(([dependency, dependent]) => plan(dependency, dependent, cells, node));
  const lanes = plans.filter((item): item is Extract<Plan, { kind: 'lane' }> => item.kind === 'lane');
  const laneShift = assignTracks(lanes.map((lane) => ({ line: lane.lane, span: span(lane.out, lane.down) })), LANE_ROOM);
  const placed = lanes.map((lane, index) => ({ ...lane, lane: lane.lane + (laneShift[index] ?? 0) }));
  // The line out of a gap and the line down into one can be the same line, when an arrow runs back.
  const gapShift = assignTracks(
    placed.flatMap((lane) => [
      { line: lane.out, span: span(lane.from.y, lane.lane) },
      { line: lane.down, span: span(lane.lane, lane.to.y) },
    ]),
    GAP_ROOM,
  );
  const routes = placed.map(
    (lane, index): EdgeRoute => ({
      kind: 'lane',
      points: lanePoints({ ...lane, out: lane.out + (gapShift[2 * index] ?? 0), down: lane.down + (gapShift[2 * index + 1] ?? 0) }),
    }),
  );
  let next = 0;
  return plans.map((item) => (item.kind === 'curve' ? item : (routes[next++] as EdgeRoute)));
}

/** The arrows of a laid-out graph as [dependency's cell, dependent's cell], in the layout's order. */
export function graphEdges(layout: { nodes: readonly Cell[]; edges: readonly (readonly [number, number])[] }): [Cell, Cell][] {
  return layout.edges.flatMap(([dependent, dependency]) => {
    const from = layout.nodes[dependency];
    const to = layout.nodes[dependent];
    return from && to ? [[from, to] as [Cell, Cell]] : [];
  });
}

/** The route of one arrow alone, from `dependency` to `dependent`. */
export function routeEdge(dependency: Cell, dependent: Cell, cells: readonly Cell[], node: { w: number; h: number }): EdgeRoute {
  return routeEdges([[dependency, dependent]], cells, node)[0] as EdgeRoute;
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
