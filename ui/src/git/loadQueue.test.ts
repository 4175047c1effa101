// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { createLoadQueue } from './loadQueue';

function heldLoads() {
  const started: string[] = [];
  const finishers: (() => void)[] = [];
  const load = (key: string) =>
    new Promise<void>((resolve, reject) => {
      started.push(key);
      finishers.push(key.startsWith('bad') ? () => reject(new Error('load failed')) : resolve);
    });
  const finishNext = async () => {
    finishers.shift()?.();
    // Let the queue's continuation run.
    for (let turn = 0; turn < 5; turn += 1) await Promise.resolve();
  };
  return { started, load, finishNext };
}

describe('createLoadQueue', () => {
  it('turns any number of requests during a load into exactly one further load', async () => {
    const { started, load, finishNext } = heldLoads();
    const queue = createLoadQueue(load);
    void queue.request('a');
    for (let i = 0; i < 20; i += 1) void queue.request('a');
    expect(started).toEqual(['a']);
    await finishNext();
    expect(started).toEqual(['a', 'a']);
    await finishNext();
    expect(started).toEqual(['a', 'a']);
  });

  it('runs loads of different keys side by side', () => {
    const { started, load } = heldLoads();
    const queue = createLoadQueue(load);
    void queue.request('a');
    void queue.request('b');
    void queue.request('a');
    expect(started).toEqual(['a', 'b']);
  });

  it('answers a request during a load with the running load', async () => {
    const { load, finishNext } = heldLoads();
    const queue = createLoadQueue(load);
    const first = queue.request('a');
    expect(queue.request('a')).toBe(first);
    await finishNext();
  });

  it('goes on after a failed load', async () => {
    const { started, load, finishNext } = heldLoads();
    const queue = createLoadQueue(load);
    void queue.request('bad');
    void queue.request('bad');
    await finishNext();
    expect(started).toEqual(['bad', 'bad']);
    await finishNext();
    void queue.request('bad');
    expect(started).toHaveLength(3);
  });

  it('starts nothing while inactive, not even the marked further load', async () => {
    const { started, load, finishNext } = heldLoads();
    let active = true;
    const queue = createLoadQueue(load, () => active);
    void queue.request('a');
    void queue.request('a');
    active = false;
    await finishNext();
    void queue.request('a');
    expect(started).toEqual(['a']);
  });
});
