import { describe, expect, it, vi } from 'vitest';
import { createOriginTask, originTaskMessage, type OriginTaskApi } from './originTask';
import type { Task } from './types';
import { originTaskFlights } from './originTaskFlights';

const task = (id: string, text: string, project = '/p'): Task => ({ id, text, description: '', done: false, state: 'pending', by: 'user', at: '', project });
const request = { text: ' Checkout ', description: '', project: '/p', developmentId: 'd1' };

function api(after: Task[], overrides: Partial<OriginTaskApi> = {}) {
  return {
    load: vi.fn(() => Promise.resolve([task('1', 'Old')])),
    add: vi.fn(() => Promise.resolve(after)),
    state: vi.fn(() => Promise.resolve([])),
    realized: vi.fn(() => Promise.resolve([])),
    ...overrides,
  };
}

describe('creating the origin task', () => {
  it('adds the task, plans it and notes the development on it', async () => {
    const fake = api([task('1', 'Old'), task('2', 'Checkout')]);
    expect(await createOriginTask(fake, request)).toEqual({ ok: true, id: '2' });
    expect(fake.state).toHaveBeenCalledWith('2', 'planned');
    expect(fake.realized).toHaveBeenCalledWith('2', 'd1');
  });

  it('stops as ambiguous when another writer added the same title meanwhile, and notes nothing', async () => {
    const fake = api([task('1', 'Old'), task('2', 'Checkout'), task('3', 'Checkout')]);
    const outcome = await createOriginTask(fake, request);
    expect(outcome).toMatchObject({ ok: false, step: 'ambiguous' });
    expect(originTaskMessage(outcome)).toBe('More than one new task has that title, so the origin task cannot be told apart. Nothing was noted on either.');
    expect(fake.state).not.toHaveBeenCalled();
    expect(fake.realized).not.toHaveBeenCalled();
  });

  it('names the step that failed', async () => {
    const fake = api([task('2', 'Checkout')], { realized: () => Promise.reject(new Error('disk full')) });
    const outcome = await createOriginTask(fake, request);
    expect(outcome).toMatchObject({ ok: false, step: 'realized', id: '2' });
    expect(originTaskMessage(outcome)).toContain('disk full');
  });
});

describe('originTaskFlights', () => {
  it('runs a key once while it is in flight, and again after it settled', async () => {
    let finish: () => void = () => undefined;
    const run = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const first = originTaskFlights.start('t1', run);
    expect(originTaskFlights.start('t1', run)).toBeUndefined();
    expect(originTaskFlights.inFlight('t1')).toBe(true);
    expect(run).toHaveBeenCalledTimes(1);
    finish();
    await first;
    expect(originTaskFlights.inFlight('t1')).toBe(false);
    await originTaskFlights.start('t1', () => Promise.resolve());
  });
});
