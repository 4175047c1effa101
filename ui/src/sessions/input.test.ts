import { afterEach, describe, expect, it, vi } from 'vitest';
import { createInputBatcher, createLineTracker, feedInput, isMotionReport } from './input';
import { frameOrTimeout } from './terminalKit';

function harness() {
  const sent: [string, unknown][] = [];
  const frames: (() => void)[] = [];
  const batcher = createInputBatcher((data, prompt) => sent.push([data, prompt]), (fn) => frames.push(fn));
  const tracker = createLineTracker();
  const frame = () => frames.splice(0).forEach((fn) => fn());
  return { sent, batcher, tracker, frame, feed: (data: string) => feedInput(data, tracker, batcher) };
}

describe('the line tracker', () => {
  it.each([
    ['backspace edits the line', ['abc', '\u007f', 'd'], 'abd'],
    ['arrow keys and SS3 keys are left out', ['ab', '\u001b[D', '\u001bOA', 'c'], 'abc'],
    ['Ctrl-C clears the line', ['abc', '\u0003', 'x'], 'x'],
    ['a CSI with parameters ends at its final byte', ['a\u001b[1;5Cb'], 'ab'],
  ])('%s', (_name, typed, line) => {
    const tracker = createLineTracker();
    for (const data of typed) tracker.type(data);
    expect(tracker.submit()).toBe(line);
    expect(tracker.submit()).toBe('');
  });
});

describe('typing into a session', () => {
  it('sends each pasted line at once with its prompt and keeps nothing batched', () => {
    const h = harness();
    h.feed('a\rb\r');
    expect(h.sent).toEqual([
      ['a\r', { text: 'a', via: 'user' }],
      ['b\r', { text: 'b', via: 'user' }],
    ]);
    h.frame();
    expect(h.sent).toHaveLength(2);
  });

  it('sends what was batched before a submitted line', () => {
    const h = harness();
    h.feed('ab');
    h.feed('c\u007fd\r');
    expect(h.sent).toEqual([
      ['ab', undefined],
      ['c\u007fd\r', { text: 'abd', via: 'user' }],
    ]);
  });

  it('batches keystrokes into one write per frame and keeps one motion report', () => {
    const h = harness();
    h.feed('x');
    h.batcher.push('\u001b[<35;1;1M');
    h.batcher.push('\u001b[<35;2;1M');
    h.batcher.push('\u001b[<35;3;1M');
    h.batcher.push('\u001b[<0;3;1M');
    expect(h.sent).toEqual([]);
    h.frame();
    expect(h.sent).toEqual([['x\u001b[<35;3;1M\u001b[<0;3;1M', undefined]]);
  });

  it.each([
    ['\u001b[<35;10;4M', true],
    ['\u001b[<32;1;1m', true],
    ['\u001b[<0;10;4M', false],
    ['\u001b[<35;10M', false],
    ['\u001b[35;10;4M', false],
  ])('motion report %j: %s', (data, motion) => expect(isMotionReport(data)).toBe(motion));

  it('does not send an empty flush', () => {
    const send = vi.fn();
    createInputBatcher(send, () => undefined).flush();
    expect(send).not.toHaveBeenCalled();
  });
});

describe('typing while frames are late', () => {
  // Animation frames that come only when the test says so, as on a page busy painting in software.
  function lateFrames() {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    let frames = new Map<number, FrameRequestCallback>();
    let next = 0;
    vi.stubGlobal('requestAnimationFrame', (fn: FrameRequestCallback) => {
      next += 1;
      frames.set(next, fn);
      return next;
    });
    vi.stubGlobal('cancelAnimationFrame', (id: number) => frames.delete(id));
    const sent: string[] = [];
    const batcher = createInputBatcher((data) => sent.push(data), frameOrTimeout);
    const frame = () => {
      const due = frames;
      frames = new Map();
      due.forEach((fn) => fn(performance.now()));
    };
    return { sent, batcher, frame };
  }

  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('sends the keystrokes 16 ms after the first one when no frame comes', () => {
    const h = lateFrames();
    h.batcher.push('a');
    vi.advanceTimersByTime(10);
    h.batcher.push('b');
    vi.advanceTimersByTime(5);
    expect(h.sent).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(h.sent).toEqual(['ab']);
    h.frame();
    expect(h.sent).toEqual(['ab']);
  });

  it.each([
    ['the frame comes first', ['frame', 'timer']],
    ['the timer comes first', ['timer', 'frame']],
  ])('writes once when both fire: %s', (_name, order) => {
    const h = lateFrames();
    h.batcher.push('x');
    h.batcher.push('\u001b[<35;1;1M');
    h.batcher.push('\u001b[<35;2;1M');
    for (const what of order) {
      if (what === 'frame') h.frame();
      else vi.advanceTimersByTime(16);
    }
    expect(h.sent).toEqual(['x\u001b[<35;2;1M']);
  });

  it('starts a new timer for keystrokes typed after a flush', () => {
    const h = lateFrames();
    h.batcher.push('a');
    h.frame();
    vi.advanceTimersByTime(8);
    h.batcher.push('b');
    vi.advanceTimersByTime(15);
    expect(h.sent).toEqual(['a']);
    vi.advanceTimersByTime(1);
    expect(h.sent).toEqual(['a', 'b']);
  });
});
