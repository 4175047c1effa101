import { describe, expect, it } from 'vitest';
import { previewSlug } from '../lib/slug';
import { briefingWarning, specLevelChoice } from './createThread';

describe('previewSlug', () => {
  it.each([
    ['Árbol Ñandú', 'arbol-nandu'],
    ['  Multi Currency!! ', 'multi-currency'],
    ['Straße Æther', 'strasse-aether'],
    ['!!!', ''],
    ['a'.repeat(150), 'a'.repeat(100)],
    [`${'a'.repeat(99)} tail`, 'a'.repeat(99)],
  ])('%s', (name, slug) => {
    expect(previewSlug(name)).toBe(slug);
  });
});

const level = (id: string, rank: number, sections: string[]) => ({ id, name: id.toUpperCase(), rank, sections });

describe('specLevelChoice', () => {
  it.each([
    ['no answer yet', undefined, null, null, null, null],
    ['an empty answer', null, null, null, 'the engine published no depth levels', null],
    ['an answer without levels', { levels: [] }, null, null, 'the engine published no depth levels', null],
    ['a failed answer', null, 'engine gone', null, 'engine gone', null],
    ['ranks 1, 2, 3 without the default', { levels: [level('c', 3, []), level('a', 1, []), level('b', 2, [])] }, null, null, null, 'b'],
    ['the default level', { levels: [level('basico', 1, []), level('estandar', 2, []), level('x', 3, [])] }, null, null, null, 'estandar'],
    ['a single level', { levels: [level('only', 1, [])] }, null, null, null, 'only'],
    ['the user’s pick', { levels: [level('a', 1, []), level('b', 2, [])] }, null, 'a', null, 'a'],
  ])('%s', (_, answer, error, picked, reason, selected) => {
    const choice = specLevelChoice(answer, error, picked);
    expect(choice.reason).toBe(reason);
    expect(choice.disabled).toBe(choice.options.length === 0);
    expect(choice.selected).toBe(selected);
  });

  it('says what each level adds to the one below it', () => {
    const choice = specLevelChoice({ levels: [level('b', 2, ['goal', 'scope', 'risks']), level('a', 1, ['goal', 'scope'])] }, null, null);
    expect(choice.options.map((option) => [option.id, option.adds, option.lowest])).toEqual([
      ['a', ['goal', 'scope'], true],
      ['b', ['risks'], false],
    ]);
  });
});

describe('briefingWarning', () => {
  it.each([
    ['no profile', null, null],
    ['a profile with a briefing vehicle', { id: 'p', name: 'Agent', briefing: { kind: 'arg' } }, null],
    ['a profile without one', { id: 'p', name: 'Agent' }, 'Agent'],
    ['a briefing of kind none, named by id', { id: 'p', name: '', briefing: { kind: 'none' } }, 'p'],
  ])('%s', (_, profile, named) => {
    const text = briefingWarning(profile);
    if (named === null) expect(text).toBeNull();
    else expect(text).toBe(`The profile “${named}” does not receive startup instructions. You can pick a level, but this agent will not see it. It is declared in the profile editor.`);
  });
});
