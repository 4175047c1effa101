// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { diffLineClass, focusReloadDue, hasMoreLog, raisedLimit, rootDisplayName, LOG_PAGE } from './model';

describe('diffLineClass', () => {
  it.each([
    ['+++ b/file.ts', 'meta'],
    ['--- a/file.ts', 'meta'],
    ['@@ -1,2 +1,3 @@ function', 'hunk'],
    ['+added line', 'add'],
    ['+', 'add'],
    ['-removed line', 'del'],
    ['diff --git a/file.ts b/file.ts', 'meta'],
    ['index 83db48f..bf269f4 100644', 'meta'],
    [' context line', undefined],
    ['', undefined],
    ['\\ diff truncated by morvaquentis: showing the first 1048576 of 2000000 bytes', undefined],
    ['\\ No newline at end of file', undefined],
    ['diffuse', undefined],
  ])('%j is %s', (line, expected) => {
    expect(diffLineClass(line)).toBe(expected);
  });
});

describe('rootDisplayName', () => {
  it.each([
    ['/home/ana/work/repo', 'repo'],
    ['/home/ana/work/repo/', 'repo'],
    ['C:\\work\\repo', 'repo'],
    ['repo', 'repo'],
    ['/', '/'],
    ['', ''],
  ])('%j shows as %j', (root, name) => {
    expect(rootDisplayName(root)).toBe(name);
  });
});

describe('log paging', () => {
  it('offers more while pages come back full, until four raises reach the ceiling', () => {
    let limit = LOG_PAGE;
    const offered: boolean[] = [];
    for (let raise = 0; raise < 5; raise += 1) {
      offered.push(hasMoreLog(limit, limit));
      limit = raisedLimit(limit);
    }
    expect(offered).toEqual([true, true, true, true, false]);
    expect(limit).toBe(500);
  });

  it('offers nothing more when the page came back short', () => {
    expect(hasMoreLog(100, 99)).toBe(false);
  });
});

describe('focusReloadDue', () => {
  it.each([
    [undefined, 0, true],
    [1000, 1999, false],
    [1000, 2000, true],
  ])('last load ended at %s, focus at %i: %s', (end, now, due) => {
    expect(focusReloadDue(end, now)).toBe(due);
  });
});
