// The window's telemetry for the diagnostics log: per terminal how much it painted and how
// late, renderer fall-backs, a census once a minute and uncaught failures at once.
import { invokeCommand } from '../lib/bridge';

export type Renderer = 'webgl' | 'dom' | 'never';

export interface TelemetryRecord {
  kind: 'paint' | 'renderer' | 'census' | 'uncaught';
  threadId?: string;
  data: Record<string, unknown>;
}

export const diagnosticsRecord = (records: TelemetryRecord[]) => invokeCommand<null>('diagnostics_record', { records });

export const TICK_MS = 5000;
const CENSUS_EVERY = 12;
const MAX_FAILED_SENDS = 3;

interface Counters {
  chunks: number;
  bytes: number;
  writeMicros: number;
  delayUnder1ms: number;
  delayUnder10ms: number;
  delayUnder100ms: number;
  delayUnder1s: number;
  delayFrom1s: number;
  delayMaxMicros: number;
  delayNegative: number;
  undated: number;
}

const zero = (): Counters => ({
  chunks: 0,
  bytes: 0,
  writeMicros: 0,
  delayUnder1ms: 0,
  delayUnder10ms: 0,
  delayUnder100ms: 0,
  delayUnder1s: 0,
  delayFrom1s: 0,
  delayMaxMicros: 0,
  delayNegative: 0,
  undated: 0,
});

const registry = new Map<string, { renderer: Renderer; counters: Counters }>();
let queue: TelemetryRecord[] = [];
let interval: ReturnType<typeof setInterval> | null = null;
let ticks = 0;
let failedSends = 0;
let detach: (() => void) | null = null;

const nowMicros = () => (performance.timeOrigin + performance.now()) * 1000;

function paintRecord(threadId: string, renderer: Renderer, counters: Counters): TelemetryRecord {
  return { kind: 'paint', threadId, data: { ...counters, writeMicros: Math.round(counters.writeMicros), renderer } };
}

export function registerTerminal(threadId: string, renderer: Renderer): void {
  registry.set(threadId, { renderer, counters: zero() });
}

export function forgetTerminal(threadId: string): void {
  const entry = registry.get(threadId);
  if (!entry) return;
  if (entry.counters.chunks > 0) queue.push(paintRecord(threadId, entry.renderer, entry.counters));
  registry.delete(threadId);
}

export function noteRendererFallback(threadId: string): void {
  const entry = registry.get(threadId);
  if (entry) entry.renderer = 'dom';
  queue.push({ kind: 'renderer', threadId, data: { from: 'webgl', to: 'dom', atMicros: Math.round(nowMicros()) } });
}

export function notePaint(threadId: string, bytes: number, sentAt: number | undefined, writeMicros: number): void {
  const entry = registry.get(threadId);
  if (!entry) return;
  const counters = entry.counters;
  counters.chunks += 1;
  counters.bytes += bytes;
  counters.writeMicros += writeMicros;
  if (typeof sentAt !== 'number') {
    counters.undated += 1;
    return;
  }
  const delay = nowMicros() - sentAt;
  if (delay < 0) {
    counters.delayNegative += 1;
    return;
  }
  if (delay < 1_000) counters.delayUnder1ms += 1;
  else if (delay < 10_000) counters.delayUnder10ms += 1;
  else if (delay < 100_000) counters.delayUnder100ms += 1;
  else if (delay < 1_000_000) counters.delayUnder1s += 1;
  else counters.delayFrom1s += 1;
  counters.delayMaxMicros = Math.max(counters.delayMaxMicros, Math.round(delay));
}

function send(records: TelemetryRecord[]): void {
  if (records.length === 0 || failedSends >= MAX_FAILED_SENDS) return;
  diagnosticsRecord(records).then(
    () => {
      failedSends = 0;
    },
    () => {
      failedSends += 1;
    },
  );
}

function census(): TelemetryRecord {
  const counts = { webgl: 0, dom: 0, never: 0 };
  for (const entry of registry.values()) counts[entry.renderer] += 1;
  const data: Record<string, unknown> = {
    mounted: registry.size,
    ...counts,
    visibility: typeof document === 'undefined' ? 'unknown' : document.visibilityState,
  };
  const memory = (performance as { memory?: { usedJSHeapSize?: number } }).memory;
  if (typeof memory?.usedJSHeapSize === 'number') data.heapBytes = memory.usedJSHeapSize;
  return { kind: 'census', data };
}

function tick(): void {
  ticks += 1;
  const records = queue;
  queue = [];
  for (const [threadId, entry] of registry) {
    if (entry.counters.chunks === 0) continue;
    records.push(paintRecord(threadId, entry.renderer, entry.counters));
    entry.counters = zero();
  }
  if (ticks % CENSUS_EVERY === 0) records.push(census());
  send(records);
}

function messageOf(reason: unknown): string {
  return reason instanceof Error ? reason.message : String(reason);
}

/** Starts the telemetry unless it runs; returns the stop function. */
export function startDiagnostics(): () => void {
  if (interval !== null) return stopDiagnostics;
  ticks = 0;
  failedSends = 0;
  interval = setInterval(tick, TICK_MS);
  const onError = (event: ErrorEvent) =>
    send([{ kind: 'uncaught', data: { message: event.message, source: 'error', line: event.lineno, col: event.colno } }]);
  const onRejection = (event: PromiseRejectionEvent) =>
    send([{ kind: 'uncaught', data: { message: messageOf(event.reason), source: 'rejection' } }]);
  window.addEventListener('error', onError);
  window.addEventListener('unhandledrejection', onRejection);
  detach = () => {
    window.removeEventListener('error', onError);
    window.removeEventListener('unhandledrejection', onRejection);
  };
  return stopDiagnostics;
}

export function stopDiagnostics(): void {
  if (interval !== null) clearInterval(interval);
  interval = null;
  detach?.();
  detach = null;
  queue = [];
  registry.clear();
  ticks = 0;
  failedSends = 0;
}
