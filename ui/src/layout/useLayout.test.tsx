import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  artifactStateOf,
  dividerMinimum,
  DIVIDER_WIDTH,
  LAYOUT_MINIMUMS,
  NO_THREAD,
  panelSizesOf,
  regionWidth,
  sameLayout,
  type Layout,
  type Region,
  type SizedRegion,
} from './model';
import { useLayout } from './useLayout';

// jsdom lays nothing out: the Shell's width is set by hand and its observer called by hand.
let observed: (() => void) | null = null;
class FakeResizeObserver {
  constructor(callback: () => void) {
    observed = callback;
  }
  observe() {
    observed?.();
  }
  disconnect() {
    observed = null;
  }
}

beforeEach(() => {
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
});
afterEach(() => {
  vi.unstubAllGlobals();
  observed = null;
});

const saved = { rail: 300, tree: 400 };
const savedTop = { artifactWidth: 500 };

function mountAt(windowWidth: number, panelSizes: object = saved, top: object = savedTop, artifactsKnown = true) {
  const shell = document.createElement('div');
  const resize = (width: number) => {
    Object.defineProperty(shell, 'clientWidth', { value: width + 3 * DIVIDER_WIDTH, configurable: true });
    act(() => observed?.());
  };
  const hook = renderHook(() => useLayout(panelSizes, top));
  resize(windowWidth);
  act(() => hook.result.current.shellRef(shell));
  // The thread shown has something in the artifact region.
  if (artifactsKnown) act(() => hook.result.current.foldEmptyArtifact(null));
  // A press on the region's divider, a move of `by` px and the release.
  const drag = (region: SizedRegion, by: number) => {
    const grip = {
      setPointerCapture: () => undefined,
      hasPointerCapture: () => false,
      releasePointerCapture: () => undefined,
    };
    const press = { button: 0, pointerId: 1, clientX: 500, preventDefault: () => undefined, currentTarget: grip };
    act(() => hook.result.current.beginDrag(region, press as unknown as Parameters<typeof hook.result.current.beginDrag>[1]));
    act(() => {
      window.dispatchEvent(new MouseEvent('pointermove', { clientX: 500 + by }));
    });
    act(() => {
      window.dispatchEvent(new MouseEvent('pointerup', { clientX: 500 + by }));
    });
  };
  return { ...hook, resize, drag };
}

const SIZED: readonly SizedRegion[] = ['rail', 'tree', 'artifact'];
const savedLayout = (result: { current: { wanted: Layout } }) => ({ ...panelSizesOf(result.current.wanted), ...artifactStateOf(result.current.wanted) });

describe('useLayout', () => {
  it('gives the chosen widths back when the window grows again, and keeps them for saving', () => {
    const { result, resize } = mountAt(1600);
    expect(result.current.layout).toMatchObject({ rail: 300, tree: 400, artifact: 500 });

    resize(900);
    expect(result.current.layout).toMatchObject({ rail: 140, tree: 160, artifact: 360 });
    expect(panelSizesOf(result.current.wanted)).toEqual({ rail: 300, tree: 400 });

    resize(1600);
    expect(result.current.layout).toMatchObject({ rail: 300, tree: 400, artifact: 500 });
  });

  it('keeps every chosen width when a step in a narrow window is taken back by the fit', () => {
    const { result, resize } = mountAt(900);
    act(() => result.current.nudge('artifact', -16));
    expect(result.current.layout).toMatchObject({ rail: 140, tree: 160, artifact: 360 });
    resize(1600);
    expect(result.current.layout).toMatchObject({ rail: 300, tree: 400, artifact: 500 });
  });

  it('restores a layout saved squeezed at its minimums, and saves it so', () => {
    const { result } = mountAt(1600, { rail: 300, tree: 400 }, { artifactWidth: 204 });
    expect(result.current.layout).toMatchObject({ rail: 300, tree: 400, artifact: 360 });
    expect(savedLayout(result)).toEqual({ rail: 300, tree: 400, artifactWidth: 360 });
  });

  it('keeps the widths a divider did not move when the user moves one in a narrow window', () => {
    const { result, resize } = mountAt(1000);
    expect(result.current.layout).toMatchObject({ rail: 240, tree: 160, artifact: 360 });
    act(() => result.current.nudge('rail', -16));
    expect(result.current.layout).toMatchObject({ rail: 224, tree: 176, artifact: 360 });
    resize(1600);
    expect(result.current.layout).toMatchObject({ rail: 224, tree: 176, artifact: 500 });
  });
});

