import { describe, expect, it } from 'vitest';
import { resolveTypography, terminalTypography, textTokensFor, typographyVars, withScope, withTheme, type Typography } from './model';

const px = (...values: number[]) => values.map((value) => `${value}px`);

describe('textTokensFor', () => {
  it.each([
    [12, [11, 12, 13, 14, 16, 20, 24, 32]],
    [15, [14, 15, 16, 18, 20, 25, 30, 40]],
    [18, [17, 18, 20, 21, 24, 30, 36, 48]],
    [11, [10, 11, 12, 13, 15, 18, 22, 29]],
    [14, [13, 14, 15, 16, 19, 23, 28, 37]],
  ])('size %i', (size, values) => {
    expect(Object.values(textTokensFor(size))).toEqual(px(...values));
  });
});

describe('resolution', () => {
  it.each([
    ['an offered size', { size: 15 }, 'plex-sans', 15],
    ['a size out of range', { size: 25 }, 'plex-sans', 12],
    ['a size stored as text', { size: '14' as unknown as number }, 'plex-sans', 12],
    ['an unknown family', { family: 'comic' }, 'plex-sans', 12],
    ['the system family', { family: 'system' }, 'system', 12],
  ])('app: %s', (_name, stored: Typography, family, size) => {
    const resolved = resolveTypography('app', stored);
    expect([resolved.family?.id, resolved.size]).toEqual([family, size]);
  });

  it('gives tasks no defaults of its own', () => {
    expect(resolveTypography('tasks', null)).toEqual({ family: null, size: null });
  });

  it.each([
    ['app defaults write nothing', 'app', { family: 'plex-sans', size: 12 }, {}],
    ['tasks plex-sans writes its stack', 'tasks', { family: 'plex-sans' }, { '--mq-font-sans': expect.stringContaining('IBM Plex Sans') }],
    ['tasks at 14 writes the tokens for 14', 'tasks', { size: 14 }, textTokensFor(14)],
  ] as const)('%s', (_name, scope, stored, vars) => {
    expect(typographyVars(scope, stored)).toEqual(vars);
  });

  it('always gives the terminal a face and a size', () => {
    expect(terminalTypography({ family: 'nope', size: 99 })).toEqual({ family: 'Cascadia Mono, Consolas, monospace', size: 13 });
  });
});

describe('editing the record', () => {
  it.each([
    ['the default size removes the field and the scope', { app: { size: 15 } }, 'app', { size: 12 }, {}],
    ['the default family removes it', { terminal: { family: 'consolas', size: 14 } }, 'terminal', { family: 'cascadia' }, { terminal: { size: 14 } }],
    ['the empty tasks choice removes it', { tasks: { family: 'system' } }, 'tasks', { family: undefined }, {}],
    ['other scopes and the theme stay', { theme: 'dark', app: { size: 15 } }, 'tasks', { size: 16 }, { theme: 'dark', app: { size: 15 }, tasks: { size: 16 } }],
  ] as const)('%s', (_name, view, scope, change, expected) => {
    expect(withScope(view, scope, change)).toEqual(expected);
  });

  it.each([
    ['light removes the theme', { theme: 'dark' }, 'light', {}],
    ['dark is kept', {}, 'dark', { theme: 'dark' }],
  ])('%s', (_name, view, theme, expected) => {
    expect(withTheme(view, theme)).toEqual(expected);
  });
});
