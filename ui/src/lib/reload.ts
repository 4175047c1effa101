// Shared helpers of stores that reload from the native side.

/** Quiet time of the reloads that window focus triggers. */
export const FOCUS_RELOAD_MS = 300;

/**
 * Each call cancels the pending timer, if any, and starts a new one that calls `fn` with no
 * arguments after `ms`. There is deliberately no cancel: a pending call outlives its caller.
 */
export function debounce(fn: () => void, ms: number): (...ignored: unknown[]) => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  return () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = undefined;
      fn();
    }, ms);
  };
}

/** True when both values have the same JSON text; key order counts. */
export function sameJson(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}