// The default window with the tasks panel open leaves the workspace 724 px.
describe('a layout changed in a narrow window', () => {
  type Act = 'drag in' | 'drag out' | 'step left' | 'step right' | 'toggle';
  const cases: [Region, Act][] = [];
  for (const region of ['rail', 'tree', 'artifact'] as const) {
    for (const action of ['drag in', 'drag out', 'step left', 'step right', 'toggle'] as const) cases.push([region, action]);
  }
  cases.push(['stage', 'toggle']);
  // The regions whose wanted width or flag a change of `region` may touch.
  const moves = (region: Region): readonly Region[] => (region === 'rail' ? ['rail', 'tree'] : [region]);

  it.each(cases)('%s, %s: only the region moved changes, never below its minimum, and a wide window shows it all', (region, action) => {
    const { result, resize, drag } = mountAt(724);
    const before = result.current.wanted;
    const sized = region as SizedRegion;
    // Inwards shrinks the region: to the left for rail and tree, to the right for the artifact.
    const inwards = region === 'artifact' ? 1 : -1;
    if (action === 'drag in') drag(sized, 200 * inwards);
    if (action === 'drag out') drag(sized, -40 * inwards);
    if (action === 'step left') act(() => result.current.nudge(sized, -16));
    if (action === 'step right') act(() => result.current.nudge(sized, 16));
    if (action === 'toggle') act(() => result.current.toggleRegion(region));

    const after = result.current.wanted;
    for (const other of SIZED) expect(after[other], other).toBeGreaterThanOrEqual(LAYOUT_MINIMUMS[other]);
    for (const other of ['rail', 'tree', 'stage', 'artifact'] as const) {
      if (moves(region).includes(other)) continue;
      expect(after[`${other}Collapsed`], `${other} flag`).toBe(before[`${other}Collapsed`]);
      if (other !== 'stage') expect(after[other], other).toBe(before[other]);
    }
    // A divider reports no width below the least it names.
    for (const other of SIZED) {
      expect(regionWidth(result.current.layout, other), other).toBeGreaterThanOrEqual(dividerMinimum(result.current.layout, other));
    }
    resize(1576);
    expect(sameLayout(result.current.layout, result.current.wanted), JSON.stringify(result.current.layout)).toBe(true);
  });

  it('keeps the other widths when the artifact region is folded, and opens it at its own width when the room comes', () => {
    const { result, resize, drag } = mountAt(724);
    expect(result.current.layout).toMatchObject({ rail: 120, tree: 160, artifact: 204 });
    drag('artifact', 200);
    expect(savedLayout(result)).toEqual({ rail: 300, tree: 400, artifactWidth: 500, artifactCollapsed: true });
    resize(1576);
    act(() => result.current.toggleRegion('artifact'));
    expect(result.current.layout).toMatchObject({ rail: 300, tree: 400, artifact: 500, artifactCollapsed: false });
  });

  it.each([
    ['shown at its width', { artifact: 400 }, 360],
    ['squeezed by the window', { artifact: 204 }, 204],
    ['folded', { artifactCollapsed: true }, 24],
  ])('the artifact divider %s names its least width', (_name, changes, least) => {
    const shown: Layout = { rail: 208, tree: 256, artifact: 420, railCollapsed: false, treeCollapsed: false, stageCollapsed: false, artifactCollapsed: false, ...changes };
    expect(dividerMinimum(shown, 'artifact')).toBe(least);
  });
});

