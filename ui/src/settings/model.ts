// The view record (type faces, sizes, theme) and how it resolves to CSS. Pure.
import { translate } from '../i18n/translate';

export type Scope = 'app' | 'terminal' | 'tasks';
export type Theme = 'light' | 'dark';

export interface Typography {
  family?: string;
  size?: number;
}

export interface ViewRecord {
  app?: Typography;
  terminal?: Typography;
  tasks?: Typography;
  theme?: string;
}

export interface Family {
  id: string;
  /** A fixed label, or a catalog key translated each time the list is shown. */
  label: string | { key: string };
  stack: string;
}

const TEXT_FAMILIES: readonly Family[] = [
  { id: 'plex-sans', label: 'IBM Plex Sans', stack: '"IBM Plex Sans", "Helvetica Neue", Helvetica, Arial, sans-serif' },
  { id: 'system', label: { key: 'view.font.system' }, stack: 'system-ui, "Segoe UI", Roboto, Arial, sans-serif' },
  { id: 'plex-mono', label: 'IBM Plex Mono', stack: '"IBM Plex Mono", ui-monospace, SFMono-Regular, Menlo, Consolas, monospace' },
];

const TERMINAL_FAMILIES: readonly Family[] = [
  { id: 'cascadia', label: 'Cascadia Mono', stack: 'Cascadia Mono, Consolas, monospace' },
  { id: 'plex-mono', label: 'IBM Plex Mono', stack: 'IBM Plex Mono, Consolas, monospace' },
  { id: 'consolas', label: 'Consolas', stack: 'Consolas, monospace' },
];

const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, index) => from + index);

export interface ScopeSpec {
  families: readonly Family[];
  sizes: readonly number[];
  defaultFamily: string | null;
  defaultSize: number | null;
}

export const SCOPES: Readonly<Record<Scope, ScopeSpec>> = {
  app: { families: TEXT_FAMILIES, sizes: range(11, 20), defaultFamily: 'plex-sans', defaultSize: 12 },
  terminal: { families: TERMINAL_FAMILIES, sizes: range(10, 24), defaultFamily: 'cascadia', defaultSize: 13 },
  tasks: { families: TEXT_FAMILIES, sizes: range(11, 20), defaultFamily: null, defaultSize: null },
};

export const SCOPE_ORDER: readonly Scope[] = ['app', 'terminal', 'tasks'];
export const THEMES: readonly Theme[] = ['light', 'dark'];

export function familyLabel(family: Family): string {
  return typeof family.label === 'string' ? family.label : translate(family.label.key);
}

export interface ResolvedTypography {
  family: Family | null;
  size: number | null;
}

export function resolveTypography(scope: Scope, stored?: Typography | null): ResolvedTypography {
  const spec = SCOPES[scope];
  const byId = (id: unknown) => spec.families.find((family) => family.id === id) ?? null;
  const family = byId(stored?.family) ?? byId(spec.defaultFamily);
  const size = typeof stored?.size === 'number' && spec.sizes.includes(stored.size) ? stored.size : spec.defaultSize;
  return { family, size };
}

const TEXT_TOKENS: readonly [string, number][] = [
  ['--mq-text-2xs', 11],
  ['--mq-text-xs', 12],
  ['--mq-text-sm', 13],
  ['--mq-text-md', 14],
  ['--mq-text-lg', 16],
  ['--mq-text-xl', 20],
  ['--mq-text-2xl', 24],
  ['--mq-text-3xl', 32],
];

export const FONT_VAR = '--mq-font-sans';
/** Every property the app typography may set on the document element. */
export const TYPOGRAPHY_PROPERTIES: readonly string[] = [...TEXT_TOKENS.map(([name]) => name), FONT_VAR];

/** The eight text tokens scaled from the base size 12, halves rounded up. */
export function textTokensFor(size: number): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [name, base] of TEXT_TOKENS) out[name] = `${Math.floor((base * size) / 12 + 0.5)}px`;
  return out;
}

/** Only the overrides that the choice needs over the scope's defaults. */
export function typographyVars(scope: Scope, stored?: Typography | null): Record<string, string> {
  const chosen = resolveTypography(scope, stored);
  const defaults = resolveTypography(scope, null);
  const vars: Record<string, string> = {};
  if (chosen.family && chosen.family.id !== defaults.family?.id) vars[FONT_VAR] = chosen.family.stack;
  if (chosen.size !== null && chosen.size !== defaults.size) Object.assign(vars, textTokensFor(chosen.size));
  return vars;
}

export function terminalTypography(stored?: Typography | null): { family: string; size: number } {
  const resolved = resolveTypography('terminal', stored);
  return { family: (resolved.family ?? TERMINAL_FAMILIES[0]!).stack, size: resolved.size ?? 13 };
}

function withoutKey<T extends object, K extends keyof T>(record: T, key: K): T {
  const copy = { ...record };
  delete copy[key];
  return copy;
}

export function withScope(view: ViewRecord, scope: Scope, change: Typography): ViewRecord {
  const spec = SCOPES[scope];
  const merged: Typography = { ...view[scope], ...change };
  if ('family' in change && change.family === undefined) delete merged.family;
  if ('size' in change && change.size === undefined) delete merged.size;
  if (merged.family === undefined || merged.family === spec.defaultFamily) delete merged.family;
  if (merged.size === undefined || merged.size === spec.defaultSize) delete merged.size;
  const rest = withoutKey(view, scope);
  return Object.keys(merged).length > 0 ? { ...rest, [scope]: merged } : rest;
}

export function resolveTheme(theme: unknown): Theme {
  return theme === 'dark' ? 'dark' : 'light';
}

export function withTheme(view: ViewRecord, theme: string): ViewRecord {
  return theme === 'light' ? withoutKey(view, 'theme') : { ...view, theme };
}

export function isEmptyView(view: ViewRecord): boolean {
  return Object.keys(view).length === 0;
}
