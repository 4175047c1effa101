// The page's two ways to reach the native side: named commands and named events, over the
// bridge object that the native shell injects as window.__mq.

/** A JSON value as it crosses the bridge. */
export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

/** What the native side broadcasts to one subscription. */
export interface EventMessage<P = unknown> {
  event: string;
  id: number;
  payload: P;
}

export type Unlisten = () => void;

/** The injected bridge object. */
export interface NativeBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (message: EventMessage) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    __mq?: NativeBridge;
  }
}

function nativeBridge(): NativeBridge {
  const bridge = window.__mq;
  if (!bridge) throw new Error('the native bridge is not available in this page');
  return bridge;
}

/**
 * Sends one command and resolves with its decoded answer. Rejects with what the native side
 * rejected with: an error object or a plain text.
 */
export function invokeCommand<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return nativeBridge().invoke(command, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

function isEventMessage(value: unknown): value is EventMessage {
  return typeof value === 'object' && value !== null && 'payload' in value;
}

/**
 * Subscribes to one event; resolves with the unlisten function once the shell registered it.
 * A handler that throws is reported on the console and does not stop the delivery of later
 * events; a message without a payload reaches the handler with an undefined payload.
 */
export function listenEvent<P = unknown>(
  event: string,
  handler: (message: EventMessage<P>) => void,
): Promise<Unlisten> {
  const guarded = (message: unknown) => {
    const delivered = isEventMessage(message) ? message : { event, id: -1, payload: undefined };
    try {
      handler(delivered as EventMessage<P>);
    } catch (error) {
      console.error(`[ipc] a handler of the event ${event} failed:`, error);
    }
  };
  try {
    return nativeBridge().listen(event, guarded);
  } catch (error) {
    return Promise.reject(error);
  }
}

/** An argument object without the keys whose value is undefined: JSON has no undefined. */
export function definedArgs(args: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args)) {
    if (value !== undefined) out[key] = value;
  }
  return out;
}

/** The wrapper of event `x_y`: passes only the payload on. */
export function onEvent<P>(event: string, callback: (payload: P) => void): Promise<Unlisten> {
  return listenEvent<P>(event, (message) => callback(message.payload));
}
