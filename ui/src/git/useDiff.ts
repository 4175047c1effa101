// Loads the patch of one diff target. A commit's patch never changes, so it is read once per root
// and target. A file's changes move with every edit and commit, so its patch is read again each
// time the user opens that change again or brings its tab back into view; nothing reloads it
// while it sits unseen.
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

export interface DiffView {
  /** A hidden file diff is not read until it is shown. */
  hidden?: boolean;
  /** Grows each time the user opens this change again. */
  opened?: number;
}

export function useDiff(root: string, target: DiffTarget, { hidden = false, opened = 0 }: DiffView = {}): DiffState {
  const key = diffTargetKey(root, target);
  const [loaded, setLoaded] = useState<{ key: string; state: DiffState } | null>(null);
  // A file target is the same while its path and side are; a commit target while its id is.
  const path = target.kind === 'file' ? target.path : undefined;
  const staged = target.kind === 'file' && target.staged;
  const sha = target.kind === 'commit' ? target.sha : undefined;
  const shown = path === undefined || !hidden;
  const openedAgain = path === undefined ? 0 : opened;

  useEffect(() => {
    // The patch read before stays in view (or hidden) until the new one arrives.
    if (!shown) return undefined;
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
  }, [root, key, path, staged, sha, shown, openedAgain]);

  return loaded?.key === key ? loaded.state : LOADING;
}
