// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  clampSize,
  dialogDefaultSize,
  dialogSizes,
  initialDialogSize,
  minimumSize,
  wantedWidth,
} from './dialogSizes';
import { clampPosition, initialFloatingSize, placementForAnchored, shownSize } from './floatingGeometry';
import { floatingStack } from './floatingStack';

beforeEach(() => dialogSizes.clear());

describe('dialog sizes', () => {
  it.each([
    ['profiles', { w: 700, h: 900 }, { w: 636, h: 620 }],
    ['profiles', { w: 1400, h: 700 }, { w: 992, h: 532 }],
    ['governance', { w: 1400, h: 700 }, { w: 544, h: 532 }],
    ['anything', { w: 40, h: 100 }, { w: 0, h: 76 }],
  ])('default of %s in %j is %j', (id, viewport, size) => {
    expect(dialogDefaultSize(id, viewport)).toEqual(size);
  });

  it.each([
    [{ w: 1200, h: 800 }, { w: 544, h: 384 }],
    [{ w: 600, h: 800 }, { w: 536, h: 384 }],
  ])('minimum in %j is %j', (viewport, min) => {
    expect(minimumSize(viewport)).toEqual(min);
  });

  it('clamps to the minimum first, then to the viewport, so a small viewport wins', () => {
    expect(clampSize({ w: 100, h: 100 }, { w: 544, h: 384 }, { w: 1000, h: 800 })).toEqual({ w: 544, h: 384 });
    expect(clampSize({ w: 100, h: 100 }, { w: 544, h: 384 }, { w: 500, h: 300 })).toEqual({ w: 500, h: 300 });
  });

  it.each([
    [2000, { w: 1200, h: 800 }, 1136],
    [100, { w: 1200, h: 800 }, 544],
  ])('a wanted width of %i in %j gives %i', (wants, viewport, width) => {
    expect(wantedWidth(wants, viewport)).toBe(width);
  });

  it('prefers a remembered size, capped at the viewport and raised to the minimum', () => {
    dialogSizes.set('profiles', { w: 3000, h: 100 });
    expect(initialDialogSize('profiles', { w: 1200, h: 800 })).toEqual({ size: { w: 1200, h: 384 }, remembered: true });
    expect(initialDialogSize('other', { w: 1200, h: 800 }).remembered).toBe(false);
  });
});

describe('floating window geometry', () => {
  it('defaults to 38 rem by 60 % of the height, raised to the minimum', () => {
    expect(initialFloatingSize('w', { w: 1400, h: 1000 })).toEqual({ size: { w: 608, h: 600 }, remembered: false });
    expect(initialFloatingSize('w', { w: 1400, h: 500 }).size).toEqual({ w: 608, h: 384 });
  });

  it.each([
    ['fits at the corner', 0, { w: 608, h: 480 }, null],
    ['a second one fits one step further in', 1, { w: 608, h: 480 }, null],
    ['too tall goes to the top', 0, { w: 608, h: 790 }, { x: 1200 - 16 - 608, y: 0 }],
    ['too wide goes to the left edge', 0, { w: 1300, h: 100 }, { x: 0, y: 800 - 16 - 100 }],
  ])('%s', (_name, index, size, placement) => {
    expect(placementForAnchored(index, size, { w: 1200, h: 800 })).toEqual(placement);
  });

  it('keeps a dragged window inside the viewport, by its collapsed size when collapsed', () => {
    const viewport = { w: 1000, h: 700 };
    expect(clampPosition({ x: -50, y: 900 }, { w: 600, h: 400 }, viewport)).toEqual({ x: 0, y: 300 });
    const collapsed = shownSize({ w: 600, h: 400 }, true, viewport);
    expect(collapsed).toEqual({ w: 600, h: 56 });
    expect(clampPosition({ x: 0, y: 900 }, collapsed, viewport)).toEqual({ x: 0, y: 644 });
  });
});

describe('floatingStack', () => {
  it('registers on top, raises, reports levels and tells listeners', () => {
    const listener = vi.fn();
    const stop = floatingStack.subscribe(listener);
    expect(floatingStack.register('a')).toBe(0);
    expect(floatingStack.register('b')).toBe(1);
    expect(floatingStack.level('a')).toBe(20);
    expect(floatingStack.level('b')).toBe(21);
    floatingStack.raise('a');
    expect(floatingStack.order()).toEqual(['b', 'a']);
    const calls = listener.mock.calls.length;
    floatingStack.raise('a');
    floatingStack.raise('missing');
    floatingStack.unregister('missing');
    expect(listener.mock.calls.length).toBe(calls);
    floatingStack.unregister('b');
    floatingStack.unregister('a');
    expect(floatingStack.level('a')).toBe(20);
    stop();
    floatingStack.register('c');
    floatingStack.unregister('c');
    expect(listener.mock.calls.length).toBe(calls + 2);
  });
});
