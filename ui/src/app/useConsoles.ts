// Consoles of projects and threads shown in the bottom panel. Ordinals are never reused while
// the page lives; a console whose project closed or whose thread went away is killed.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ConsoleEntry } from '../sessions/consoles';
import { consoleKill } from '../sessions/commands';

const killQuietly = (consoleId: string | null) =>
  consoleId === null ? Promise.resolve() : consoleKill(consoleId).then(() => undefined, () => undefined);

export function useConsoles(openProjectIds: readonly string[], visibleThreadIds: readonly string[], expand: () => void) {
  const [consoles, setConsoles] = useState<ConsoleEntry[]>([]);
  const [reveal, setReveal] = useState<number | null>(null);
  const counter = useRef(0);

  const open = useCallback(
    (subject: ConsoleEntry['subject']) => {
      counter.current += 1;
      const ordinal = counter.current;
      setConsoles((current) => [...current, { ordinal, subject, consoleId: null, folder: null }]);
      setReveal(ordinal);
      expand();
    },
    [expand],
  );

  const onStarted = useCallback((ordinal: number, started: { consoleId: string; folder: string }) => {
    setConsoles((current) =>
      current.map((entry) => (entry.ordinal === ordinal ? { ...entry, consoleId: started.consoleId, folder: started.folder } : entry)),
    );
  }, []);

  const remove = useCallback((ordinal: number) => {
    setConsoles((current) => current.filter((entry) => entry.ordinal !== ordinal));
  }, []);

  const close = useCallback(
    (ordinal: number) => {
      const entry = consoles.find((candidate) => candidate.ordinal === ordinal);
      if (!entry) return;
      if (entry.consoleId === null) remove(ordinal);
      else void killQuietly(entry.consoleId).then(() => remove(ordinal));
    },
    [consoles, remove],
  );

  const projectsKey = openProjectIds.join('\n');
  const threadsKey = visibleThreadIds.join('\n');
  useEffect(() => {
    const projects = new Set(projectsKey.split('\n'));
    const threads = new Set(threadsKey.split('\n'));
    const gone = consoles.filter((entry) =>
      entry.subject.kind === 'project' ? !projects.has(entry.subject.projectId) : !threads.has(entry.subject.threadId),
    );
    if (gone.length === 0) return;
    for (const entry of gone) void killQuietly(entry.consoleId);
    const goneOrdinals = new Set(gone.map((entry) => entry.ordinal));
    setConsoles((current) => current.filter((entry) => !goneOrdinals.has(entry.ordinal)));
  }, [consoles, projectsKey, threadsKey]);

  return { consoles, reveal, open, onStarted, close };
}
