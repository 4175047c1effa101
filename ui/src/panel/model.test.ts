import { describe, expect, it } from 'vitest';
import { clampHeight, draggedPanel, mergeLogPage, type LogPage } from './model';
import { scrollToShow } from '../kit/tabStrip';

describe('the bottom panel height', () => {
  it.each([
    ['no stage measured keeps the height', 500, 0, 500],
    ['below the minimum', 40, 0, 96],
    ['a 300 px stage caps at 180', 400, 300, 180],
    ['a 150 px stage: the minimum wins over the reserve', 400, 150, 96],
    ['inside the bounds', 200, 800, 200],
  ])('%s', (_name, height, stage, expected) => {
    expect(clampHeight(height, stage)).toBe(expected);
  });

  it.each([
    ['within 47 px of the bottom collapses, keeping the height', 47, { height: 250, collapsed: true }],
    ['48 px opens at the minimum', 48, { height: 96, collapsed: false }],
    ['a normal drag', 300, { height: 300, collapsed: false }],
  ])('%s', (_name, wanted, expected) => {
    expect(draggedPanel({ height: 250, collapsed: false }, wanted, 1000)).toEqual(expected);
  });
});

describe('log pages', () => {
  const page = (offset: number, count: number, total = 5000): LogPage => ({
    lines: Array.from({ length: count }, (_, index) => `line ${offset + index + 1}`),
    total,
    offset,
    missing: false,
  });

  it('puts earlier lines in front of the shown ones', () => {
    const merged = mergeLogPage(page(3000, 2000), page(1000, 2000), true);
    expect(merged.offset).toBe(1000);
    expect(merged.lines).toHaveLength(4000);
    expect(merged.lines[0]).toBe('line 1001');
    expect(merged.lines[3999]).toBe('line 5000');
  });

  it('replaces the page on a fresh read', () => {
    expect(mergeLogPage(page(3000, 2000), page(10, 5), false)).toEqual(page(10, 5));
  });
});

describe('showing the chosen tab in a strip that scrolls sideways', () => {
  // A strip 300 px wide.
  it.each([
    ['a tab in view stays put', 0, { left: 100, width: 80 }, 0],
    ['a tab past the end is brought to the end', 0, { left: 400, width: 80 }, 180],
    ['a tab cut at the end is brought in', 0, { left: 260, width: 80 }, 40],
    ['a tab before the start is brought to the start', 200, { left: 120, width: 80 }, 120],
    ['a tab wider than the strip shows its start', 0, { left: 500, width: 400 }, 500],
  ])('%s', (_what, scrollLeft, tab, expected) => {
    expect(scrollToShow(scrollLeft, 300, tab)).toBe(expected);
  });
});
