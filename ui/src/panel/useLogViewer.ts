// The log viewer's page, days, chosen day and filter, for as long as its tab is mounted.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../lib/errors';
import { diagnosticsDays, diagnosticsRead } from './commands';
import { isLogPage, mergeLogPage, type LogPage } from './model';

export function useLogViewer() {
  const [page, setPage] = useState<LogPage | null>(null);
  const [days, setDays] = useState<string[]>([]);
  const [day, setDay] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [filter, setFilter] = useState('');
  const live = useRef(true);
  const shown = useRef<LogPage | null>(null);
  shown.current = page;

  const load = useCallback((chosen: string | null, before?: number) => {
    setError(null);
    diagnosticsRead({ day: chosen ?? undefined, before }).then(
      (answer) => {
        if (!live.current) return;
        if (!isLogPage(answer)) {
          setError(errorText('the answer is not a page of the log'));
          return;
        }
        setPage(mergeLogPage(shown.current, answer, before !== undefined));
      },
      (failure: unknown) => {
        if (live.current) setError(errorText(failure));
      },
    );
  }, []);

  useEffect(() => {
    live.current = true;
    load(null);
    diagnosticsDays().then(
      (answer) => {
        if (live.current) setDays(Array.isArray(answer) ? answer.filter((entry): entry is string => typeof entry === 'string') : []);
      },
      () => undefined,
    );
    return () => {
      live.current = false;
    };
  }, [load]);

  const chooseDay = useCallback(
    (chosen: string) => {
      setDay(chosen);
      setPage(null);
      shown.current = null;
      load(chosen);
    },
    [load],
  );

  const refresh = useCallback(() => {
    shown.current = null;
    load(day);
  }, [day, load]);

  const earlier = useCallback(() => {
    if (page && page.offset > 0) load(day, page.offset);
  }, [day, load, page]);

  return { page, days, day, error, filter, setFilter, chooseDay, refresh, earlier };
}
