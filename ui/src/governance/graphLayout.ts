// Geometry of the dependency graph of one piece's pending tasks: columns by dependency depth,
// one node size per piece, and the width the pending-tasks window asks for.
import { translate } from '../i18n/translate';
import { collapseSpaces } from './threadPrompt';
import type { PendingTask, PendingTasks } from './types';

export const GRAPH = {
  marginX: 24,
  marginY: 22,
  charWidth: 7.2,
  inset: 16,
  dotIndent: 16,
  lineHeight: 20,
  minNodeWidth: 168,
  columnGap: 42,
  rowGap: 24,
  extraWidth: 64,
} as const;

type GraphTask = Pick<PendingTask, 'id' | 'summary' | 'status' | 'kind' | 'dependsOn' | 'pending'>;

export interface GraphNode<T extends GraphTask = GraphTask> {
  task: T;
  column: number;
  row: number;
}

export interface GraphLayout<T extends GraphTask = GraphTask> {
  nodes: GraphNode<T>[];
  /** [dependent task's index, dependency's index]. */
  edges: [number, number][];
  columns: number;
  rows: number;
}

const length = (text: string) => [...text].length;

export function layoutTaskGraph<T extends GraphTask>(tasks: readonly T[]): GraphLayout<T> {
  const indexOf = new Map<string, number>();
  tasks.forEach((task, index) => {
    if (!indexOf.has(task.id)) indexOf.set(task.id, index);
  });
  const dependencies = tasks.map((task) =>
    task.dependsOn.map((id) => indexOf.get(id)).filter((index): index is number => index !== undefined),
  );
  const memory = new Map<number, number>();
  const columnOf = (index: number, path: Set<number>): number => {
    // A task met again on the walk that reached it closes a cycle: the cycle is cut there.
    if (path.has(index)) return 0;
    const known = memory.get(index);
    if (known !== undefined) return known;
    path.add(index);
    let column = 0;
    for (const dependency of dependencies[index] ?? []) column = Math.max(column, columnOf(dependency, path) + 1);
    path.delete(index);
    memory.set(index, column);
    return column;
  };
  const columns = tasks.map((_, index) => columnOf(index, new Set()));
  const used: number[] = [];
  const nodes = tasks.map((task, index) => {
    const column = columns[index] ?? 0;
    const row = used[column] ?? 0;
    used[column] = row + 1;
    return { task, column, row };
  });
  const edges = dependencies.flatMap((list, index) => list.map((dependency): [number, number] => [index, dependency]));
  return {
    nodes,
    edges,
    columns: tasks.length === 0 ? 0 : Math.max(...columns) + 1,
    rows: used.reduce((most, count) => Math.max(most, count ?? 0), 0),
  };
}

export function kindLabel(task: Pick<PendingTask, 'kind'>): string {
  return task.kind ? task.kind : translate('pendingTasks.kindUnknown');
}

export function implementingMark(): string {
  return translate('pendingTasks.implementing');
}

/** The mark's room in characters: its text and two more. */
function markChars(): number {
  return length(implementingMark()) + 2;
}

export function markWidth(): number {
  return markChars() * GRAPH.charWidth;
}

export function taskNodeSize(tasks: readonly GraphTask[], implementing: ReadonlySet<string>): { w: number; h: number } {
  const mark = tasks.some((task) => implementing.has(task.id)) ? markChars() : 0;
  const characters = tasks.reduce((most, task) => {
    const kindLine = length(kindLabel(task)) + (task.pending ? 0 : length(task.status) + 2) + mark;
    return Math.max(most, length(task.id), kindLine);
  }, 0);
  const wanted = 2 * GRAPH.inset + 2 * GRAPH.dotIndent + characters * GRAPH.charWidth;
  return { w: Math.ceil(Math.max(GRAPH.minNodeWidth, wanted)), h: 2 * GRAPH.inset + 3 * GRAPH.lineHeight };
}

export function drawingSize(layout: Pick<GraphLayout, 'columns' | 'rows'>, node: { w: number; h: number }): { width: number; height: number } {
  return {
    width: 2 * GRAPH.marginX + Math.max(layout.columns, 1) * (node.w + GRAPH.columnGap) - GRAPH.columnGap,
    height: 2 * GRAPH.marginY + Math.max(layout.rows, 1) * (node.h + GRAPH.rowGap) - GRAPH.rowGap,
  };
}

export function pendingTasksWidthWanted(pieces: readonly Pick<PendingTasks, 'tasks'>[], implementing: ReadonlySet<string>): number {
  const widest = pieces.reduce(
    (most, piece) => Math.max(most, drawingSize(layoutTaskGraph(piece.tasks), taskNodeSize(piece.tasks, implementing)).width),
    0,
  );
  return widest + GRAPH.extraWidth;
}

/** The summary on one line, cut with "…" to what a node of width `w` holds. */
export function fitSummary(summary: string, w: number): string {
  const text = collapseSpaces(summary);
  const room = Math.max(1, Math.floor((w - 32) / GRAPH.charWidth));
  const characters = [...text];
  return characters.length > room ? `${characters.slice(0, room - 1).join('')}…` : text;
}

/** What the graph says to a screen reader: each node with its status, or that it is empty. */
export function graphSummary(tasks: readonly GraphTask[], implementing: ReadonlySet<string>): string {
  if (tasks.length === 0) return translate('pendingTasks.graphEmpty');
  return tasks
    .map((task) =>
      translate(implementing.has(task.id) ? 'pendingTasks.graphNodeImplementing' : 'pendingTasks.graphNode', {
        id: task.id,
        status: task.status,
      }),
    )
    .join('; ');
}
