// Why nothing can be sent to a thread's agent session.
import { translate } from '../i18n/translate';

export interface SessionFacts {
  missingProfile?: string | null;
  ended?: boolean;
}

export function noSessionReason(session: SessionFacts | null | undefined): string | undefined {
  if (session?.missingProfile) return translate('task.noSessionMissingProfile', { profile: session.missingProfile });
  if (session?.ended) return translate('task.noSessionInThread');
  return undefined;
}
