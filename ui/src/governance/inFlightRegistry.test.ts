import { describe, expect, it, vi } from 'vitest';
import { createInFlightRegistry } from './inFlightRegistry';

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

describe('in-flight registry', () => {
  it('runs one key at a time and tells the listeners of each start and end, in order', async () => {
    const runs: { key: string; args: unknown[]; flight: ReturnType<typeof deferred<string>> }[] = [];
    const registry = createInFlightRegistry((key: string, ...args: [number]) => {
      const flight = deferred<string>();
      runs.push({ key, args, flight });
      return flight.promise;
    });
    const heard: string[] = [];
    registry.subscribe(() => heard.push(`first ${registry.inFlight('a')}`));
    const stop = registry.subscribe(() => heard.push(`second ${registry.inFlight('a')}`));

    const flight = registry.start('a', 7);
    expect(runs.map((run) => [run.key, run.args])).toEqual([['a', [7]]]);
    expect(heard).toEqual(['first true', 'second true']);
    expect(registry.start('a', 8)).toBeUndefined();
    expect(runs).toHaveLength(1);
    expect(heard).toHaveLength(2);
    expect(registry.start('b', 1)).toBeDefined();

    stop();
    runs[0]?.flight.resolve('done');
    await expect(flight).resolves.toBe('done');
    expect(registry.inFlight('a')).toBe(false);
    expect(heard.slice(4)).toEqual(['first false']);
  });

  it('frees the key when the run fails, and hands the failure to the caller', async () => {
    const registry = createInFlightRegistry(() => Promise.reject(new Error('no')));
    const listener = vi.fn();
    registry.subscribe(listener);
    await expect(registry.start('a')).rejects.toThrow('no');
    expect(registry.inFlight('a')).toBe(false);
    expect(listener).toHaveBeenCalledTimes(2);
  });

  it('takes a run that throws as a failed run', async () => {
    const registry = createInFlightRegistry((): Promise<void> => {
      throw new Error('thrown');
    });
    await expect(registry.start('a')).rejects.toThrow('thrown');
    expect(registry.inFlight('a')).toBe(false);
  });
});
