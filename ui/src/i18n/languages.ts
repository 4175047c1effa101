// Language packs: the command wrappers and the switch of the active catalog.
import { invokeCommand, onEvent, type Unlisten } from '../lib/bridge';
import { ENGLISH_ID, setActiveCatalog, type Catalog } from './translate';

export interface LanguagePack {
  id: string;
  name: string;
  strings: Record<string, string>;
}

export interface PackSummary {
  id: string;
  name: string;
  shipped: boolean;
  problem?: string;
}

export const languagesList = () => invokeCommand<unknown>('languages_list');
export const languageLoad = (id: string) => invokeCommand<LanguagePack>('language_load', { id });
export const languageGet = () => invokeCommand<{ id?: string | null } | null>('language_get');
export const languageSet = (id: string) => invokeCommand('language_set', { id });
export const languagesRestoreDefaults = () => invokeCommand('languages_restore_defaults');
export const onLanguagesChanged = (callback: () => void): Promise<Unlisten> =>
  onEvent('languages_changed', () => callback());

/** Only the string members of a pack's strings: a text is never anything else. */
function packStrings(pack: unknown): Catalog | null {
  if (typeof pack !== 'object' || pack === null) return null;
  const strings = (pack as { strings?: unknown }).strings;
  if (typeof strings !== 'object' || strings === null || Array.isArray(strings)) return null;
  const out: Record<string, string> = {};
  for (const [key, value] of Object.entries(strings)) {
    if (typeof value === 'string') out[key] = value;
  }
  return out;
}

/**
 * Makes the language's catalog active; English for the built-in id, the empty id or any
 * failure. Never rejects. `isCurrent` lets a caller drop a load that a later choice overtook.
 */
export async function applyLanguage(id: string, isCurrent: () => boolean = () => true): Promise<void> {
  if (id === '' || id === ENGLISH_ID) {
    setActiveCatalog(null);
    return;
  }
  let strings: Catalog | null;
  try {
    strings = packStrings(await languageLoad(id));
  } catch {
    strings = null;
  }
  if (isCurrent()) setActiveCatalog(strings);
}
