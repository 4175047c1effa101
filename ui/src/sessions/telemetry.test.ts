import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { notePaint, registerTerminal, startDiagnostics, stopDiagnostics, TICK_MS } from './telemetry';

let bridge: FakeBridge;
beforeEach(() => {
  vi.useFakeTimers();
  bridge = installFakeBridge();
});
afterEach(() => {
  stopDiagnostics();
  vi.useRealTimers();
  removeFakeBridge();
});

const paintOnce = () => notePaint('t1', 10, undefined, 5.4);

describe('the paint telemetry', () => {
  it('reports what a terminal painted since its last report', async () => {
    startDiagnostics();
    registerTerminal('t1', 'webgl');
    paintOnce();
    paintOnce();
    await vi.advanceTimersByTimeAsync(TICK_MS);
    expect(bridge.callsOf('diagnostics_record')).toEqual([
      { records: [{ kind: 'paint', threadId: 't1', data: expect.objectContaining({ chunks: 2, bytes: 20, writeMicros: 11, undated: 2, renderer: 'webgl' }) }] },
    ]);
    await vi.advanceTimersByTimeAsync(TICK_MS);
    expect(bridge.callsOf('diagnostics_record')).toHaveLength(1);
  });

  it('stops sending after three failed sends in a row, until started again', async () => {
    bridge.reject('diagnostics_record', 'log closed');
    startDiagnostics();
    registerTerminal('t1', 'dom');
    for (let tick = 0; tick < 5; tick += 1) {
      paintOnce();
      await vi.advanceTimersByTimeAsync(TICK_MS);
    }
    expect(bridge.callsOf('diagnostics_record')).toHaveLength(3);
    stopDiagnostics();
    startDiagnostics();
    registerTerminal('t1', 'dom');
    paintOnce();
    await vi.advanceTimersByTimeAsync(TICK_MS);
    expect(bridge.callsOf('diagnostics_record')).toHaveLength(4);
  });
});
