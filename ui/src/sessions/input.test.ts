import { describe, expect, it, vi } from 'vitest';
import { createInputBatcher, createLineTracker, feedInput, isMotionReport } from './input';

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
