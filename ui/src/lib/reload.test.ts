// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { debounce, sameJson } from './reload';

describe('debounce', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('runs once, ms after the last of a burst, without the arguments', () => {
    const fn = vi.fn();
    const reload = debounce(fn, 300);
    for (let i = 0; i < 10; i += 1) {
      if (i > 0) vi.advanceTimersByTime(25);
      reload('focus', i);
    }
    vi.advanceTimersByTime(299);
    expect(fn).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(fn).toHaveBeenCalledTimes(1);
    expect(fn).toHaveBeenCalledWith();
  });

  it('runs again for a call after the quiet time', () => {
    const fn = vi.fn();
    const reload = debounce(fn, 100);
    reload();
    vi.advanceTimersByTime(100);
    reload();
    vi.advanceTimersByTime(100);
    expect(fn).toHaveBeenCalledTimes(2);
  });
});

describe('sameJson', () => {
  it.each([
    [[{ id: 'a', n: 1 }], [{ id: 'a', n: 1 }], true],
    [[{ id: 'a', n: 1 }], [{ id: 'a', n: 2 }], false],
    [[{ a: 1, b: 2 }], [{ b: 2, a: 1 }], false],
    [['a', 'b'], ['b', 'a'], false],
    [{ a: undefined }, {}, true],
    [null, null, true],
    [[], {}, false],
  ])('%j and %j: %s', (a, b, expected) => {
    expect(sameJson(a, b)).toBe(expected);
  });
});
