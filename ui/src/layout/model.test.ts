import { describe, expect, it } from 'vitest';
import {
  DEFAULT_LAYOUT,
  fitLayout,
  flexRegion,
  layoutFromState,
  maxRegionWidth,
  nudgeRegion,
  panelSizesOf,
  artifactStateOf,
  resizeRegion,
  unfoldedByArrow,
  type Layout,
  type Region,
} from './model';

const layout = (changes: Partial<Layout> = {}): Layout => ({ ...DEFAULT_LAYOUT, ...changes });
const WIDE = 5000;

describe('fitLayout', () => {
  it.each([
    ['fits already', layout(), 208 + 256 + 420 + 240, layout()],
    ['no measurement yet', layout(), 0, layout()],
    ['not a number', layout(), Number.NaN, layout()],
    ['artifact gives first', layout(), 1100, layout({ artifact: 396 })],
    ['then the tree', layout(), 208 + 200 + 360 + 240, layout({ artifact: 360, tree: 200 })],
    ['then the rail', layout(), 130 + 160 + 360 + 240, layout({ artifact: 360, tree: 160, rail: 130 })],
    // The default window with the application tasks panel open beside the workspace.
    [
      'past the minimums the artifact gives way before the stage',
      layout(),
      1100 - 352 - 3 * 8,
      layout({ artifact: 1100 - 352 - 3 * 8 - 120 - 160 - 240, tree: 160, rail: 120 }),
    ],
    ['the artifact keeps a strip; rail and tree their minimums', layout(), 300, layout({ artifact: 24, tree: 160, rail: 120 })],
    [
      'collapsed regions are not touched',
      layout({ artifactCollapsed: true }),
      208 + 200 + 24 + 240,
      layout({ artifactCollapsed: true, tree: 200 }),
    ],
    [
      'a collapsed stage needs only its strip',
      layout({ stageCollapsed: true }),
      208 + 256 + 400 + 24,
      layout({ stageCollapsed: true, artifact: 400 }),
    ],
  ])('%s', (_name, start, available, expected) => {
    expect(fitLayout(start, available)).toEqual(expected);
  });

  it('returns the same object when nothing overflows', () => {
    const start = layout();
    expect(fitLayout(start, WIDE)).toBe(start);
  });
});

describe('resizeRegion', () => {
  it.each([
    ['the rail moves the rail/tree boundary', layout(), 'rail', 258, layout({ rail: 258, tree: 206 })],
    ['the tree stops at its minimum', layout({ tree: 180 }), 'rail', 258, layout({ rail: 228, tree: 160 })],
    [
      'the rail alone when the tree is collapsed',
      layout({ treeCollapsed: true }),
      'rail',
      300,
      layout({ treeCollapsed: true, rail: 300 }),
    ],
    ['the tree takes its width', layout(), 'tree', 300, layout({ tree: 300 })],
    ['below the minimum collapses, keeping the width', layout(), 'tree', 100, layout({ treeCollapsed: true })],
    ['a collapsed region opens again', layout({ artifactCollapsed: true }), 'artifact', 500, layout({ artifact: 500 })],
    ['a squeezed region asked for more stays open', layout({ artifact: 200 }), 'artifact', 216, layout({ artifact: 216 })],
    [
      'a squeezed region asked for less collapses',
      layout({ artifact: 200 }),
      'artifact',
      184,
      layout({ artifact: 200, artifactCollapsed: true }),
    ],
  ] as const)('%s', (_name, start, region, width, expected) => {
    expect(resizeRegion(start, region, width, WIDE)).toEqual(expected);
  });

  it.each([
    ['artifact moved left by 30 widens it', 'artifact', -30, 450],
    ['ArrowLeft on the artifact widens it by 16', 'artifact', -16, 436],
    ['ArrowRight on the tree widens it by 16', 'tree', 16, 272],
  ] as const)('%s', (_name, region, delta, width) => {
    expect(nudgeRegion(layout(), region, delta, WIDE)[region]).toBe(width);
  });
});

describe('flexRegion and the maximum width', () => {
  it.each([
    [layout(), 'stage'],
    [layout({ stageCollapsed: true }), 'tree'],
    [layout({ stageCollapsed: true, treeCollapsed: true }), 'rail'],
    [layout({ stageCollapsed: true, treeCollapsed: true, railCollapsed: true }), 'none'],
  ] as const)('%#: %s', (start, region) => {
    expect(flexRegion(start)).toBe(region);
  });

  it.each([
    ['unmeasured', 0, 160],
    ['roomy', 1400, 1400 - 208 - 420 - 240],
    ['narrower than the others', 500, 160],
  ])('%s', (_name, available, max) => {
    expect(maxRegionWidth(layout(), 'tree', available)).toBe(max);
  });
});

describe('saved form', () => {
  it.each([
    ['no saved sizes', {}, {}, layout()],
    ['a zero, negative or text width', { rail: 0, tree: -5 }, { artifactWidth: '300' }, layout()],
    [
      'saved widths and flags',
      { rail: 150, tree: 300, stageCollapsed: true },
      { artifactWidth: 380, artifactCollapsed: true },
      layout({ rail: 150, tree: 300, artifact: 380, stageCollapsed: true, artifactCollapsed: true }),
    ],
    // Saved squeezed by an older version: the window's doing, not a width anyone chose.
    ['widths below their minimums', { rail: 90, tree: 100 }, { artifactWidth: 204 }, layout({ rail: 120, tree: 160, artifact: 360 })],
    ['widths at their minimums', { rail: 120, tree: 160 }, { artifactWidth: 360 }, layout({ rail: 120, tree: 160, artifact: 360 })],
  ])('%s', (_name, panelSizes, state, expected) => {
    expect(layoutFromState(panelSizes, state)).toEqual(expected);
  });

  it('rounds widths and writes only the flags that are set', () => {
    const saved = layout({ rail: 210.6, artifact: 400.4, treeCollapsed: true });
    expect(panelSizesOf(saved)).toEqual({ rail: 211, tree: 256, treeCollapsed: true });
    expect(artifactStateOf(saved)).toEqual({ artifactWidth: 400 });
  });
});

describe('unfoldedByArrow', () => {
  const beside = (...folded: [Region, boolean][]) => folded.map(([region, collapsed]) => ({ region, collapsed }));
  it.each([
    ['→ out of a folded rail', beside(['rail', true]), 'ArrowRight', 'rail'],
    ['← into a folded rail', beside(['rail', true]), 'ArrowLeft', null],
    ['→ beside a shown rail', beside(['rail', false]), 'ArrowRight', null],
    ['← out of a folded artifact', beside(['artifact', true]), 'ArrowLeft', 'artifact'],
    ['→ into a folded artifact', beside(['artifact', true]), 'ArrowRight', null],
    ['→ out of a folded tree beside a folded stage', beside(['tree', true], ['stage', true]), 'ArrowRight', 'tree'],
    ['← out of a folded stage beside a folded tree', beside(['tree', true], ['stage', true]), 'ArrowLeft', 'stage'],
    ['← out of a folded stage beside a shown tree', beside(['tree', false], ['stage', true]), 'ArrowLeft', 'stage'],
    ['other keys', beside(['rail', true]), 'ArrowUp', null],
  ] as const)('%s', (_name, controls, key, expected) => {
    expect(unfoldedByArrow(controls, key)).toBe(expected);
  });
});
