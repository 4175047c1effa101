import { describe, expect, it } from 'vitest';
import { DEFAULT_LAYOUT } from '../layout/model';
import { followFocus, uiStateRecord } from './saved';

describe('the saved UI-state record', () => {
  const base = {
    activeThread: null,
    activeProject: null,
    collapsed: {},
    layout: DEFAULT_LAYOUT,
    bottom: { height: 300, collapsed: false },
    tabs: {},
    dismissedRuns: [],
    runRoots: {},
    view: {},
  };

  it('leaves out empty parts and keeps a restored panel height', () => {
    expect(uiStateRecord(base)).toEqual({
      activeThread: null,
      activeProject: null,
      artifactWidth: 420,
      panelSizes: { rail: 208, tree: 256, output: 300 },
      tabs: {},
    });
  });

  it('writes the parts that are set', () => {
    const record = uiStateRecord({
      ...base,
      collapsed: { n1: true },
      bottom: { height: 250, collapsed: true },
      dismissedRuns: [3],
      runRoots: { t: { build: '/w' } },
      view: { theme: 'dark' },
    });
    expect(record).toMatchObject({
      collapsedNodes: ['n1'],
      panelSizes: { output: 250, outputCollapsed: true },
      dismissedRuns: [3],
      runRoots: { t: { build: '/w' } },
      view: { theme: 'dark' },
    });
  });
});

describe('followFocus', () => {
  it.each([
    ['nothing open before or now', 'p', [], null, false, 'p'],
    ['restored project still open', 'b', ['a', 'b'], null, false, 'b'],
    ['restored project closed since', 'x', ['a', 'b'], null, false, 'a'],
    ['nothing focused at first', null, ['a'], null, false, 'a'],
    ['a newly opened project takes the focus', 'a', ['a', 'b', 'c'], ['a'], true, 'c'],
    ['the focused project closed', 'b', ['a'], ['a', 'b'], true, 'a'],
    ['nothing focused stays so', null, ['a'], ['a', 'b'], true, null],
    ['the last project closed', 'a', [], ['a'], true, null],
  ])('%s', (_name, focused, open, previous, userFocused, expected) => {
    expect(followFocus(focused, open, previous, userFocused)).toBe(expected);
  });
});
