// The status bar's word that an agent session ended, taken back once that thread has a session
// again or has left the list: left standing, it would say the restarted agent is gone, or speak
// of a thread that no longer exists.
import { useCallback, useEffect, useRef, type Dispatch, type SetStateAction } from 'react';
import { translate } from '../i18n/translate';

export function useSessionEndedMessage(
  setMessage: Dispatch<SetStateAction<string>>,
  withoutSession: Readonly<Record<string, true>>,
  threads: readonly { id: string }[],
): (code: number | null, threadId: string) => void {
  const shown = useRef<{ threadId: string; text: string } | null>(null);

  useEffect(() => {
    const ended = shown.current;
    if (ended === null) return;
    const listed = threads.some((thread) => thread.id === ended.threadId);
    if (listed && withoutSession[ended.threadId]) return;
    shown.current = null;
    // Only the word this thread's exit put there: a later message stays.
    setMessage((current) => (current === ended.text ? '' : current));
  }, [withoutSession, threads, setMessage]);

  return useCallback(
    (code: number | null, threadId: string) => {
      const text = code === null ? translate('session.ended') : translate('session.endedWithCode', { code });
      shown.current = { threadId, text };
      setMessage(text);
    },
    [setMessage],
  );
}