// The default window: 1100 px less the three dividers.
describe('an artifact region with nothing to show', () => {
  const stageOf = (layout: Layout) => 1100 - 3 * DIVIDER_WIDTH - regionWidth(layout, 'rail') - regionWidth(layout, 'tree') - regionWidth(layout, 'artifact');

  it('leaves its width to the stage while empty, keeps what is saved, and comes back with something to show', () => {
    const { result } = mountAt(1100 - 3 * DIVIDER_WIDTH, {}, {});
    const saved = savedLayout(result);
    expect(stageOf(result.current.layout)).toBeLessThan(560);

    act(() => result.current.foldEmptyArtifact('t1'));
    expect(result.current.layout.artifactCollapsed).toBe(true);
    expect(stageOf(result.current.layout)).toBeGreaterThanOrEqual(560);
    expect(savedLayout(result)).toEqual(saved);

    act(() => result.current.foldEmptyArtifact(null));
    expect(result.current.layout).toMatchObject({ artifactCollapsed: false, artifact: 1076 - 208 - 256 - 240 });
    expect(savedLayout(result)).toEqual(saved);
  });

  it('counts as empty from the first frame until the workspace says it has something', () => {
    const shown: boolean[] = [];
    const { result } = renderHook(() => {
      const handle = useLayout({}, {});
      shown.push(!handle.layout.artifactCollapsed);
      return handle;
    });
    expect(shown).not.toContain(true);
    expect(savedLayout(result)).toEqual({ rail: 208, tree: 256, artifactWidth: 420 });
    act(() => result.current.foldEmptyArtifact(null));
    expect(result.current.layout.artifactCollapsed).toBe(false);
  });

  it('folds again with no thread selected, also after it was opened while empty', () => {
    const { result } = mountAt(1076, {}, {}, false);
    expect(result.current.layout.artifactCollapsed).toBe(true);
    act(() => result.current.toggleRegion('artifact'));
    expect(result.current.layout.artifactCollapsed).toBe(false);
    act(() => result.current.foldEmptyArtifact('t1'));
    act(() => result.current.foldEmptyArtifact(NO_THREAD));
    expect(result.current.layout.artifactCollapsed).toBe(true);
    expect(result.current.wanted.artifactCollapsed).toBe(false);
  });

  it.each([
    ['a toggle shows it', (handle: ReturnType<typeof useLayout>) => handle.toggleRegion('artifact'), true],
    // 16 px from the strip stay below the minimum.
    ['a step keeps it folded', (handle: ReturnType<typeof useLayout>) => handle.nudge('artifact', -16), false],
  ])('while empty %s; it folds again for the next empty thread and the saved flag stays', (_name, change, shows) => {
    const { result } = mountAt(1076, {}, {});
    act(() => result.current.foldEmptyArtifact('t1'));
    act(() => change(result.current));
    expect(result.current.layout.artifactCollapsed).toBe(!shows);
    act(() => result.current.foldEmptyArtifact('t2'));
    expect(result.current.layout.artifactCollapsed).toBe(true);
    expect(result.current.wanted.artifactCollapsed).toBe(false);
  });

  it('moves the other dividers without storing the fold', () => {
    const { result, drag } = mountAt(1076, {}, {});
    act(() => result.current.foldEmptyArtifact('t1'));
    drag('tree', 40);
    expect(result.current.wanted).toMatchObject({ tree: 296, artifactCollapsed: false });
    drag('artifact', 0);
    act(() => result.current.foldEmptyArtifact(null));
    expect(result.current.layout.artifactCollapsed).toBe(false);
  });

  it('opens for the thread when its strip is dragged out, at the width the drag gave it', () => {
    const { result, drag } = mountAt(1076, {}, {});
    act(() => result.current.foldEmptyArtifact('t1'));
    drag('artifact', -380);
    // 404 px asked; the stage keeps its minimum.
    expect(result.current.layout).toMatchObject({ artifactCollapsed: false, artifact: 372 });
    expect(result.current.wanted).toMatchObject({ artifactCollapsed: false, artifact: 372 });
  });
});
