import { describe, expect, it } from 'vitest';
import { branchFieldOf, launchProblemsText, reviewRoundsValue } from './launch';

describe('reviewRoundsValue', () => {
  it.each([
    ['nothing typed, no default', null, null, 5],
    ['nothing typed takes the declared default', null, 3, 3],
    ['a typed number wins', 7, 3, 7],
    ['an emptied field (0) falls back to the default', 0, 3, 3],
    ['below one falls back to the house default', -2, null, 5],
    ['not a number falls back', Number.NaN, 4, 4],
    ['a fraction is cut to whole rounds', 2.7, null, 2],
  ])('%s', (_, typed, declared, value) => {
    expect(reviewRoundsValue(typed, declared)).toBe(value);
  });
});

describe('branchFieldOf', () => {
  const shown = [
    { repository: 'api', value: ' feat/a ' },
    { repository: 'web', value: 'feat/a' },
  ];
  const refusal = (kind: string, branch?: unknown) => ({ kind, message: 'm', data: branch === undefined ? {} : { branch } });
  it.each([
    ['a taken branch marks the first field holding it, trimmed', refusal('developmentBranchTaken', 'feat/a'), 'api'],
    ['an invalid branch the same way', refusal('developmentBranchInvalid', 'feat/a'), 'api'],
    ['a branch no field holds goes to the general error', refusal('developmentBranchTaken', 'other'), null],
    ['another kind naming a shown branch', refusal('gitError', 'feat/a'), null],
    ['no branch in the data', refusal('developmentBranchTaken'), null],
    ['a plain text failure', 'boom', null],
  ])('%s', (_, failure, field) => {
    expect(branchFieldOf(failure, shown)).toBe(field);
  });
});

describe('launchProblemsText', () => {
  it.each([
    ['a clean launch', { development: {}, problems: [] }, null],
    ['no answer', null, null],
    ['problems joined', { problems: [{ message: 'no role received its start-up instructions' }, { file: 'x', message: 'tarea' }] }, 'no role received its start-up instructions · tarea'],
  ])('%s', (_, answer, text) => {
    expect(launchProblemsText(answer)).toBe(text);
  });
});
