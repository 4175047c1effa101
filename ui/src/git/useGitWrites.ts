// Runs the write gestures of git views per root: the root's writing label while one runs and
// the wording of its last failure. A gesture that succeeded reloads its root: the repository
// watcher does not report every effect (staging or committing in a linked worktree changes
// nothing under the worktree's own folder), and a view left stale invites the same commit twice.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../lib/errors';

export interface GitWrites {
  writing: Readonly<Record<string, string>>;
  writeError: Readonly<Record<string, string>>;
  /** Answers true when the gesture succeeded. */
  run: (root: string, label: string, gesture: () => Promise<unknown>) => Promise<boolean>;
}

function without(record: Readonly<Record<string, string>>, key: string): Record<string, string> {
  if (!(key in record)) return record;
  const next = { ...record };
  delete next[key];
  return next;
}

/** `reload(root)` runs after each gesture of that root that succeeded. */
export function useGitWrites(reload: (root: string) => void): GitWrites {
  const latestReload = useRef(reload);
  latestReload.current = reload;
  const [writing, setWriting] = useState<Record<string, string>>({});
  const [writeError, setWriteError] = useState<Record<string, string>>({});
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const run = useCallback(async (root: string, label: string, gesture: () => Promise<unknown>) => {
    // A second gesture of the root replaces the label; the end of either clears it.
    setWriting((current) => ({ ...current, [root]: label }));
    setWriteError((current) => without(current, root));
    try {
      await gesture();
      if (mounted.current) latestReload.current(root);
      return true;
    } catch (error) {
      if (mounted.current) setWriteError((current) => ({ ...current, [root]: errorText(error) }));
      return false;
    } finally {
      if (mounted.current) setWriting((current) => without(current, root));
    }
  }, []);

  return { writing, writeError, run };
}
