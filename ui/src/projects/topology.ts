// Where a project's work lives: the residence choice and the routine that applies it (the
// application-wide server fields into the preferences, the residence into topology.yaml).
import { preferencesLoad, preferencesSave } from '../app/commands';
import { projectTopologySet } from '../lib/commands';
import type { Preferences } from '../settings/types';

export const RESIDENCES = ['github', 'ombrisk'] as const;
export type Residence = (typeof RESIDENCES)[number];

export interface ServerFields {
  url: string;
  tokenPath: string;
  clientTokenPath: string;
}

export interface TopologyChoice {
  residence: Residence | null;
  server: ServerFields;
}

export const EMPTY_SERVER: ServerFields = { url: '', tokenPath: '', clientTokenPath: '' };
export const DEFAULT_TOPOLOGY_CHOICE: TopologyChoice = { residence: 'github', server: EMPTY_SERVER };

/** The preference key of each server field. */
const SERVER_KEYS: Record<keyof ServerFields, string> = {
  url: 'ombriskUrl',
  tokenPath: 'ombriskTokenPath',
  clientTokenPath: 'ombriskClientTokenPath',
};

export function serverFieldsOf(preferences: Preferences | null | undefined): ServerFields {
  const text = (key: string) => {
    const value = preferences?.[key];
    return typeof value === 'string' ? value : '';
  };
  return { url: text(SERVER_KEYS.url), tokenPath: text(SERVER_KEYS.tokenPath), clientTokenPath: text(SERVER_KEYS.clientTokenPath) };
}

/** The preferences with the trimmed server fields; a field blank after trimming is left out. */
export function withServerFields(preferences: Preferences, server: ServerFields): Preferences {
  const next: Preferences = { ...preferences };
  for (const field of Object.keys(SERVER_KEYS) as (keyof ServerFields)[]) {
    const key = SERVER_KEYS[field];
    const value = server[field].trim();
    if (value === '') delete next[key];
    else next[key] = value;
  }
  return next;
}

export interface ApplyOptions {
  load?: () => Promise<Preferences>;
  save?: (preferences: Preferences) => Promise<unknown>;
  write?: (projectId: string, residence: string) => Promise<unknown>;
  previousResidence?: Residence | null;
}

/**
 * Saves the server fields for the coordination server, then declares the residence unless it
 * is the one already declared. A failure rejects; what was already done stays done.
 */
export async function applyTopologyChoice(projectId: string, choice: TopologyChoice, options: ApplyOptions = {}): Promise<void> {
  const { load = preferencesLoad, save = preferencesSave, write = projectTopologySet } = options;
  if (choice.residence === null) return;
  if (choice.residence === 'ombrisk') {
    const loaded = await load();
    await save(withServerFields(typeof loaded === 'object' && loaded !== null ? loaded : {}, choice.server));
  }
  if (options.previousResidence !== undefined && options.previousResidence === choice.residence) return;
  await write(projectId, choice.residence);
}

/** The path a native file or folder dialog answered, or null when the user cancelled. */
export function pickedPath(answer: unknown): string | null {
  const path = (answer as { path?: unknown } | null)?.path;
  return typeof path === 'string' && path !== '' ? path : null;
}
