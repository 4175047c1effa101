// The window's store of agent profiles: the list as the native side last gave it, the threads
// whose profile was deleted, and the operations that change profiles and list them again.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../lib/errors';
import { useSubscription } from '../lib/useSubscription';
import { onProfileMissing, profileDelete, profileSave, profilesList, profilesRestoreDefaults } from './commands';
import type { AgentProfile, ProfileMissingPayload } from './types';

export interface ProfileStore {
  profiles: AgentProfile[];
  /** Thread id to the id of the deleted profile it used, for the life of the page. */
  missingFor: Record<string, string>;
  error: string | null;
  clearError: () => void;
  /** Resolves to the profile as saved (its id is the saved one). */
  save: (profile: AgentProfile) => Promise<AgentProfile>;
  /** Resolves to the ids of the threads left without their profile. */
  remove: (profileId: string) => Promise<string[]>;
  /** Resolves to the ids of the shipped profiles written again. */
  restoreDefaults: () => Promise<string[]>;
  /** Lists again; a failure shows as the error, never as a rejection. */
  reload: () => Promise<void>;
}

const listOf = (answer: unknown): AgentProfile[] => (Array.isArray(answer) ? (answer as AgentProfile[]) : []);
const textsOf = (answer: unknown): string[] =>
  Array.isArray(answer) ? answer.filter((entry): entry is string => typeof entry === 'string') : [];

export function useProfiles(): ProfileStore {
  const [profiles, setProfiles] = useState<AgentProfile[]>([]);
  const [missingFor, setMissingFor] = useState<Record<string, string>>({});
  const [error, setError] = useState<string | null>(null);
  // Only the newest listing may land: an older answer arriving late would bring back a
  // profile that a later save or delete already changed.
  const listing = useRef(0);

  const relist = useCallback(async () => {
    const turn = ++listing.current;
    const answer = await profilesList();
    if (turn === listing.current) setProfiles(listOf(answer));
  }, []);

  const reload = useCallback(
    () => relist().catch((failure: unknown) => setError(errorText(failure))),
    [relist],
  );
  useEffect(() => {
    void reload();
  }, [reload]);

  useSubscription(
    onProfileMissing,
    useCallback((payload: ProfileMissingPayload) => {
      if (!payload || typeof payload.threadId !== 'string' || typeof payload.profileId !== 'string') return;
      setMissingFor((current) => ({ ...current, [payload.threadId]: payload.profileId }));
    }, []),
  );

  const save = useCallback(
    async (profile: AgentProfile) => {
      const saved = await profileSave(profile);
      await relist();
      return saved;
    },
    [relist],
  );
  const remove = useCallback(
    async (profileId: string) => {
      const answer = await profileDelete(profileId);
      await relist();
      return textsOf(answer?.affectedThreadIds);
    },
    [relist],
  );
  const restoreDefaults = useCallback(async () => {
    const answer = await profilesRestoreDefaults();
    await relist();
    return textsOf(answer?.restored);
  }, [relist]);
  const clearError = useCallback(() => setError(null), []);

  return useMemo(
    () => ({ profiles, missingFor, error, clearError, save, remove, restoreDefaults, reload }),
    [profiles, missingFor, error, clearError, save, remove, restoreDefaults, reload],
  );
}
