// The window has one repository watcher, and each git_watch call replaces the set it watches.
// Every view that shows repositories holds its roots here; the watcher is always given the
// union of what the live views hold, so closing one view never stops the updates of another.

export type WatchSender = (roots: readonly string[]) => Promise<unknown>;

export interface WatchRegistry {
  /** Adds a view's roots to the watched set; the returned function takes them out again. */
  retain(roots: readonly string[]): () => void;
}

export function createWatchRegistry(send: WatchSender): WatchRegistry {
  const holders = new Map<number, readonly string[]>();
  let nextHolder = 1;
  // The native side starts out watching nothing.
  let sent: string | undefined = '[]';
  let sending = false;
  let scheduled = false;

  const union = () => [...new Set([...holders.values()].flat())];

  // Calls are sent one at a time: two calls in flight could reach the native side out of
  // order and leave it watching an older set. Changes made in one pass (a view releasing its
  // old roots and retaining new ones) collapse into one call.
  async function flush(): Promise<void> {
    scheduled = false;
    if (sending) return;
    sending = true;
    try {
      for (;;) {
        const roots = union();
        const key = JSON.stringify(roots);
        if (key === sent) break;
        sent = key;
        try {
          await send(roots);
        } catch {
          // A failed call leaves the previous watcher in place; the next change tries again.
          sent = undefined;
          break;
        }
      }
    } finally {
      sending = false;
    }
  }

  function schedule(): void {
    if (scheduled) return;
    scheduled = true;
    queueMicrotask(() => void flush());
  }

  return {
    retain(roots) {
      const holder = nextHolder++;
      holders.set(holder, [...roots]);
      schedule();
      return () => {
        if (holders.delete(holder)) schedule();
      };
    },
  };
}
