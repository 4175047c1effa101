// What the application root hands the workspace: the threads and projects, the session
// bookkeeping it keeps, tabs, layout, tasks and the actions of other areas for the tree.
import type { CSSProperties, ReactNode } from 'react';
import type { TabsMap } from '../app/tabs';
import type { ThreadRoots } from '../governance/roots';
import type { LayoutHandle } from '../layout/useLayout';
import type { FocusedDevelopment } from '../projects/tree/ProjectTree';
import type { SpecTestSource, VzkSource } from '../runs/threadRunActions';
import type { RequestEntry } from '../sessions/requestLog';
import type { TerminalTheme } from '../sessions/terminalKit';
import type { Development, RoleSet } from '../developments/types';
import type { Preferences } from '../settings/types';
import type { Project } from '../projects/types';
import type { Thread } from '../threads/types';
import type { DeliveryStore } from '../tasks/useDelivery';
import type { RootDirty, RootMerge } from '../threads/model';

export interface WorkspaceProps {
  layout: LayoutHandle;
  aside?: ReactNode;
  treeHeader?: ReactNode;
  output?: ReactNode;
  stageRef: (element: HTMLElement | null) => void;
  onRefresh?: () => void;
  projectNote?: string | null;
  focusedProjectId?: string | null;
  threads: Thread[];
  activeId: string | null;
  onSelectThread: (threadId: string | null) => void;
  activeRoots: ThreadRoots;
  projects: Project[];
  developments: Development[];
  missingFor: Record<string, string>;
  orphanThreadIds: string[];
  collapsed: Record<string, true>;
  onToggleCollapsed: (key: string) => void;
  launching: Record<string, true>;
  onLaunching: (threadId: string, on: boolean) => void;
  withoutSession: Record<string, true>;
  onWithoutSession: (threadId: string, on: boolean) => void;
  stoppedAtLoad: Record<string, true> | null;
  onStoppedConsumed: (threadId: string) => void;
  /** A thread's agent session ended, with its exit code when it has one. */
  onSessionExit: (code: number | null, threadId: string) => void;
  onError: (text: string) => void;
  terminalFont: { family: string; size: number };
  terminalTheme: TerminalTheme;
  tabs: TabsMap;
  onActivateTab: (threadId: string, key: string | null) => void;
  onCloseTab: (threadId: string, key: string) => void;
  gitOpen: boolean;
  onCloseGit: (threadId: string) => void;
  requestsOpen: boolean;
  onCloseRequests: (threadId: string) => void;
  requests: { entries: (threadId: string) => RequestEntry[]; record: (threadId: string, path: string, text: string, at?: string) => void };
  promptSent: ReadonlySet<string>;
  onOpenFile: (threadId: string, root: string, path: string) => void;
  onOpenDiff: (threadId: string, root: string, path: string, staged: boolean) => void;
  onOpenCommit: (threadId: string, root: string, sha: string) => void;
  delivery: DeliveryStore;
  taskVars: CSSProperties;
  preferences: Preferences | null;
  /** The focused project's role sets, as the launch offer gives them. */
  launchSets: readonly RoleSet[];
  liveRuns?: unknown;
  onRenameThread?: (id: string, name: string) => Promise<unknown>;
  onDuplicateThread?: (id: string, name: string) => Promise<unknown>;
  onCopyName?: (id: string) => Promise<string>;
  onDeleteThread: (id: string, confirmDirty: boolean, confirmUnmerged: boolean) => Promise<unknown>;
  dirtyRoots: (id: string) => Promise<RootDirty[]>;
  unmergedRoots: (id: string) => Promise<RootMerge[]>;
  onMoveThread: (threadId: string, projectId: string | null) => void;
  onFocusProject: (projectId: string | null) => void;
  onOpenConsole: (projectId: string) => void;
  onOpenThreadConsole?: (threadId: string) => void;
  onRunOriginTask?: (taskId: string, identifier: string) => void;
  focusedDevelopment: FocusedDevelopment | null;
  onFocusDevelopment: (focus: FocusedDevelopment | null) => void;
  onRetireDevelopment: (projectId: string, developmentId: string) => void;
  onDevelopmentPieces: (development: Development) => void;
  deletingDevelopmentFor: Record<string, true>;
  /** Types the specify order into the specifying thread's session and records it. */
  onSpecify?: (threadId: string, title: string, detail: string) => Promise<unknown>;
  closingProjects: ReadonlySet<string>;
  /** The specification test and the chain runner, which the tree offers per thread. */
  specTest?: SpecTestSource;
  vzk?: VzkSource;
}
