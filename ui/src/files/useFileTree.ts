// The file tree's state for the life of the workspace: listings, open folders, failures and
// the filter text.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../lib/errors';
import { fsList } from './commands';
import { treeKey, type TreeEntry } from './model';

export interface FileTreeState {
  loaded: ReadonlyMap<string, readonly TreeEntry[]>;
  expanded: ReadonlySet<string>;
  failed: ReadonlyMap<string, string>;
  /** The filter as typed. */
  needle: string;
  setNeedle: (text: string) => void;
  toggle: (root: string, path: string) => void;
}

function withEntry<V>(map: ReadonlyMap<string, V>, key: string, value: V): Map<string, V> {
  const next = new Map(map);
  next.set(key, value);
  return next;
}

function withoutEntry<V>(map: ReadonlyMap<string, V>, key: string): ReadonlyMap<string, V> {
  if (!map.has(key)) return map;
  const next = new Map(map);
  next.delete(key);
  return next;
}

export function useFileTree(threadId: string): FileTreeState {
  const [loaded, setLoaded] = useState<ReadonlyMap<string, readonly TreeEntry[]>>(() => new Map());
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const [failed, setFailed] = useState<ReadonlyMap<string, string>>(() => new Map());
  // The filter belongs to the thread it was typed for: a change of thread clears it, so coming
  // back to the first thread does not bring its old text back.
  const [filter, setFilter] = useState({ threadId, text: '' });
  if (filter.threadId !== threadId) setFilter({ threadId, text: '' });
  const expandedRef = useRef(expanded);
  expandedRef.current = expanded;
  // Only the newest listing of a folder is kept when several are in flight.
  const requests = useRef(new Map<string, number>());
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const toggle = useCallback((root: string, path: string) => {
    const key = treeKey(root, path);
    if (expandedRef.current.has(key)) {
      setExpanded((open) => {
        const next = new Set(open);
        next.delete(key);
        return next;
      });
      return;
    }
    setExpanded((open) => new Set(open).add(key));
    const request = (requests.current.get(key) ?? 0) + 1;
    requests.current.set(key, request);
    const current = () => alive.current && requests.current.get(key) === request;
    fsList(root, path).then(
      (entries) => {
        if (!current()) return;
        setLoaded((map) => withEntry(map, key, Array.isArray(entries) ? entries : []));
        setFailed((map) => withoutEntry(map, key));
      },
      (error: unknown) => {
        if (current()) setFailed((map) => withEntry(map, key, errorText(error)));
      },
    );
  }, []);

  const setNeedle = useCallback((text: string) => setFilter({ threadId, text }), [threadId]);
  const needle = filter.threadId === threadId ? filter.text : '';
  return { loaded, expanded, failed, needle, setNeedle, toggle };
}
