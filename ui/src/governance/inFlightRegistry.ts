// A set of keys whose work runs: starting a key that runs starts nothing, and every listener
// hears each start and each end.

export interface InFlightRegistry<A extends unknown[] = [], R = unknown> {
  inFlight(key: string): boolean;
  /** Adds a listener; the returned function removes it. */
  subscribe(listener: () => void): () => void;
  /** The run's own promise, or nothing when that key already runs. */
  start(key: string, ...args: A): Promise<R> | undefined;
}

export function createInFlightRegistry<A extends unknown[] = [], R = unknown>(
  run: (key: string, ...args: A) => Promise<R>,
): InFlightRegistry<A, R> {
  const running = new Set<string>();
  const listeners: (() => void)[] = [];
  const tell = () => {
    for (const listener of [...listeners]) listener();
  };
  return {
    inFlight: (key) => running.has(key),
    subscribe(listener) {
      const entry = () => listener();
      listeners.push(entry);
      return () => {
        const at = listeners.indexOf(entry);
        if (at >= 0) listeners.splice(at, 1);
      };
    },
    start(key, ...args) {
      if (running.has(key)) return undefined;
      running.add(key);
      tell();
      let flight: Promise<R>;
      try {
        flight = run(key, ...args);
      } catch (error) {
        flight = Promise.reject(error);
      }
      const settle = () => {
        running.delete(key);
        tell();
      };
      flight.then(settle, settle);
      return flight;
    },
  };
}
