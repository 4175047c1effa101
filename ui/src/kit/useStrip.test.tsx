import { act, render } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sidewaysScroll } from './tabStrip';
import { useSelectedTabInView, useSidewaysStrip } from './useStrip';

// jsdom lays nothing out: a strip's extent and its boxes are set by hand, and the size observers
// are called by hand.
const observers: Array<() => void> = [];
class FakeResizeObserver {
  constructor(private callback: () => void) {}
  observe() {
    observers.push(this.callback);
  }
  disconnect() {
    const at = observers.indexOf(this.callback);
    if (at >= 0) observers.splice(at, 1);
  }
}
beforeEach(() => vi.stubGlobal('ResizeObserver', FakeResizeObserver));
afterEach(() => {
  vi.unstubAllGlobals();
  observers.length = 0;
});

const box = (left: number, width: number) => () =>
  ({ left, right: left + width, width, top: 0, bottom: 30, height: 30, x: left, y: 0, toJSON: () => ({}) }) as DOMRect;

function extent(element: HTMLElement, scrollWidth: number, clientWidth: number) {
  Object.defineProperty(element, 'scrollWidth', { value: scrollWidth, configurable: true });
  Object.defineProperty(element, 'clientWidth', { value: clientWidth, configurable: true });
}

function Strip({ selected = 'b' }: { selected?: string }) {
  const ref = useRef<HTMLDivElement>(null);
  useSidewaysStrip(ref);
  useSelectedTabInView(ref, [selected]);
  return (
    <div ref={ref} data-testid="strip">
      {['a', 'b', 'c'].map((id) => (
        <span key={id} className={id === selected ? 'mq-tab is-selected' : 'mq-tab'} data-id={id} />
      ))}
    </div>
  );
}

describe('a vertical wheel over a strip', () => {
  it.each([
    ['overflowing, vertical wheel down: scrolled sideways', 600, 200, 50, { deltaX: 0, deltaY: 120, deltaMode: 0 }, 170],
    ['overflowing, vertical wheel up: scrolled back', 600, 200, 50, { deltaX: 0, deltaY: -120, deltaMode: 0 }, 0],
    ['overflowing, wheel in lines: a line is 40 px', 600, 200, 50, { deltaX: 0, deltaY: 3, deltaMode: 1 }, 170],
    ['overflowing, past the end: held at the end', 600, 200, 350, { deltaX: 0, deltaY: 120, deltaMode: 0 }, 400],
    ['overflowing, mainly sideways: left to the browser', 600, 200, 50, { deltaX: 80, deltaY: 20, deltaMode: 0 }, null],
    ['overflowing, already at the end: left to the page', 600, 200, 400, { deltaX: 0, deltaY: 120, deltaMode: 0 }, null],
    ['holding all it has: left to the page', 200, 200, 0, { deltaX: 0, deltaY: 120, deltaMode: 0 }, null],
  ])('%s', (_name, scrollWidth, clientWidth, scrollLeft, wheel, expected) => {
    expect(sidewaysScroll({ scrollWidth, clientWidth, scrollLeft }, wheel)).toBe(expected);
  });

  it.each([
    ['overflowing, vertical wheel', 600, { deltaY: 120 }, 120, true],
    ['overflowing, horizontal wheel', 600, { deltaX: 120 }, 0, false],
    ['not overflowing, vertical wheel', 200, { deltaY: 120 }, 0, false],
  ])('in the window: %s', (_name, scrollWidth, wheel, scrollLeft, taken) => {
    const { getByTestId } = render(<Strip />);
    const strip = getByTestId('strip');
    extent(strip, scrollWidth, 200);
    const event = new WheelEvent('wheel', { ...wheel, bubbles: true, cancelable: true });
    act(() => {
      strip.dispatchEvent(event);
    });
    expect(strip.scrollLeft).toBe(scrollLeft);
    expect(event.defaultPrevented).toBe(taken);
  });

  it('marks the edges that hide more, as the strip scrolls', () => {
    const { getByTestId } = render(<Strip />);
    const strip = getByTestId('strip');
    extent(strip, 600, 200);
    const edges = () => [strip.hasAttribute('data-more-before'), strip.hasAttribute('data-more-after')];
    const steps: Array<[number, boolean[]]> = [
      [0, [false, true]],
      [150, [true, true]],
      [400, [true, false]],
    ];
    for (const [left, expected] of steps) {
      strip.scrollLeft = left;
      act(() => {
        strip.dispatchEvent(new Event('scroll'));
      });
      expect(edges()).toEqual(expected);
    }
    // Widened to hold it all (a browser brings the offset back into the range).
    extent(strip, 200, 200);
    strip.scrollLeft = 0;
    act(() => observers.forEach((observer) => observer()));
    expect(edges()).toEqual([false, false]);
  });
});

describe('the selected tab of a strip whose width changes', () => {
  it.each([
    // The strip 0..width px, the selected tab at 300..380 px in it; scrolled to 0 at first.
    ['narrowed under the tab: the tab is brought back', 240, 140],
    ['still wide enough: nothing moves', 400, 0],
  ])('%s', (_name, width, scrollLeft) => {
    const { getByTestId } = render(<Strip />);
    const strip = getByTestId('strip');
    const tab = strip.querySelector<HTMLElement>('.is-selected')!;
    strip.getBoundingClientRect = box(0, 600);
    tab.getBoundingClientRect = box(300, 80);
    strip.scrollLeft = 0;
    strip.getBoundingClientRect = box(0, width);
    act(() => observers.forEach((observer) => observer()));
    expect(strip.scrollLeft).toBe(scrollLeft);
  });

  it('is left where the user scrolled while the width stays', () => {
    const { getByTestId } = render(<Strip />);
    const strip = getByTestId('strip');
    strip.getBoundingClientRect = box(0, 240);
    strip.querySelector<HTMLElement>('.is-selected')!.getBoundingClientRect = box(300, 80);
    act(() => observers.forEach((observer) => observer()));
    strip.scrollLeft = 0;
    act(() => observers.forEach((observer) => observer()));
    expect(strip.scrollLeft).toBe(0);
  });
});
