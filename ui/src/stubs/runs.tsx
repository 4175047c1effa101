// Screens of the runs and publication subsystems, in place until they land.
import type { ReactNode } from 'react';
import type { ChainRepository, ProfileChoice } from './chains';
import { placeholderOf, placeholderShowing } from './Placeholder';
import type { PublicationTranscript, Preferences, RunKind, Thread, ThreadRoot } from './types';
import type { RunStore } from './useRuns';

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

export interface CommandEditorProps {
  repo: string;
  existing: unknown;
  onSave: (commands: unknown) => Promise<unknown>;
  onClose: () => void;
}
export const CommandEditor = placeholderOf<CommandEditorProps>('CommandEditor');

export interface ResetWorktreeProps {
  name: string;
  worktree: string;
  run: () => Promise<unknown>;
  onCancel: () => void;
  onDone: () => void;
}
export const ResetWorktree = placeholderOf<ResetWorktreeProps>('ResetWorktree');

export interface PublishBarProps {
  root: string | null;
  running: boolean;
  outcome: { ok: boolean | null; failedStep: string | null };
  error: string | null;
  onDismissError: () => void;
  onPublish: (...args: unknown[]) => void;
  clientReady: boolean;
  clientMissing: 'url' | 'clientTokenPath' | null;
}
export const PublishBar = placeholderOf<PublishBarProps>('PublishBar');

export interface ChainPickProps {
  repos: ChainRepository[];
  onPick: (repo: ChainRepository) => void;
  onCancel: () => void;
}
export const ChainPick = placeholderOf<ChainPickProps>('ChainPick');

export interface ChainConfirmProps {
  name: string;
  repo: ChainRepository;
  profiles: ProfileChoice;
  worktree?: string;
  resumption?: string;
  unresolved?: string;
  degradations?: string[];
  mergeInto?: string;
  instructions?: unknown[];
  instructionsDegraded?: string;
  previousRun?: unknown;
  governanceBehind?: unknown;
  recordedProfile?: string;
  otherProfile?: boolean;
  onOtherProfile?: (flag: boolean) => void;
  starting?: boolean;
  startFailure?: string;
  onPick: (profile: string) => void;
  onConfirm: (rerunApproved?: boolean) => void;
  onCancel: () => void;
}
export const ChainConfirm = placeholderShowing<ChainConfirmProps>('ChainConfirm', (props) => [
  props.unresolved,
  props.profiles.why,
  props.profiles.raw,
  props.startFailure,
]);

export interface VzkConfirmProps {
  name: string;
  worktree: string;
  mode: 'fresh' | 'resume';
  profiles: ProfileChoice;
  previous?: unknown;
  otherProfile?: boolean;
  onOtherProfile: (flag: boolean) => void;
  onPick: (profile: string) => void;
  onConfirm: (rerunApproved?: boolean) => void;
  onCancel: () => void;
}
export const VzkConfirm = placeholderShowing<VzkConfirmProps>('VzkConfirm', (props) => [props.profiles.why, props.profiles.raw]);
