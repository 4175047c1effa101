// Tab strips that scroll sideways: bringing a chosen tab into view.

/** A tab's place in its strip, in the strip's content coordinates (offsetLeft and width). */
export interface StripSpan {
  left: number;
  width: number;
}

/**
 * The scroll offset that shows the whole tab in a strip `viewWidth` wide scrolled to `scrollLeft`:
 * unchanged when it is shown already, else the least move that shows it (its start first when the
 * tab is wider than the strip). The browser clamps what lies outside the strip's scroll range.
 */
export function scrollToShow(scrollLeft: number, viewWidth: number, tab: StripSpan): number {
  const end = tab.left + tab.width;
  if (tab.left < scrollLeft || tab.width > viewWidth) return tab.left;
  if (end > scrollLeft + viewWidth) return end - viewWidth;
  return scrollLeft;
}

/** Scrolls `strip` sideways, by the least, until `tab` lies inside it. */
export function revealInStrip(strip: HTMLElement, tab: HTMLElement): void {
  const inside = strip.getBoundingClientRect();
  const box = tab.getBoundingClientRect();
  const start = box.left - inside.left - strip.clientLeft + strip.scrollLeft;
  const wanted = scrollToShow(strip.scrollLeft, inside.width - 2 * strip.clientLeft, { left: start, width: box.width });
  // Whole pixels, away from the current offset: an offset rounded toward it would leave a sliver of
  // the tab outside.
  const next = wanted > strip.scrollLeft ? Math.ceil(wanted) : Math.floor(wanted);
  if (next !== strip.scrollLeft) strip.scrollLeft = next;
}
