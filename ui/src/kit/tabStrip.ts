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

/**
 * Scrolls `strip` sideways, by the least, until `tab` lies inside it, with the strip's own side
 * padding beside it (so that an item at either end is shown up to the strip's end, not cut by an
 * edge cue).
 */
export function revealInStrip(strip: HTMLElement, tab: HTMLElement): void {
  const inside = strip.getBoundingClientRect();
  const box = tab.getBoundingClientRect();
  const style = getComputedStyle(strip);
  const before = parseFloat(style.paddingLeft) || 0;
  const after = parseFloat(style.paddingRight) || 0;
  const start = box.left - inside.left - strip.clientLeft + strip.scrollLeft - before;
  const wanted = scrollToShow(strip.scrollLeft, inside.width - 2 * strip.clientLeft, { left: start, width: box.width + before + after });
  // Whole pixels, away from the current offset: an offset rounded toward it would leave a sliver of
  // the tab outside.
  const next = wanted > strip.scrollLeft ? Math.ceil(wanted) : Math.floor(wanted);
  if (next !== strip.scrollLeft) strip.scrollLeft = next;
}

/** Scrolls `strip` sideways until its selected tab (`.mq-tab.is-selected`) lies inside it. */
export function revealSelectedTab(strip: HTMLElement | null): void {
  const tab = strip?.querySelector<HTMLElement>(':scope > .mq-tab.is-selected');
  if (strip && tab) revealInStrip(strip, tab);
}

/** What a strip's sideways scrolling depends on. */
export interface StripExtent {
  scrollLeft: number;
  scrollWidth: number;
  clientWidth: number;
}

/** A wheel turn as the browser reports it. */
export interface StripWheel {
  deltaX: number;
  deltaY: number;
  deltaMode: number;
}

// A line of a wheel that counts in lines, as browsers scroll a page by one.
const WHEEL_LINE_PX = 40;

/**
 * The scroll offset a wheel turn over a strip takes it to, or null when the turn is left to the
 * page: the strip holds all its content, the turn is mainly sideways (the browser scrolls the strip
 * itself then), or the strip is already at its end in that direction.
 */
export function sidewaysScroll(strip: StripExtent, wheel: StripWheel): number | null {
  const range = strip.scrollWidth - strip.clientWidth;
  if (range < 1 || Math.abs(wheel.deltaY) <= Math.abs(wheel.deltaX)) return null;
  const unit = wheel.deltaMode === 1 ? WHEEL_LINE_PX : wheel.deltaMode === 2 ? strip.clientWidth : 1;
  const next = Math.min(range, Math.max(0, strip.scrollLeft + wheel.deltaY * unit));
  return Math.abs(next - strip.scrollLeft) < 0.5 ? null : next;
}

/** Whether a strip hides content before its start and past its end (a pixel of rounding aside). */
export function stripOverflow(strip: StripExtent): { before: boolean; after: boolean } {
  return {
    before: strip.scrollLeft > 1,
    after: strip.scrollWidth - strip.clientWidth - strip.scrollLeft > 1,
  };
}
