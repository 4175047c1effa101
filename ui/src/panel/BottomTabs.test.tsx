import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BottomTabs } from './BottomTabs';

// jsdom lays nothing out: the strip's width and the tabs' places are set by hand, and its size
// observers called by hand.
const observers: Array<() => void> = [];
beforeEach(() => {
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(private callback: () => void) {}
      observe() {
        observers.push(this.callback);
      }
      disconnect() {}
    },
  );
});
afterEach(() => {
  vi.unstubAllGlobals();
  observers.length = 0;
});

const box = (left: number, width: number) => () =>
  ({ left, right: left + width, width, top: 0, bottom: 30, height: 30, x: left, y: 0, toJSON: () => ({}) }) as DOMRect;

describe('the bottom strip when the stage’s width changes under it', () => {
  // The selected console tab lies at 500..620 px of the strip's content; the strip is 700 px wide
  // beside a folded artifact region, scrolled to its start.
  it.each([
    ['narrowed to a 240 px stage: the selected tab is brought back', 240, 380],
    ['widened again: nothing to move', 900, 0],
  ])('%s', (_name, width, scrollLeft) => {
    const consoles = [1, 2, 3].map((ordinal) => ({ ordinal, owner: 'Alpha', folder: null }));
    const { getByRole } = render(
      <BottomTabs active="console-3" onChange={() => undefined} terminalFolder={null} publicationRoot={null} consoles={consoles} runs={[]} />,
    );
    const strip = getByRole('tablist');
    const selected = strip.querySelector<HTMLElement>('[aria-selected="true"]')!;
    expect(selected.id).toBe('bottom-tab-console-3');
    strip.getBoundingClientRect = box(0, 700);
    selected.getBoundingClientRect = () => box(500 - strip.scrollLeft, 120)();
    strip.scrollLeft = 0;
    strip.getBoundingClientRect = box(0, width);
    act(() => observers.forEach((observer) => observer()));
    expect(strip.scrollLeft).toBe(scrollLeft);
  });
});
