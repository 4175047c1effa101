import { describe, expect, it } from 'vitest';
import { discardQuote, formatWhen, groupAppTasks, hasText, matchingTasks, stateName, taskAuthorLabel } from './model';
import type { Task } from './types';

const task = (id: string, rest: Partial<Task> = {}): Task => ({ id, text: `t${id}`, description: '', done: false, state: 'pending', by: 'user', at: '', ...rest });

describe('the creation time', () => {
  it('shows a date in the local zone on a 24-hour clock, with two digits per field', () => {
    const at = new Date(2026, 0, 5, 7, 3, 9).toISOString();
    expect(formatWhen(at)).toBe('2026-01-05 07:03');
  });
  it('shows a text that is no date as it is', () => expect(formatWhen('yesterday')).toBe('yesterday'));
});

describe('the discard question', () => {
  it.each([
    ['a'.repeat(60), 'a'.repeat(60)],
    ['a'.repeat(61), `${'a'.repeat(60)}…`],
  ])('quotes %j', (text, quoted) => expect(discardQuote(text)).toBe(quoted));
});

describe('the author badge', () => {
  it.each([
    ['user', 'tuya'],
    ['agent', 'del agente'],
    ['User', 'del agente'],
    [undefined, 'del agente'],
  ])('%s', (by, label) => {
    expect(taskAuthorLabel({ by })).toBe(label);
  });
});

describe('hasText', () => {
  it.each([
    ['', false],
    [' \t\n', false],
    ['\u00a0\u2003', false],
    [' a ', true],
    [null, false],
  ])('%j', (text, expected) => {
    expect(hasText(text)).toBe(expected);
  });
});

describe('state names', () => {
  it('are fixed Spanish, and an unknown state shows as it is', () => {
    expect(['pending', 'planned', 'implementing', 'done', 'paused'].map(stateName)).toEqual([
      'pendiente',
      'planificada',
      'implementando',
      'hecha',
      'paused',
    ]);
  });
});

describe('the general list around the focused project', () => {
  const tasks = [task('1', { project: '/p' }), task('2'), task('3', { project: '/gone' }), task('4', { project: '/other' })];
  it('keeps the focused project, counts only projectless orphans as adoptable and hides other known projects', () => {
    const groups = groupAppTasks(tasks, '/p', ['/p', '/other']);
    expect(groups.main.map((t) => t.id)).toEqual(['1']);
    expect(groups.orphans.map((t) => t.id)).toEqual(['2', '3']);
    expect(groups.adoptable).toBe(1);
  });
  it('finds a word of the description whatever its case', () => {
    const found = matchingTasks([task('1', { description: 'the checkout flow' }), task('2')], 'CHECKOUT');
    expect(found.map((t) => t.id)).toEqual(['1']);
  });
});
