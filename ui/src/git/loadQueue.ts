// Coalesces loads per key: at most one runs at a time, and any number of requests made while
// it runs cause exactly one further load once it ends.

export interface LoadQueue {
  /** Starts a load of `key`, or marks it for one more and returns the running load. */
  request(key: string): Promise<void>;
}

/** While `active` answers false no load starts; running ones finish on their own. */
export function createLoadQueue(load: (key: string) => Promise<void>, active: () => boolean = () => true): LoadQueue {
  const running = new Map<string, Promise<void>>();
  const marked = new Set<string>();

  function start(key: string): Promise<void> {
    const run = load(key)
      .catch(() => undefined)
      .then(() => {
        running.delete(key);
        if (marked.delete(key) && active()) void start(key);
      });
    running.set(key, run);
    return run;
  }

  return {
    request(key) {
      const current = running.get(key);
      if (current) {
        marked.add(key);
        return current;
      }
      if (!active()) return Promise.resolve();
      return start(key);
    },
  };
}
