// Placeholder of the publication store until the publication subsystem lands.
import { EMPTY_TRANSCRIPT, type PublicationTranscript } from './types';
import { unavailable } from './unavailable';

export interface PublicationStore {
  at: (root: string | null) => PublicationTranscript;
  running: (root: string | null) => boolean;
  start: (root: string, ...rest: unknown[]) => Promise<unknown>;
  error: string | null;
  dismissError: () => void;
  reveal: number;
}

const STORE: PublicationStore = {
  at: () => EMPTY_TRANSCRIPT,
  running: () => false,
  start: () => unavailable('publication'),
  error: null,
  dismissError: () => undefined,
  reveal: 0,
};

export function usePublication(): PublicationStore {
  return STORE;
}
