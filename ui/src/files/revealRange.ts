// Selects a range of a text area and scrolls it into view without moving the page.
import { revealScrollTop, type TextRange } from './model';

const pixels = (value: string) => {
  const number = Number.parseFloat(value);
  return Number.isFinite(number) ? number : 0;
};

/**
 * The vertical offset of a position is measured by giving the text area only the text before
 * it for a moment: its scroll height then ends where that position's line ends.
 */
export function revealRange(area: HTMLTextAreaElement, range: TextRange): void {
  const style = window.getComputedStyle(area);
  const value = area.value;
  const scrollTop = area.scrollTop;
  area.value = value.slice(0, range.end);
  const offset = area.scrollHeight - pixels(style.paddingBottom);
  area.value = value;
  area.scrollTop = scrollTop;
  area.setSelectionRange(range.start, range.end);
  area.focus({ preventScroll: true });
  const lineHeight = pixels(style.lineHeight) || pixels(style.fontSize);
  const target = revealScrollTop({ offset, lineHeight, scrollTop, visibleHeight: area.clientHeight });
  if (target !== null) area.scrollTop = target;
}
