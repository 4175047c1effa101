// Roving keyboard navigation over the tree's items, for keys a row did not use itself.
import type { KeyboardEvent } from 'react';

function itemsOf(tree: HTMLElement): HTMLElement[] {
  return [...tree.querySelectorAll<HTMLElement>('[role="treeitem"]')];
}

/** The row of the group whose children block holds the item. */
function parentItem(item: HTMLElement): HTMLElement | null {
  const block = item.closest('.tree-children');
  return block?.parentElement?.querySelector<HTMLElement>(':scope > [role="treeitem"]') ?? null;
}

export function navigateTree(event: KeyboardEvent<HTMLElement>): void {
  if (event.defaultPrevented) return;
  const tree = event.currentTarget;
  const current = (event.target as HTMLElement).closest<HTMLElement>('[role="treeitem"]');
  if (!current || !tree.contains(current)) return;
  const items = itemsOf(tree);
  const at = items.indexOf(current);
  let next: HTMLElement | null | undefined;
  switch (event.key) {
    case 'ArrowDown':
      next = items[Math.min(at + 1, items.length - 1)];
      break;
    case 'ArrowUp':
      next = items[Math.max(at - 1, 0)];
      break;
    case 'Home':
      next = items[0];
      break;
    case 'End':
      next = items[items.length - 1];
      break;
    case 'ArrowLeft':
      next = parentItem(current);
      break;
    case 'ArrowRight':
      if (current.getAttribute('aria-expanded') === 'true') next = items[at + 1];
      break;
    default:
      return;
  }
  if (!next) return;
  event.preventDefault();
  next.focus();
}
