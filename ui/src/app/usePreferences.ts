// The preferences record, read at start and again whenever the routed dialog closes.
import { useEffect, useState } from 'react';
import type { Preferences } from '../settings/types';
import { preferencesLoad } from './commands';

export function usePreferences(dialogOpen: boolean): Preferences | null {
  const [preferences, setPreferences] = useState<Preferences | null>(null);
  useEffect(() => {
    if (dialogOpen) return undefined;
    let live = true;
    preferencesLoad().then(
      (answer) => {
        if (live) setPreferences(typeof answer === 'object' && answer !== null ? answer : null);
      },
      () => {
        if (live) setPreferences(null);
      },
    );
    return () => {
      live = false;
    };
  }, [dialogOpen]);
  return preferences;
}
