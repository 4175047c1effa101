// The language choice, mounted once by the app root and handed to the view settings.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  applyLanguage,
  languageGet,
  languageSet,
  languagesList,
  languagesRestoreDefaults,
  onLanguagesChanged,
  type PackSummary,
} from './languages';
import { ENGLISH_ID, onCatalogChanged } from './translate';

export interface Languages {
  packs: PackSummary[];
  chosen: string;
  choose: (id: string) => Promise<void>;
  restoreDefaults: () => Promise<void>;
}

function isPackSummary(value: unknown): value is PackSummary {
  if (typeof value !== 'object' || value === null) return false;
  const pack = value as Record<string, unknown>;
  return typeof pack.id === 'string' && typeof pack.name === 'string';
}

export function useLanguages(): Languages {
  const [packs, setPacks] = useState<PackSummary[]>([]);
  const [chosen, setChosen] = useState(ENGLISH_ID);
  const [, setCatalogVersion] = useState(0);
  const mounted = useRef(true);
  // Numbers the choices: only the latest may make its catalog active.
  const choice = useRef(0);

  const list = useCallback(async () => {
    let next: PackSummary[] = [];
    try {
      const answer = await languagesList();
      if (Array.isArray(answer)) next = answer.filter(isPackSummary);
    } catch {
      next = [];
    }
    if (mounted.current) setPacks(next);
  }, []);

  useEffect(() => {
    mounted.current = true;
    void list();
    const start = choice.current;
    languageGet().then(
      (answer) => {
        // A choice made while the stored one was being read wins over it.
        if (!mounted.current || choice.current !== start) return;
        const id = answer?.id ? answer.id : ENGLISH_ID;
        setChosen(id);
        void applyLanguage(id, () => mounted.current && choice.current === start);
      },
      () => undefined,
    );
    return () => {
      mounted.current = false;
    };
  }, [list]);

  useEffect(() => {
    let cancelled = false;
    let unlisten: (() => void) | undefined;
    onLanguagesChanged(() => {
      if (!cancelled) void list();
    }).then(
      (stop) => {
        if (cancelled) stop();
        else unlisten = stop;
      },
      () => undefined,
    );
    return () => {
      cancelled = true;
      unlisten?.();
    };
  }, [list]);

  useEffect(() => onCatalogChanged(() => setCatalogVersion((version) => version + 1)), []);

  const choose = useCallback(async (id: string) => {
    const mine = ++choice.current;
    setChosen(id);
    await applyLanguage(id, () => choice.current === mine);
    // The choice is stored even when its pack failed to load; a later choice is stored instead.
    if (choice.current !== mine) return;
    try {
      await languageSet(id);
    } catch {
      // The view settings show no failure of storing the choice.
    }
  }, []);

  const restoreDefaults = useCallback(async () => {
    try {
      await languagesRestoreDefaults();
    } catch {
      return;
    }
    await list();
  }, [list]);

  return { packs, chosen, choose, restoreDefaults };
}
