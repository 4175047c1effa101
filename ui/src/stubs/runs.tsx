// The run panel's props, in place until the run panel lands.
import type { ReactNode } from 'react';
import type { RunKind } from '../runs/model';
import type { RunStore } from '../runs/useRuns';
import type { PublicationTranscript } from '../publication/types';
import type { Preferences, Thread, ThreadRoot } from './types';

export interface ConsoleEntry {
  ordinal: number;
  subject: { kind: 'project'; projectId: string } | { kind: 'thread'; threadId: string };
  consoleId: string | null;
  folder: string | null;
}

export interface RunPanelProps {
  threads: Thread[];
  active: Thread | undefined;
  activeRoots: ThreadRoot[];
  runs: RunStore;
  rootFor: (threadId: string, kind: RunKind) => string | undefined;
  onChooseRoot: (threadId: string, kind: RunKind, worktree: string) => void;
  preferences: Preferences | null;
  developments: unknown[];
  publication: { root: string | null; transcript: PublicationTranscript; reveal: number };
  consoles: {
    open: ConsoleEntry[];
    focusedProjectId: string | null;
    nameOf: (subject: ConsoleEntry['subject']) => string;
    reveal: number | null;
    onStarted: (ordinal: number, started: { consoleId: string; folder: string }) => void;
    onClose: (ordinal: number) => void;
  };
  collapsed: boolean;
  fontFamily: string;
  fontSize: number;
  theme: 'light' | 'dark';
  children?: ReactNode;
}
