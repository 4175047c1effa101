import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { Commit } from '../api';
import { commitOf } from '../testData';
import { GitGraph } from './GitGraph';
import { laneLayout, ROW_HEIGHT } from './model';

interface Ends {
  tops: number[];
  bottoms: number[];
  loose: string[];
}

// Where a row's lines leave its top and bottom edges, and any line that neither crosses the row
// nor touches the dot.
function endsOf(svg: SVGSVGElement): Ends {
  const dot = svg.querySelector('circle:not(.ring)') as SVGCircleElement;
  const [dotX, dotY] = [Number(dot.getAttribute('cx')), Number(dot.getAttribute('cy'))];
  const tops = new Set<number>();
  const bottoms = new Set<number>();
  const loose: string[] = [];
  for (const line of svg.querySelectorAll('line')) {
    const [x1, y1, x2, y2] = ['x1', 'y1', 'x2', 'y2'].map((name) => Number(line.getAttribute(name))) as [number, number, number, number];
    if (y1 === 0) tops.add(x1);
    if (y2 === ROW_HEIGHT) bottoms.add(x2);
    const atDot = (x: number, y: number) => x === dotX && y === dotY;
    if (!(y1 === 0 && y2 === ROW_HEIGHT) && !atDot(x1, y1) && !atDot(x2, y2)) loose.push(`${x1},${y1} → ${x2},${y2}`);
  }
  const sorted = (values: Set<number>) => [...values].sort((a, b) => a - b);
  return { tops: sorted(tops), bottoms: sorted(bottoms), loose };
}

const sha = (name: string) => name.padEnd(40, '0');
const c = (name: string, parents: string[], refs: string[] = []): Commit => commitOf(sha(name), parents.map(sha), refs);

describe('GitGraph', () => {
  it.each<[string, Commit[]]>([
    ['a linear history', [c('c', ['b'], ['main']), c('b', ['a']), c('a', [])]],
    ['a merge whose branches meet again', [c('m', ['a', 'b'], ['main']), c('b', ['p']), c('a', ['p']), c('p', ['r']), c('r', [])]],
    ['two heads on the same parent', [c('h1', ['p'], ['main']), c('h2', ['p']), c('p', [])]],
    ['a root merged in', [c('m', ['a', 'o'], ['main']), c('o', []), c('a', [])]],
    ['a merge into a lane already awaited', [c('x', ['p']), c('m', ['a', 'p'], ['main']), c('p', ['a']), c('a', [])]],
  ])('draws %s with every line meeting the rows above and below it', (_name, commits) => {
    const { container } = render(
      <div>
        {laneLayout(commits).map((row) => (
          <GitGraph key={row.sha} row={row} ringed={false} />
        ))}
      </div>,
    );
    const rows = [...container.querySelectorAll<SVGSVGElement>('svg.git-graph')].map(endsOf);
    expect(rows.map((ends) => ends.loose)).toEqual(rows.map(() => []));
    // Nothing rises above the newest commit or runs on below the root.
    expect(rows[0]?.tops).toEqual([]);
    expect(rows.at(-1)?.bottoms).toEqual([]);
    for (let index = 1; index < rows.length; index += 1) {
      expect(rows[index]?.tops, `the top of row ${index}`).toEqual(rows[index - 1]?.bottoms);
    }
  });
});
