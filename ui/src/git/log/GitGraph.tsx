// The lane graph of one log row: lines passing through, forks toward the parents, the dot.
import { DOT_RADIUS, hueStyle, LANE_WIDTH, laneX, RING_RADIUS, ROW_HEIGHT, type LayoutRow } from './model';

export interface GitGraphProps {
  row: LayoutRow;
  ringed: boolean;
}

const DOT_Y = ROW_HEIGHT / 2;

export function GitGraph({ row, ringed }: GitGraphProps) {
  const width = LANE_WIDTH * row.lanes;
  const dotX = laneX(row.lane);
  return (
    <svg className="git-graph" width={width} height={ROW_HEIGHT} viewBox={`0 0 ${width} ${ROW_HEIGHT}`} aria-hidden="true">
      {row.through.map((line) => (
        <line
          key={`t${line.at}`}
          x1={laneX(line.at)}
          y1={0}
          x2={laneX(line.at)}
          y2={ROW_HEIGHT}
          style={hueStyle(line.colorKey)}
        />
      ))}
      {row.forks.map((fork, index) => (
        <line key={`f${index}`} x1={dotX} y1={DOT_Y} x2={laneX(fork.to)} y2={ROW_HEIGHT} style={hueStyle(fork.colorKey)} />
      ))}
      {ringed && <circle className="ring" cx={dotX} cy={DOT_Y} r={RING_RADIUS} style={hueStyle(row.colorKey)} />}
      <circle cx={dotX} cy={DOT_Y} r={DOT_RADIUS} style={hueStyle(row.colorKey)} />
    </svg>
  );
}
