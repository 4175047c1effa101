// Asks before a project is closed and runs the close, at most once per project at a time.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { Project } from './types';

export interface ProjectClosing {
  asking: { id: string; name: string } | null;
  closing: ReadonlySet<string>;
  request: (projectId: string) => void;
  cancel: () => void;
  confirm: () => Promise<unknown>;
  confirmLive: (projectId: string) => Promise<unknown>;
}

export interface ClosingStores {
  open: Project[];
  close: (projectId: string, confirmLive: boolean) => Promise<unknown>;
}

export function useProjectClosing({ open, close }: ClosingStores): ProjectClosing {
  const [asking, setAsking] = useState<{ id: string; name: string } | null>(null);
  const [closing, setClosing] = useState<ReadonlySet<string>>(new Set());
  // Checked at once by a second request, before the state above has rendered.
  const running = useRef(new Set<string>());
  const openRef = useRef(open);
  openRef.current = open;
  const closeRef = useRef(close);
  closeRef.current = close;

  const request = useCallback((projectId: string) => {
    if (running.current.has(projectId)) return;
    const project = openRef.current.find((candidate) => candidate.id === projectId);
    if (project) setAsking({ id: project.id, name: project.name });
  }, []);
  const cancel = useCallback(() => setAsking(null), []);

  const run = useCallback(async (projectId: string, confirmLive: boolean) => {
    running.current.add(projectId);
    setClosing(new Set(running.current));
    try {
      return await closeRef.current(projectId, confirmLive);
    } finally {
      running.current.delete(projectId);
      setClosing(new Set(running.current));
    }
  }, []);

  const askingRef = useRef(asking);
  askingRef.current = asking;
  const confirm = useCallback(async () => {
    const asked = askingRef.current;
    if (!asked) return undefined;
    setAsking(null);
    return run(asked.id, false);
  }, [run]);
  const confirmLive = useCallback((projectId: string) => run(projectId, true), [run]);

  useEffect(() => {
    if (asking && !open.some((project) => project.id === asking.id)) setAsking(null);
  }, [asking, open]);

  return useMemo(() => ({ asking, closing, request, cancel, confirm, confirmLive }), [asking, closing, request, cancel, confirm, confirmLive]);
}
