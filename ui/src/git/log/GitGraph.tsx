// The lane graph of one log row: its lane into and out of the dot, the lanes passing beside it,
// forks toward the parents, the dot.
import { DOT_RADIUS, hueStyle, LANE_WIDTH, laneX, RING_RADIUS, ROW_HEIGHT, type LayoutRow } from './model';

export interface GitGraphProps {
  row: LayoutRow;
  ringed: boolean;
}

const DOT_Y = ROW_HEIGHT / 2;

export function GitGraph({ row, ringed }: GitGraphProps) {
  const width = LANE_WIDTH * row.lanes;
  const dotX = laneX(row.lane);
  const dotStyle = hueStyle(row.colorKey);
  return (
    <svg className="git-graph" width={width} height={ROW_HEIGHT} viewBox={`0 0 ${width} ${ROW_HEIGHT}`} aria-hidden="true">
      {row.incoming && <line x1={dotX} y1={0} x2={dotX} y2={DOT_Y} style={dotStyle} />}
      {row.outgoing && <line x1={dotX} y1={DOT_Y} x2={dotX} y2={ROW_HEIGHT} style={dotStyle} />}
      {row.through.map((line) => (
        <line
          key={`t${line.from}`}
          x1={laneX(line.from)}
          y1={0}
          x2={laneX(line.to)}
          y2={ROW_HEIGHT}
          style={hueStyle(line.colorKey)}
        />
      ))}
      {row.forks.map((fork, index) => (
        <line key={`f${index}`} x1={dotX} y1={DOT_Y} x2={laneX(fork.to)} y2={ROW_HEIGHT} style={hueStyle(fork.colorKey)} />
      ))}
      {ringed && <circle className="ring" cx={dotX} cy={DOT_Y} r={RING_RADIUS} style={dotStyle} />}
      <circle cx={dotX} cy={DOT_Y} r={DOT_RADIUS} style={dotStyle} />
    </svg>
  );
}
