// The chain runner's executable path in the preferences: read on mount, saved on every change,
// one save at a time in the order of the changes.
import { useCallback, useEffect, useRef, useState } from 'react';
import { preferencesLoad, preferencesSave } from '../app/commands';
import type { Preferences } from './types';

async function savePath(path: string): Promise<boolean> {
  const loaded = await preferencesLoad();
  const record: Preferences = { ...loaded };
  delete record.kestruneExeMissing;
  delete record.ombriskClientTokenPathMissing;
  if (path === '') delete record.kestruneExe;
  else record.kestruneExe = path;
  await preferencesSave(record);
  const after = await preferencesLoad();
  return after.kestruneExeMissing === true;
}

export function useKestruneExecutable() {
  const [path, setPath] = useState('');
  const [missing, setMissing] = useState(false);
  const live = useRef(true);
  const queue = useRef<Promise<void>>(Promise.resolve());

  useEffect(() => {
    live.current = true;
    preferencesLoad().then(
      (loaded) => {
        if (!live.current) return;
        setPath(typeof loaded.kestruneExe === 'string' ? loaded.kestruneExe : '');
        setMissing(loaded.kestruneExeMissing === true);
      },
      // The field stays as it was when the preferences cannot be read.
      () => undefined,
    );
    return () => {
      live.current = false;
    };
  }, []);

  const change = useCallback((next: string) => {
    setPath(next);
    queue.current = queue.current.then(() =>
      savePath(next).then(
        (nowMissing) => {
          if (live.current) setMissing(nowMissing);
        },
        () => undefined,
      ),
    );
  }, []);

  return { path, missing, change };
}
