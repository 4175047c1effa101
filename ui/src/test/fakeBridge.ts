// A stand-in for the native bridge object in tests: records every call, answers per command
// and emits events to the page's subscriptions.
import type { EventMessage, NativeBridge, Unlisten } from '../lib/bridge';

export type Answer = unknown | ((args: Record<string, unknown>) => unknown);

export interface InvokeCall {
  command: string;
  args: Record<string, unknown>;
}

interface Rejection {
  reason: unknown;
}

export interface FakeBridge extends NativeBridge {
  /** Every command sent, in order. */
  readonly calls: InvokeCall[];
  /** The argument objects sent with one command. */
  callsOf(command: string): Record<string, unknown>[];
  /** Resolves `command` with `answer` (a value, or a function of the arguments). */
  answer(command: string, answer: Answer): void;
  /** Rejects `command` with `reason` (an error object or a plain text). */
  reject(command: string, reason: unknown): void;
  /** Holds `command`'s answers until the returned function settles the oldest held one. */
  hold(command: string): { resolve(value: unknown): void; reject(reason: unknown): void; pending(): number };
  /** Broadcasts `event` to every live subscription; returns how many handlers were called. */
  emit(event: string, payload?: unknown): number;
  /** Live subscriptions of one event. */
  listeners(event: string): number;
  /** Makes `listen` for `event` resolve only when the returned function is called. */
  holdListen(event: string): () => void;
}

/** A fake bridge, installed as window.__mq; commands without an answer resolve with null. */
export function installFakeBridge(): FakeBridge {
  const calls: InvokeCall[] = [];
  const answers = new Map<string, Answer | Rejection>();
  const rejections = new Set<string>();
  const held = new Map<string, { resolve(value: unknown): void; reject(reason: unknown): void }[]>();
  const subscriptions = new Map<number, { event: string; handler: (message: EventMessage) => void }>();
  const heldListens = new Map<string, (() => void)[]>();
  let nextId = 1;

  const bridge: FakeBridge = {
    calls,
    callsOf: (command) => calls.filter((call) => call.command === command).map((call) => call.args),
    answer(command, answer) {
      rejections.delete(command);
      answers.set(command, answer);
    },
    reject(command, reason) {
      rejections.add(command);
      answers.set(command, { reason });
    },
    hold(command) {
      held.set(command, held.get(command) ?? []);
      const queue = () => held.get(command) ?? [];
      return {
        resolve: (value) => queue().shift()?.resolve(value),
        reject: (reason) => queue().shift()?.reject(reason),
        pending: () => queue().length,
      };
    },
    invoke(command, args) {
      // Copied through JSON, as the real bridge carries them.
      calls.push({ command, args: JSON.parse(JSON.stringify(args)) as Record<string, unknown> });
      const queue = held.get(command);
      if (queue) return new Promise((resolve, reject) => queue.push({ resolve, reject }));
      const answer = answers.get(command);
      if (rejections.has(command)) return Promise.reject((answer as Rejection).reason);
      const value = typeof answer === 'function' ? (answer as (a: Record<string, unknown>) => unknown)(args) : answer;
      return Promise.resolve(value === undefined ? null : value);
    },
    listen(event, handler) {
      const id = nextId++;
      const unlisten: Unlisten = () => {
        subscriptions.delete(id);
      };
      const register = () => subscriptions.set(id, { event, handler });
      const waiting = heldListens.get(event);
      if (waiting) {
        return new Promise((resolve) =>
          waiting.push(() => {
            register();
            resolve(unlisten);
          }),
        );
      }
      register();
      return Promise.resolve(unlisten);
    },
    emit(event, payload = null) {
      let count = 0;
      for (const [id, subscription] of [...subscriptions]) {
        if (subscription.event !== event || !subscriptions.has(id)) continue;
        subscription.handler({ event, id, payload });
        count += 1;
      }
      return count;
    },
    listeners: (event) => [...subscriptions.values()].filter((s) => s.event === event).length,
    holdListen(event) {
      heldListens.set(event, []);
      return () => {
        const waiting = heldListens.get(event) ?? [];
        heldListens.delete(event);
        for (const release of waiting) release();
      };
    },
  };
  window.__mq = bridge;
  return bridge;
}

export function removeFakeBridge(): void {
  delete window.__mq;
}
