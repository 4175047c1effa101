// What the three confirmations that start the chain runner share: its profiles (or why they
// could not be had), the check of the selected one, the worker's degradations, the picked
// profile and the other-profile flag. Everything is forgotten when the open confirmation
// changes; answers that arrive after that are dropped.
import { useCallback, useEffect, useState } from 'react';
import { vzkProfileCheck, vzkProfiles, workerDegradations } from '../app/commands';
import {
  profileCheckRefused,
  profileChoiceFailed,
  profileChoiceOf,
  PROFILE_CHOICE_ASKING,
  type ProfileCheck,
  type ProfileChoice,
  type VzkProfilesAnswer,
} from '../runs/profileChoice';

export interface ChainProfileInputs {
  /** Names the open confirmation and what it is about; null when none is open. */
  key: string | null;
  /** The governance worktree of the confirmation's thread; none for a task chain. */
  governance: string | undefined;
  /** Whether the profiles are needed, given the other-profile flag. */
  wanted: (otherProfile: boolean) => boolean;
}

interface Held {
  key: string | null;
  answer: VzkProfilesAnswer | null;
  failure: { error: unknown } | null;
  degradations: string[];
  picked: string | undefined;
  check: ProfileCheck | null;
  otherProfile: boolean;
}

const fresh = (key: string | null): Held => ({
  key,
  answer: null,
  failure: null,
  degradations: [],
  picked: undefined,
  check: null,
  otherProfile: false,
});

const asAnswer = (value: unknown): VzkProfilesAnswer =>
  typeof value === 'object' && value !== null ? (value as VzkProfilesAnswer) : {};

export interface ChainProfiles {
  choice: ProfileChoice;
  degradations: string[];
  otherProfile: boolean;
  setOtherProfile: (flag: boolean) => void;
  pick: (profile: string) => void;
}

export function useChainProfiles({ key, governance, wanted }: ChainProfileInputs): ChainProfiles {
  const [stored, setStored] = useState<Held>(() => fresh(key));
  const held = stored.key === key ? stored : fresh(key);
  const update = useCallback(
    (change: Partial<Held>) => setStored((current) => (current.key === key ? { ...current, ...change } : { ...fresh(key), ...change })),
    [key],
  );
  // Each effect belongs to one confirmation: its cleanup drops the answers that arrive after
  // that confirmation changed or closed.
  useEffect(() => {
    if (key === null) return undefined;
    let live = true;
    workerDegradations(governance).then(
      (answer) => live && update({ degradations: Array.isArray(answer) ? answer.map(String) : [] }),
      () => live && update({ degradations: [] }),
    );
    return () => {
      live = false;
    };
  }, [key, governance, update]);

  const needed = key !== null && wanted(held.otherProfile);
  useEffect(() => {
    if (!needed) return undefined;
    let live = true;
    vzkProfiles().then(
      (answer) => live && update({ answer: asAnswer(answer), failure: null }),
      (error: unknown) => live && update({ failure: { error } }),
    );
    return () => {
      live = false;
    };
  }, [key, needed, update]);

  const selected = held.answer ? profileChoiceOf(held.answer, held.picked, null).selected : undefined;
  useEffect(() => {
    if (selected === undefined) return undefined;
    let live = true;
    update({ check: null });
    vzkProfileCheck(selected).then(
      () => live && update({ check: { profile: selected, accepted: true } }),
      (error: unknown) => live && update({ check: profileCheckRefused(selected, error) }),
    );
    return () => {
      live = false;
    };
  }, [key, selected, update]);

  let choice: ProfileChoice;
  if (held.failure) choice = profileChoiceFailed(held.failure.error);
  else if (!held.answer) choice = PROFILE_CHOICE_ASKING;
  else choice = profileChoiceOf(held.answer, held.picked, held.check);

  return {
    choice,
    degradations: held.degradations,
    otherProfile: held.otherProfile,
    setOtherProfile: useCallback((flag: boolean) => update({ otherProfile: flag }), [update]),
    pick: useCallback((profile: string) => update({ picked: profile }), [update]),
  };
}
