// The unsaved text of every open file tab, kept above the editors: an editor is unmounted when
// its thread stops being the active one, and the tab's close button and the window's close
// request must know which files would lose typed work. Kept outside React state, so typing
// re-renders only the editor.
import { createContext, useContext, useMemo, useRef, type ReactNode } from 'react';
import { tabKey, tabsOf, type TabsMap } from '../app/tabs';

export interface Draft {
  /** The editor's text. */
  text: string;
  /** The text last read or saved. */
  saved: string;
}

export interface UnsavedFile {
  threadId: string;
  key: string;
  root: string;
  path: string;
}

export interface UnsavedEdits {
  /** The unsaved text of a file tab, when it has any. */
  draftOf: (threadId: string, root: string, path: string) => Draft | undefined;
  /** What an editor holds now; a text equal to the saved one is no draft. */
  report: (threadId: string, root: string, path: string, draft: Draft) => void;
  /** Forgets a tab's unsaved text: its tab was closed on purpose. */
  drop: (threadId: string, key: string) => void;
  /** Whether closing the tab would lose typed text. */
  isDirty: (threadId: string, key: string) => boolean;
  /** The files with unsaved text whose tabs are still open, in the order they were first edited. */
  dirtyFiles: (tabs: TabsMap) => UnsavedFile[];
}

const entryKey = (threadId: string, key: string) => `${threadId}\n${key}`;

export function unsavedEditsStore(): UnsavedEdits {
  const drafts = new Map<string, UnsavedFile & Draft>();
  return {
    draftOf: (threadId, root, path) => {
      const entry = drafts.get(entryKey(threadId, tabKey({ root, path })));
      return entry && { text: entry.text, saved: entry.saved };
    },
    report: (threadId, root, path, { text, saved }) => {
      const key = tabKey({ root, path });
      const at = entryKey(threadId, key);
      if (text === saved) drafts.delete(at);
      else drafts.set(at, { threadId, key, root, path, text, saved });
    },
    drop: (threadId, key) => {
      drafts.delete(entryKey(threadId, key));
    },
    isDirty: (threadId, key) => drafts.has(entryKey(threadId, key)),
    dirtyFiles: (tabs) =>
      [...drafts.values()]
        .filter((entry) => tabsOf(tabs, entry.threadId).files.some((file) => tabKey(file) === entry.key))
        .map(({ threadId, key, root, path }) => ({ threadId, key, root, path })),
  };
}

export function useUnsavedEditsStore(): UnsavedEdits {
  const store = useRef<UnsavedEdits | null>(null);
  store.current ??= unsavedEditsStore();
  return store.current;
}

const UnsavedEditsContext = createContext<UnsavedEdits | null>(null);

export function UnsavedEditsProvider({ store, children }: { store: UnsavedEdits; children: ReactNode }) {
  return <UnsavedEditsContext.Provider value={store}>{children}</UnsavedEditsContext.Provider>;
}

/** The draft channel of one editor; none outside a provider (the editor then keeps its text alone). */
export function useDraftChannel(threadId: string | undefined, root: string, path: string) {
  const store = useContext(UnsavedEditsContext);
  return useMemo(() => {
    if (!store || threadId === undefined) return undefined;
    return {
      initial: store.draftOf(threadId, root, path),
      report: (draft: Draft) => store.report(threadId, root, path, draft),
    };
    // The initial draft is taken once per editor: later reports come from the editor itself.
  }, [store, threadId, root, path]);
}
