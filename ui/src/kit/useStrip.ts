// Strips that keep one line and scroll sideways (the stage's tabs, the bottom tabs, the output
// bar): reachable with a plain mouse wheel, marked at an edge that hides more, and keeping the
// selected tab in view when their width changes.
import { useEffect, useLayoutEffect, type DependencyList, type RefObject } from 'react';
import { revealSelectedTab, sidewaysScroll, stripOverflow } from './tabStrip';

/**
 * A vertical wheel over the strip scrolls it sideways while it has more to show that way, and the
 * attributes `data-more-before` and `data-more-after` mark the edges past which content is hidden
 * (the styles draw the cue). The strip is the element under `ref` when the owner mounts.
 */
export function useSidewaysStrip(ref: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const strip = ref.current;
    if (!strip) return undefined;
    const mark = () => {
      const more = stripOverflow(strip);
      strip.toggleAttribute('data-more-before', more.before);
      strip.toggleAttribute('data-more-after', more.after);
    };
    const onWheel = (event: WheelEvent) => {
      const next = sidewaysScroll(strip, event);
      if (next === null) return;
      event.preventDefault();
      strip.scrollLeft = next;
    };
    // Not passive: a wheel turn the strip takes must not scroll the page as well.
    strip.addEventListener('wheel', onWheel, { passive: false });
    strip.addEventListener('scroll', mark, { passive: true });
    // The hidden part changes with the strip's width and with what it holds.
    const resized = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(mark);
    resized?.observe(strip);
    const changed = typeof MutationObserver === 'undefined' ? null : new MutationObserver(mark);
    changed?.observe(strip, { childList: true, subtree: true, characterData: true });
    mark();
    return () => {
      strip.removeEventListener('wheel', onWheel);
      strip.removeEventListener('scroll', mark);
      resized?.disconnect();
      changed?.disconnect();
    };
  }, [ref]);
}

/**
 * Keeps the strip's selected tab in view: after a render where one of `deps` changed (a tab chosen
 * from elsewhere), and whenever the strip's width changes (the column narrows under it).
 */
export function useSelectedTabInView(ref: RefObject<HTMLElement | null>, deps: DependencyList): void {
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useLayoutEffect(() => revealSelectedTab(ref.current), deps);
  useEffect(() => {
    const strip = ref.current;
    if (!strip || typeof ResizeObserver === 'undefined') return undefined;
    let width = strip.getBoundingClientRect().width;
    const observer = new ResizeObserver(() => {
      const now = strip.getBoundingClientRect().width;
      if (now === width) return;
      width = now;
      revealSelectedTab(strip);
    });
    observer.observe(strip);
    return () => observer.disconnect();
  }, [ref]);
}
