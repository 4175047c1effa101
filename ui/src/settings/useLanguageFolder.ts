// The folder language packs are read from, as the native side resolves it (QUILLARET_HOME
// included); the usual place until it answers, or when it cannot.
import { useEffect, useState } from 'react';
import { invokeCommand } from '../lib/bridge';

export const DEFAULT_LANGUAGE_FOLDER = '~/.quillaret/languages';

export const languagesDir = () => invokeCommand<{ path?: unknown } | null>('languages_dir');

export function useLanguageFolder(): string {
  const [folder, setFolder] = useState(DEFAULT_LANGUAGE_FOLDER);
  useEffect(() => {
    let live = true;
    languagesDir().then(
      (answer) => {
        if (live && typeof answer?.path === 'string' && answer.path !== '') setFolder(answer.path);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return folder;
}
