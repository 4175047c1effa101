// Placeholder of the agent-profile store until the profiles subsystem lands.
import { unavailable } from './unavailable';

export interface ProfileStore {
  profiles: unknown[];
  missingFor: Record<string, string>;
  error: string | null;
  clearError: () => void;
  save: (profile: unknown) => Promise<unknown>;
  remove: (profileId: string) => Promise<string[]>;
  restoreDefaults: () => Promise<string[]>;
}

const refuse = () => unavailable('agent profiles');
const STORE: ProfileStore = {
  profiles: [],
  missingFor: {},
  error: null,
  clearError: () => undefined,
  save: refuse,
  remove: refuse,
  restoreDefaults: refuse,
};

export function useProfiles(): ProfileStore {
  return STORE;
}
