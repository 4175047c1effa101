// Status-bar texts for the delete worker's finished events. Pure.
import { translate } from '../i18n/translate';

const texts = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === 'string') : [];

/** The message for a finished development deletion, or null to leave the message as it is. */
export function developmentDeletedNotice(payload: unknown, nameOf: (id: string) => string): string | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const event = payload as Record<string, unknown>;
  const name = nameOf(typeof event.id === 'string' ? event.id : '');
  const left = texts(event.leftBehind);
  const paths = left.join(', ');
  if (event.ok === true) return left.length > 0 ? translate('development.retire.leftovers', { name, paths }) : null;
  return left.length > 0 ? translate('development.retire.partial', { name, paths }) : translate('development.retire.refused', { name });
}

/** The message for a finished orphan removal while its window is closed. */
export function orphansFinishedNotice(payload: unknown, nameOf: (projectId: string) => string): string | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const event = payload as Record<string, unknown>;
  const name = nameOf(typeof event.projectId === 'string' ? event.projectId : '');
  if (event.refusal !== null && event.refusal !== undefined) {
    const refusal = event.refusal as Record<string, unknown>;
    const reason = typeof refusal === 'string' ? refusal : typeof refusal.message === 'string' ? refusal.message : '';
    return translate('orphans.status.refused', { name, reason });
  }
  const left = texts(event.leftBehind);
  if (!Array.isArray(event.removed)) return translate('orphans.unexpected');
  const count = event.removed.length;
  if (left.length > 0) return translate('orphans.status.leftBehind', { name, count, paths: left.join(', ') });
  if (count === 0) return translate('orphans.unexpected');
  return translate('orphans.status.done', { name, count });
}
