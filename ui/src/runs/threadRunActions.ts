// The specification test and chain-runner entries that the project tree offers per thread,
// made from the runs store's facts: which threads may run them, and why one cannot start now.
import { soleGovernedWorktree } from '../governance/roots';
import { writesGovernance } from '../developments/roles';
import type { Development, RoleSet } from '../developments/types';
import type { SpecTestEntry, VzkEntries } from '../projects/tree/providers';
import type { Preferences } from '../settings/types';
import type { Thread } from '../threads/types';
import {
  offersVzkResume,
  offersVzkRun,
  specTestWhyNot,
  vzkResumeWhyNot,
  vzkWhyNot,
  type EngineFacts,
  type RunState,
} from './model';

export type VzkMode = 'fresh' | 'resume';

/** The specification test as the app root hands it down. */
export interface SpecTestSource {
  engine: EngineFacts | null;
  live: (threadId: string) => boolean;
  /** Opens the bottom panel, where the test's output shows. */
  reveal: () => void;
  /** Starts the thread's test, or stops it while it is live. */
  trigger: (thread: Thread) => void;
}

/** The chain runner as the app root hands it down. */
export interface VzkSource {
  preferences: Preferences | null;
  live: (threadId: string) => boolean;
  /** The thread's latest chain-runner run, which its tree row marks. */
  runOf?: (threadId: string) => RunState | undefined;
  /** Whether the thread's last chain-runner run can be resumed. */
  hasRecord: (threadId: string) => boolean;
  /** Stops a live run; otherwise, given a worktree, asks to confirm a run in it. */
  act: (thread: Thread, worktree: string | null, mode: VzkMode) => void;
}

export interface ThreadRunInput {
  threads: readonly Thread[];
  developments: readonly Development[];
  roleSets: readonly RoleSet[];
  deleting: ReadonlySet<string>;
  specTest?: SpecTestSource;
  vzk?: VzkSource;
}

export interface ThreadRunProviders {
  specTest?: (threadId: string) => SpecTestEntry | undefined;
  vzk?: (threadId: string) => VzkEntries | undefined;
}

export function threadRunActions({ threads, developments, roleSets, deleting, specTest, vzk }: ThreadRunInput): ThreadRunProviders {
  const byId = new Map(threads.map((thread) => [thread.id, thread]));
  const providers: ThreadRunProviders = {};
  if (specTest) {
    providers.specTest = (threadId) => {
      const thread = byId.get(threadId);
      if (!thread || !writesGovernance(thread, developments, roleSets)) return undefined;
      const live = specTest.live(threadId);
      return {
        live,
        // A live test can always be stopped.
        reason: live ? null : (specTestWhyNot(thread, developments, specTest.engine, deleting.has(threadId)) ?? null),
        run: () => {
          specTest.reveal();
          specTest.trigger(thread);
        },
      };
    };
  }
  if (vzk) {
    providers.vzk = (threadId) => {
      const thread = byId.get(threadId);
      if (!thread) return undefined;
      const live = vzk.live(threadId);
      const hasRecord = vzk.hasRecord(threadId);
      const deletingThis = deleting.has(threadId);
      const worktree = soleGovernedWorktree(thread, developments) ?? null;
      const entries: VzkEntries = {};
      if (offersVzkRun(thread, developments, roleSets, hasRecord, live))
        entries.run = {
          live,
          reason: live ? null : (vzkWhyNot(thread, developments, vzk.preferences, deletingThis) ?? null),
          go: () => vzk.act(thread, worktree, 'fresh'),
        };
      if (offersVzkResume(thread, developments, roleSets, hasRecord, live))
        entries.resume = {
          reason: vzkResumeWhyNot(thread, developments, vzk.preferences, deletingThis, live) ?? null,
          go: () => vzk.act(thread, worktree, 'resume'),
        };
      return entries.run || entries.resume ? entries : undefined;
    };
  }
  return providers;
}
