// Catalog lookup: every visible text is looked up by key when it is drawn, so a change of the
// active catalog shows on the next render. Nothing here may compute a text at load time.
import english from './en-US.json';

export type Catalog = Readonly<Record<string, string>>;
export type Params = Readonly<Record<string, unknown>>;

/** The built-in American English catalog, language id "en-US". */
export const englishCatalog: Catalog = english;
export const ENGLISH_ID = 'en-US';

let activeCatalog: Catalog = englishCatalog;
const listeners = new Set<() => void>();

const PLACEHOLDER = /\{(\w+)\}/g;

/** Fills `{name}` placeholders in one left-to-right pass; values are not scanned again. */
export function interpolate(text: string, params: Params): string {
  return text.replace(PLACEHOLDER, (match, name: string) =>
    Object.prototype.hasOwnProperty.call(params, name) ? String(params[name]) : match,
  );
}

function lookup(catalog: Catalog, key: string): string | undefined {
  return Object.prototype.hasOwnProperty.call(catalog, key) ? catalog[key] : undefined;
}

/** The active catalog's text for `key`, else English's, else the key itself (with a warning). */
export function translate(key: string, params?: Params): string {
  const text = lookup(activeCatalog, key) ?? lookup(englishCatalog, key);
  if (text === undefined) {
    console.warn(`[i18n] no key '${key}' in the original catalogue`);
    return key;
  }
  return params ? interpolate(text, params) : text;
}

/** Makes `strings` the active catalog (English for none) and tells every listener. */
export function setActiveCatalog(strings?: Catalog | null): void {
  activeCatalog = strings ?? englishCatalog;
  for (const listener of [...listeners]) listener();
}

/** Calls `listener` after every change of the active catalog; returns its remover. */
export function onCatalogChanged(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
