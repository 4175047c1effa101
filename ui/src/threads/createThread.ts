// Pure choices of the create-thread dialog: the slug preview, the specification levels offered
// and the warning for a profile that receives no startup instructions.
import { translate } from '../i18n/translate';

export const NO_PROJECT = '__no-project__';
export const DEFAULT_SPEC_LEVEL = 'estandar';
export interface SpecLevel {
  id: string;
  name: string;
  rank: number;
  sections: string[];
}

export interface SpecLevelOption {
  id: string;
  name: string;
  sections: string[];
  adds: string[];
  lowest: boolean;
}

export interface SpecLevelChoice {
  options: SpecLevelOption[];
  disabled: boolean;
  reason: string | null;
  selected: string | null;
}

function levelsOf(answer: unknown): SpecLevel[] {
  const levels = (answer as { levels?: unknown } | null)?.levels;
  if (!Array.isArray(levels)) return [];
  return levels.flatMap((level) => {
    const { id, name, rank, sections } = (level ?? {}) as Record<string, unknown>;
    if (typeof id !== 'string') return [];
    return [
      {
        id,
        name: typeof name === 'string' ? name : id,
        rank: typeof rank === 'number' ? rank : 0,
        sections: Array.isArray(sections) ? sections.map(String) : [],
      },
    ];
  });
}

/**
 * The levels in rank order with what each adds to the one below; the default one selected.
 * `answer` is undefined until the engine has answered: the choice then waits, without a reason,
 * since none is known yet.
 */
export function specLevelChoice(answer: unknown, error: string | null, picked: string | null): SpecLevelChoice {
  const levels = levelsOf(answer).sort((a, b) => a.rank - b.rank);
  if (levels.length === 0) {
    const waiting = answer === undefined && error === null;
    return { options: [], disabled: true, reason: waiting ? null : (error ?? translate('createThread.engineHasNoLevels')), selected: null };
  }
  const options = levels.map((level, index) => {
    const below = index === 0 ? [] : (levels[index - 1]?.sections ?? []);
    return {
      id: level.id,
      name: level.name,
      sections: level.sections,
      adds: index === 0 ? level.sections : level.sections.filter((section) => !below.includes(section)),
      lowest: index === 0,
    };
  });
  const known = (id: string | null | undefined) => (id && options.some((option) => option.id === id) ? id : null);
  const selected = known(picked) ?? known(DEFAULT_SPEC_LEVEL) ?? (options[1] ?? options[0])?.id ?? null;
  return { options, disabled: false, reason: null, selected };
}

export interface ProfileLike {
  id: string;
  name?: string;
  briefing?: { kind?: unknown } | null;
}

/** A warning for a profile whose agent would not see the level; null when it would. */
export function briefingWarning(profile: ProfileLike | null | undefined): string | null {
  if (!profile) return null;
  const kind = profile.briefing?.kind;
  if (profile.briefing && kind !== 'none') return null;
  return translate('createThread.briefingWarning', { profile: profile.name || profile.id });
}
