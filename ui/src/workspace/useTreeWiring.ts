// The rail's and the tree's pieces that come from other areas: the governance refresh of the
// window's one in-flight scope (rail head and thread menu), a development's Specify, and the
// chain-runner run each thread row marks.
import { useCallback, useMemo, useSyncExternalStore } from 'react';
import type { GovernanceRefresh } from '../frame/RailHead';
import { useInFlight } from '../governance/scope';
import { specifyingThreadOf, specifyReason } from '../governance/threadPrompt';
import { translate } from '../i18n/translate';
import { errorText } from '../lib/errors';
import type { GovernanceRefreshEntry, Provider } from '../projects/tree/providers';
import type { ProjectTreeProps } from '../projects/tree/ProjectTree';
import type { RunState } from '../runs/model';
import { sessionWrite } from '../sessions/commands';
import { taskPrompt, typePrompt } from '../sessions/prompt';
import type { Development, RoleSet } from '../developments/types';
import type { Thread } from '../threads/types';
import { threadDeletionTitle } from '../threads/deletion';

export interface TreeWiringInput {
  threads: readonly Thread[];
  developments: readonly Development[];
  /** The role sets of the launch offer; a development names its own by `setId`. */
  launchSets: readonly RoleSet[];
  activeId: string | null;
  /** Threads whose agent session is not running. */
  ended: Readonly<Record<string, unknown>>;
  /** The thread's latest chain-runner run. */
  runOf?: (threadId: string) => RunState | undefined;
  /** Types the specify order into the thread's session and records it. */
  onSpecify?: (threadId: string, title: string, detail: string) => Promise<unknown>;
  onError: (text: string) => void;
}

export interface TreeWiring {
  rail: GovernanceRefresh;
  governanceRefresh: Provider<GovernanceRefreshEntry>;
  specify?: ProjectTreeProps['specify'];
  vzkRunFor?: Readonly<Record<string, RunState>>;
}

const NEWLINE = '\n';

/** The specify order as the app root gives it: typed into the session, then recorded. */
export function specifyOrder(record: (threadId: string, path: string, text: string) => void) {
  return async (threadId: string, title: string, detail: string) => {
    await typePrompt(title, detail, (data, request) => sessionWrite(threadId, data, undefined, request), 'specify');
    record(threadId, 'specify', taskPrompt(title, detail));
  };
}

export function useTreeWiring(input: TreeWiringInput): TreeWiring {
  const { threads, developments, activeId, ended, runOf, onSpecify, onError } = input;
  const { registry, request } = useInFlight();

  // The refreshing threads as one text, so a start or an end anywhere draws the tree again.
  const subscribe = useCallback((listener: () => void) => registry.subscribe(listener), [registry]);
  const refreshingText = useSyncExternalStore(subscribe, () =>
    threads
      .filter((thread) => registry.inFlight(thread.id))
      .map((thread) => thread.id)
      .join(NEWLINE),
  );
  const refreshing = useMemo(() => new Set(refreshingText === '' ? [] : refreshingText.split(NEWLINE)), [refreshingText]);

  const byId = useMemo(() => new Map(threads.map((thread) => [thread.id, thread])), [threads]);
  const active = activeId === null ? undefined : byId.get(activeId);
  let blockedReason: string | undefined;
  if (!active) blockedReason = translate('rail.whyNoActiveThread');
  else if (refreshing.has(active.id)) blockedReason = translate('pendingDevelopment.whyRefreshing');
  const rail: GovernanceRefresh = {
    blockedReason,
    onRequest: () => {
      if (active) request(active.id, active.name);
    },
  };

  const governanceRefresh: Provider<GovernanceRefreshEntry> = (threadId) => {
    const thread = byId.get(threadId);
    if (!thread) return undefined;
    return { running: refreshing.has(threadId), request: () => request(thread.id, thread.name) };
  };

  const sets = input.launchSets;
  const specifyOf = (developmentId: string) => {
    const development = developments.find((candidate) => candidate.id === developmentId);
    if (!development) return undefined;
    const set = development.setId === undefined ? undefined : sets.find((candidate) => candidate.id === development.setId);
    // A thread the window does not list has no session here either.
    const withoutSession = new Set((development.threads ?? []).map((entry) => entry.id).filter((id) => !byId.has(id) || Boolean(ended[id])));
    return { development, set, reason: specifyReason(development, set, withoutSession) };
  };
  const specify: TreeWiring['specify'] = onSpecify && {
    why: (developmentId) => {
      const found = specifyOf(developmentId);
      return found ? (found.reason ?? undefined) : null;
    },
    order: (developmentId) => {
      const found = specifyOf(developmentId);
      if (!found || found.reason !== undefined) return;
      const thread = byId.get(specifyingThreadOf(found.development, found.set) ?? '');
      if (!thread) return;
      const { title, detail } = threadDeletionTitle(thread, developments);
      onSpecify(thread.id, title, detail).catch((error: unknown) => onError(errorText(error)));
    },
  };

  let vzkRunFor: Record<string, RunState> | undefined;
  if (runOf) {
    vzkRunFor = {};
    for (const thread of threads) {
      const run = runOf(thread.id);
      if (run) vzkRunFor[thread.id] = run;
    }
  }

  return { rail, governanceRefresh, specify, vzkRunFor };
}
