// What the workspace may hand the tree per thread. A provider that is absent, or that gives
// nothing for a thread, means the feature is not offered for that thread.
import type { ReactNode } from 'react';

export interface SpecTestEntry {
  live: boolean;
  reason?: string | null;
  run: () => void;
}

export interface VzkEntry {
  live?: boolean;
  reason?: string | null;
  go: () => void;
}

export interface VzkEntries {
  run?: VzkEntry;
  resume?: VzkEntry;
}

/** A view the thread's menu opens, drawn into the document body until it closes. */
export interface ViewEntry {
  render: (onClose: () => void, askedAgain: number) => ReactNode;
}

export interface ActionEntry {
  run: () => void;
}

export interface GovernanceRefreshEntry {
  running: boolean;
  request: () => void;
}

export type Provider<T> = (threadId: string) => T | null | undefined;

export interface TreeProviders {
  specTest?: Provider<SpecTestEntry>;
  vzk?: Provider<VzkEntries>;
  originTask?: Provider<ViewEntry>;
  pendingDevelopment?: Provider<ViewEntry>;
  pendingGovernance?: Provider<ViewEntry>;
  pendingTasks?: Provider<ViewEntry>;
  threadConsole?: Provider<ActionEntry>;
  threadGitStatus?: Provider<ActionEntry>;
  governanceRefresh?: Provider<GovernanceRefreshEntry>;
}

export type ViewKind = 'originTask' | 'pendingDevelopment' | 'pendingGovernance' | 'pendingTasks';
