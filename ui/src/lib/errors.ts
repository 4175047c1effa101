// Turns any failure (an error object of the native side, a rejected plain text, an exception
// of the script) into the text shown to the user. Never throws.
import { englishCatalog, translate } from '../i18n/translate';
import { ERROR_KINDS } from './errorKinds.generated';

/** The wire form of a native error. */
export interface CoreError {
  kind: string;
  message: string;
  leftBehind?: unknown;
  data?: unknown;
}

/** Kinds of the native error table that have a text of their own in the catalog. */
export const KNOWN_ERROR_KINDS: ReadonlySet<string> = new Set(
  Object.keys(ERROR_KINDS).filter((kind) => Object.prototype.hasOwnProperty.call(englishCatalog, `error.${kind}`)),
);

const PLACEHOLDER = /\{\w+\}/;

export function isCoreError(value: unknown): value is CoreError {
  if (typeof value !== 'object' || value === null) return false;
  const candidate = value as Record<string, unknown>;
  return typeof candidate.kind === 'string' && typeof candidate.message === 'string';
}

export function errorKind(value: unknown): string | null {
  return isCoreError(value) ? value.kind : null;
}

export function errorData(value: unknown): Record<string, unknown> {
  if (!isCoreError(value)) return {};
  const data = value.data;
  return typeof data === 'object' && data !== null && !Array.isArray(data) ? (data as Record<string, unknown>) : {};
}

export function errorLeftBehind(value: unknown): unknown[] {
  return isCoreError(value) && Array.isArray(value.leftBehind) ? value.leftBehind : [];
}

/** Interpolation params from an error's data: lists joined, nested values shown as failures. */
export function errorParams(data: Record<string, unknown>): Record<string, unknown> {
  const params: Record<string, unknown> = {};
  for (const [name, value] of Object.entries(data)) {
    if (typeof value === 'number' || typeof value === 'string') params[name] = value;
    else if (Array.isArray(value)) params[name] = value.map((entry) => String(entry)).join(', ');
    else params[name] = errorText(value);
  }
  return params;
}

export type TrunkSource = 'model' | 'project' | 'default';

export function trunkSourceLabel(source: unknown): string | null {
  switch (source) {
    case 'model':
      return translate('trunk.source.model');
    case 'project':
      return translate('trunk.source.project');
    case 'default':
      return translate('trunk.source.default');
    default:
      return null;
  }
}

export function trunkSourceText(source: unknown): string {
  return trunkSourceLabel(source) ?? String(source);
}

function knownErrorText(error: CoreError): string {
  const data = errorData(error);
  const text = translate(`error.${error.kind}`, errorParams(data));
  if (error.kind === 'trunkMissing' && !PLACEHOLDER.test(text)) {
    const label = trunkSourceLabel(data.source);
    if (label !== null) return `${text} ${translate('trunk.from', { source: label })}`;
  }
  // A text that could not be filled (a missing field, or a value that itself looks like a
  // placeholder) would show braces: the native message is the honest fallback.
  return PLACEHOLDER.test(text) ? error.message : text;
}

function describe(value: unknown): string {
  if (value instanceof Error) return value.message;
  try {
    return String(value);
  } catch {
    // An object whose conversion throws (no prototype, a hostile toString).
    return Object.prototype.toString.call(value);
  }
}

/** The text to show for any failure value. */
export function errorText(value: unknown): string {
  try {
    if (!isCoreError(value)) return describe(value);
    if (!KNOWN_ERROR_KINDS.has(value.kind)) return value.message;
    return knownErrorText(value);
  } catch {
    return isCoreError(value) ? value.message : describe(value);
  }
}
