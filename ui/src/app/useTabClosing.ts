// Closing a stage tab: a file tab holding typed text that was never saved asks first, naming
// the file; keeping it leaves tab and text as they were, discarding closes it and forgets the text.
import { useCallback, useState } from 'react';
import type { UnsavedEdits } from '../files/unsavedEdits';
import { tabsOf, tabKey, type TabsMap } from './tabs';

export interface TabClosing {
  /** The tab whose close waits for an answer. */
  asking: { threadId: string; key: string; path: string } | null;
  request: (threadId: string, key: string) => void;
  keep: () => void;
  discard: () => void;
}

export function useTabClosing(unsaved: UnsavedEdits, tabs: TabsMap, closeTab: (threadId: string, key: string) => void): TabClosing {
  const [asking, setAsking] = useState<TabClosing['asking']>(null);
  const request = useCallback(
    (threadId: string, key: string) => {
      const tab = tabsOf(tabs, threadId).files.find((file) => tabKey(file) === key);
      if (tab && unsaved.isDirty(threadId, key)) setAsking({ threadId, key, path: tab.path });
      else {
        unsaved.drop(threadId, key);
        closeTab(threadId, key);
      }
    },
    [unsaved, tabs, closeTab],
  );
  const keep = useCallback(() => setAsking(null), []);
  const discard = useCallback(() => {
    if (asking) {
      unsaved.drop(asking.threadId, asking.key);
      closeTab(asking.threadId, asking.key);
    }
    setAsking(null);
  }, [asking, unsaved, closeTab]);
  return { asking, request, keep, discard };
}
