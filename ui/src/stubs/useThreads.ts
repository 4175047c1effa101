// Placeholder of the thread store until the threads subsystem lands: no threads, ready at once,
// every change refused as not built.
import type { Thread } from './types';
import { unavailable } from './unavailable';

export interface ThreadStore {
  threads: Thread[];
  problems: unknown[];
  activeId: string | null;
  setActiveId: (id: string | null) => void;
  ready: boolean;
  error: string | null;
  clearError: () => void;
  reload: () => Promise<void>;
  create: (...args: unknown[]) => Promise<unknown>;
  addRoot: (...args: unknown[]) => Promise<unknown>;
  rename: (...args: unknown[]) => Promise<unknown>;
  duplicate: (...args: unknown[]) => Promise<unknown>;
  copyName: (...args: unknown[]) => Promise<unknown>;
  remove: (...args: unknown[]) => Promise<unknown>;
  dirtyRoots: (threadId: string) => Promise<unknown>;
  unmergedRoots: (threadId: string) => Promise<unknown>;
}

const refuse = () => unavailable('threads');
const reload = () => Promise.resolve();
const clearError = () => undefined;

// The store clears an active id that is not among its threads; with none listed it stays null.
const STORE: ThreadStore = {
  threads: [],
  problems: [],
  activeId: null,
  setActiveId: () => undefined,
  ready: true,
  error: null,
  clearError,
  reload,
  create: refuse,
  addRoot: refuse,
  rename: refuse,
  duplicate: refuse,
  copyName: refuse,
  remove: refuse,
  dirtyRoots: refuse,
  unmergedRoots: refuse,
};

export function useThreads(): ThreadStore {
  return STORE;
}
