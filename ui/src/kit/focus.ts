// Keyboard focus helpers of modal and floating surfaces: the Tab trap and the inert background.
import type { KeyboardEvent as ReactKeyboardEvent } from 'react';

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

export function focusableIn(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(FOCUSABLE));
}

/** Keeps Tab and Shift+Tab inside `panel`; returns true when it moved the focus itself. */
export function trapTab(panel: HTMLElement, event: KeyboardEvent | ReactKeyboardEvent): boolean {
  if (event.key !== 'Tab') return false;
  const items = focusableIn(panel);
  const first = items[0];
  const last = items[items.length - 1];
  if (!first || !last) {
    event.preventDefault();
    return true;
  }
  const active = document.activeElement;
  if (event.shiftKey && (active === first || active === panel)) {
    event.preventDefault();
    last.focus();
    return true;
  }
  if (!event.shiftKey && active === last) {
    event.preventDefault();
    first.focus();
    return true;
  }
  return false;
}

// How many open surfaces made each element inert. An element that was inert before any of
// them (set by other code) is never counted and so never released.
const inertCounts = new WeakMap<Element, number>();

/** Makes everything but the branch holding `element` inert; returns the release. */
export function inertOutside(element: HTMLElement): () => void {
  const raised: Element[] = [];
  let current: HTMLElement | null = element;
  while (current && current !== document.body && current.parentElement) {
    for (const sibling of Array.from(current.parentElement.children)) {
      if (sibling === current) continue;
      const count = inertCounts.get(sibling) ?? 0;
      if (count === 0 && sibling.hasAttribute('inert')) continue;
      if (count === 0) sibling.setAttribute('inert', '');
      inertCounts.set(sibling, count + 1);
      raised.push(sibling);
    }
    current = current.parentElement;
  }
  return () => {
    for (const sibling of raised) {
      const count = (inertCounts.get(sibling) ?? 1) - 1;
      inertCounts.set(sibling, count);
      if (count === 0) sibling.removeAttribute('inert');
    }
  };
}
