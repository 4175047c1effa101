// The order of the open floating windows, lowest first, and their last dragged positions.

export interface Position {
  x: number;
  y: number;
}

export const FLOATING_BASE_LEVEL = 20;

const order: string[] = [];
const listeners = new Set<() => void>();
const positions = new Map<string, Position>();

function changed(): void {
  for (const listener of [...listeners]) listener();
}

export const floatingStack = {
  /** Puts `id` on top; returns the number of windows that were open before it. */
  register(id: string): number {
    const at = order.indexOf(id);
    if (at >= 0) order.splice(at, 1);
    const index = order.length;
    order.push(id);
    changed();
    return index;
  },
  unregister(id: string): void {
    const at = order.indexOf(id);
    if (at < 0) return;
    order.splice(at, 1);
    changed();
  },
  raise(id: string): void {
    const at = order.indexOf(id);
    if (at < 0 || at === order.length - 1) return;
    order.splice(at, 1);
    order.push(id);
    changed();
  },
  level(id: string): number {
    const at = order.indexOf(id);
    return FLOATING_BASE_LEVEL + (at < 0 ? 0 : at);
  },
  order(): readonly string[] {
    return [...order];
  },
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  },
  position(id: string): Position | undefined {
    return positions.get(id);
  },
  remember(id: string, position: Position): void {
    positions.set(id, position);
  },
};
