// The dependency graph of one piece's tasks: a picture only, choosing happens in the list.
import { translate } from '../i18n/translate';
import { joinClasses } from '../kit';
import { drawingSize, fitSummary, GRAPH, graphSummary, implementingMark, kindLabel, layoutTaskGraph, markWidth, taskNodeSize } from './graphLayout';
import { graphEdges, routeEdges, routePathData } from './graphRoute';
import type { PendingTask, PendingTasks } from './types';
import './governance.css';

export interface TaskGraphProps {
  piece: PendingTasks;
  chosen: PendingTask | undefined;
  implementing: ReadonlySet<string>;
}

export function TaskGraph({ piece, chosen, implementing }: TaskGraphProps) {
  const layout = layoutTaskGraph(piece.tasks);
  const { w, h } = taskNodeSize(piece.tasks, implementing);
  const { width, height } = drawingSize(layout, { w, h });
  const columnPitch = w + GRAPH.columnGap;
  const rowPitch = h + GRAPH.rowGap;
  const corner = (column: number, row: number) => ({ x: GRAPH.marginX + column * columnPitch, y: GRAPH.marginY + row * rowPitch });
  const clipId = `task-node-clip-${piece.artifact}`;
  const mark = implementingMark();
  const routes = routeEdges(graphEdges(layout), layout.nodes, { w, h });
  const label = translate('pendingTasks.graphLabel', { artifact: piece.artifact, summary: graphSummary(piece.tasks, implementing) });
  return (
    <div className="task-graph">
      <svg role="img" aria-label={label} width={width} height={height} viewBox={`0 0 ${width} ${height}`}>
        <defs>
          <marker id="task-arrow" markerWidth={8} markerHeight={8} refX={7} refY={3} orient="auto">
            <path d="M0,0 L7,3 L0,6 Z" />
          </marker>
          <clipPath id={clipId}>
            <rect width={w} height={h} rx={4} />
          </clipPath>
        </defs>
        {routes.map((route, index) => (
          <path key={`edge-${index}`} className="task-edge" markerEnd="url(#task-arrow)" d={routePathData(route)} />
        ))}
        {layout.nodes.map((node, index) => {
          const { task } = node;
          const at = corner(node.column, node.row);
          const working = implementing.has(task.id);
          const kindClass = task.kind === 'development' ? 'is-development' : task.kind === 'governance' ? 'is-governance' : undefined;
          return (
            <g
              key={`node-${index}`}
              transform={`translate(${at.x},${at.y})`}
              clipPath={`url(#${clipId})`}
              className={joinClasses(
                'task-node',
                task.ready ? 'ready' : 'waiting',
                kindClass,
                chosen === task && 'chosen',
                working && 'implementing',
                !task.pending && 'done',
              )}
            >
              <title>{`${task.id} — ${task.summary}`}</title>
              <rect className="task-node-box" width={w} height={h} rx={4} />
              <circle className="task-node-dot" r={4} cx={20} cy={25} />
              <text className="task-node-id" x={32} y={29}>
                {task.id}
              </text>
              <text className="task-node-summary" x={16} y={49}>
                {fitSummary(task.summary, w)}
              </text>
              <text className="task-node-kind" x={16} y={69}>
                {kindLabel(task)}
              </text>
              {!task.pending && (
                <text className="task-node-status" x={w - 16 - (working ? markWidth() : 0)} y={69} textAnchor="end">
                  {task.status}
                </text>
              )}
              {working && (
                <>
                  <text className="task-node-mark" x={w - 16} y={69} textAnchor="end">
                    {mark}
                  </text>
                  <rect className="task-node-working" x={16} y={h - 14} width={w - 32} height={3} />
                  <rect className="task-node-working-bar" x={16} y={h - 14} width={(w - 32) * 0.4} height={3} />
                </>
              )}
            </g>
          );
        })}
      </svg>
    </div>
  );
}
