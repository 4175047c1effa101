// Why a pending task cannot be delivered or run, and what an empty piece says in each panel.
import { translate } from '../i18n/translate';
import { noSessionReason, type SessionFacts } from '../sessions/noSessionReason';
import { liveVzkRuns } from '../runs/model';
import type { RunState } from '../runs/model';
import { emptyPendingText, pendingLaunchReason, readinessText, type LaunchSubject, type ReadinessFacts } from './reasons';

export function governanceDeliverBlockReason(
  session: SessionFacts,
  delivering: boolean,
  chosen: ReadinessFacts | undefined,
): string | undefined {
  const noSession = noSessionReason(session);
  if (noSession !== undefined) return noSession;
  if (delivering) return translate('pendingGovernance.whyDelivering');
  if (!chosen) return translate('pendingDevelopment.whyNothingChosen');
  if (!chosen.ready) return readinessText(chosen, 'why');
  return undefined;
}

export interface CombinedFacts {
  subject: LaunchSubject;
  session: SessionFacts;
  delivering: boolean;
}

export function pendingTaskBlockReason(facts: CombinedFacts, chosen: (ReadinessFacts & { kind: string | null }) | undefined): string | undefined {
  if (!chosen) return translate('pendingDevelopment.whyNothingChosen');
  if (!chosen.kind) return translate('pendingTasks.whyNoKind', { task: chosen.id });
  if (!chosen.ready) return readinessText(chosen, 'why');
  if (chosen.kind === 'development') return pendingLaunchReason(facts.subject, chosen);
  if (chosen.kind === 'governance') return governanceDeliverBlockReason(facts.session, facts.delivering, chosen);
  return translate('pendingTasks.whyUnknownKind', { task: chosen.id, kind: chosen.kind });
}

export function pendingGovernanceEmptyPhrase(piece: { artifact: string; empty?: string | null }): string {
  return piece.empty === 'nothing-matched' ? translate('pendingGovernance.emptyNothingMatched', { artifact: piece.artifact }) : emptyPendingText(piece);
}

export function pendingTasksEmptyPhrase(piece: { artifact: string; empty?: string | null }): string {
  return piece.empty === 'nothing-matched' ? translate('pendingTasks.emptyNothingMatched', { artifact: piece.artifact }) : emptyPendingText(piece);
}

/** The identifiers that a live chain-runner run implements right now. */
export function implementingIdentifiers(runs: unknown): Set<string> {
  const live = Array.isArray(runs) ? liveVzkRuns(runs as RunState[]) : [];
  return new Set(
    live.map((run) => (run as { identifier?: unknown }).identifier).filter((id): id is string => typeof id === 'string' && id !== ''),
  );
}
