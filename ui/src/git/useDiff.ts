// Loads the patch of one diff target once per root and target; it does not reload by itself.
import { useEffect, useState } from 'react';
import { errorText } from '../lib/errors';
import { gitCommitDiff, gitDiffFile } from './api';
import { diffTargetKey, diffTextOf, type DiffTarget } from './model';

export interface DiffState {
  text: string;
  /** Shown in place of, or above, the patch: loading, no changes, or the failure. */
  notice: string | undefined;
}

const LOADING: DiffState = { text: '', notice: 'cargando…' };

export function useDiff(root: string, target: DiffTarget): DiffState {
  const key = diffTargetKey(root, target);
  const [loaded, setLoaded] = useState<{ key: string; state: DiffState } | null>(null);
  // A file target is the same while its path and side are; a commit target while its id is.
  const path = target.kind === 'file' ? target.path : undefined;
  const staged = target.kind === 'file' && target.staged;
  const sha = target.kind === 'commit' ? target.sha : undefined;

  useEffect(() => {
    let current = true;
    const request = path !== undefined ? gitDiffFile(root, path, staged) : gitCommitDiff(root, sha ?? '');
    request.then(
      (answer) => {
        if (!current) return;
        const text = diffTextOf(answer);
        const state: DiffState =
          text === undefined
            ? { text: '', notice: errorText(answer) }
            : { text, notice: text.trim() === '' ? 'sin cambios' : undefined };
        setLoaded({ key, state });
      },
      (error: unknown) => {
        if (current) setLoaded({ key, state: { text: '', notice: errorText(error) } });
      },
    );
    return () => {
      current = false;
    };
  }, [root, key, path, staged, sha]);

  return loaded?.key === key ? loaded.state : LOADING;
}
