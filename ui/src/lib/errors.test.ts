// @vitest-environment node
import { afterEach, describe, expect, it } from 'vitest';
import { setActiveCatalog } from '../i18n/translate';
import { ERROR_KINDS } from './errorKinds.generated';
import { errorData, errorKind, errorLeftBehind, errorText, KNOWN_ERROR_KINDS, trunkSourceText } from './errors';

afterEach(() => setActiveCatalog(null));

const err = (kind: string, data: unknown, message = 'the native message') => ({
  kind,
  message,
  leftBehind: [],
  data,
});

const gitError = err('gitError', { 0: 'bad ref' }, 'git error: bad ref');

describe('errorText', () => {
  it.each([
    ['a positional field', err('sessionExists', { 0: 't1' }), 'Session “t1” is already running.'],
    ['a list joined by comma', err('threadDirty', { id: 't', roots: ['/a', '/b'] }), 'Thread “t” has uncommitted changes in: /a, /b'],
    [
      'a nested cause shown by its own text',
      err('rollbackIncomplete', { cause: gitError, leftBehind: ['/w1', '/w2'] }),
      'Git error: bad ref What is more, the rollback left these behind: /w1, /w2',
    ],
    [
      'a trunk source with a label',
      err('trunkMissing', { trunk: 'main', repository: 'repo', source: 'project' }),
      'repo has neither origin/main nor a local main, so its development branch has nowhere to start from. Nothing was created. That trunk comes from the project settings.',
    ],
    [
      'a trunk source without a label',
      err('trunkMissing', { trunk: 'main', repository: 'repo', source: 'elsewhere' }),
      'repo has neither origin/main nor a local main, so its development branch has nowhere to start from. Nothing was created.',
    ],
    ['a missing field', err('rootMissing', {}), 'the native message'],
    ['a value that looks like a placeholder', err('gitError', { 0: 'no upstream for {upstream}' }), 'the native message'],
    ['a kind without a catalog text', err('profilesEmpty', { path: '/k' }, '/k declares no profiles'), '/k declares no profiles'],
    ['a kind that does not exist', err('martian', {}, 'raw'), 'raw'],
    ['numbers', err('fileTooLarge', { path: 'f', bytes: 10, limit: 5 }), '“f” is 10 bytes; the limit for a file tab is 5.'],
    ['data that is not an object', err('emptyMessage', 'junk'), 'The commit message is empty; nothing was committed.'],
    ['a boolean and a null field', err('gitError', { 0: true }), 'Git error: true'],
    ['a plain-text rejection', 'Command nope not found', 'Command nope not found'],
    ['an exception', new TypeError('broken'), 'broken'],
    ['an absent value', undefined, 'undefined'],
    ['null', null, 'null'],
    ['a number', 42, '42'],
    ['an object without kind', { message: 'x' }, '[object Object]'],
    ['an object that cannot be converted', Object.create(null), '[object Object]'],
  ])('shows %s', (_name, value, expected) => {
    expect(errorText(value)).toBe(expected);
  });

  it('uses the active language for known kinds and the message for the others', () => {
    setActiveCatalog({ 'error.sessionExists': 'Sitzung „{0}“ läuft schon.' });
    expect(errorText(err('sessionExists', { 0: 't1' }))).toBe('Sitzung „t1“ läuft schon.');
    expect(errorText(err('profilesEmpty', {}, 'english message'))).toBe('english message');
  });
});

describe('error readers', () => {
  it.each([
    ['a plain text', 'text'],
    ['null', null],
    ['an exception', new Error('x')],
    ['an object whose kind is not a text', { kind: 3, message: 'm' }],
  ])('read %s as no error object', (_name, value) => {
    expect(errorKind(value)).toBeNull();
    expect(errorData(value)).toEqual({});
    expect(errorLeftBehind(value)).toEqual([]);
  });

  it('read the members of an error object', () => {
    const value = { kind: 'threadDirty', message: 'm', leftBehind: ['/a'], data: { id: 't' } };
    expect(errorKind(value)).toBe('threadDirty');
    expect(errorData(value)).toEqual({ id: 't' });
    expect(errorLeftBehind(value)).toEqual(['/a']);
    expect(errorLeftBehind({ kind: 'k', message: 'm', leftBehind: 'no list' })).toEqual([]);
  });
});

describe('known kinds', () => {
  it('are the kinds of the native table that have a catalog text', () => {
    expect(KNOWN_ERROR_KINDS.size).toBe(121);
    expect([...KNOWN_ERROR_KINDS].every((kind) => kind in ERROR_KINDS)).toBe(true);
    expect(KNOWN_ERROR_KINDS.has('profilesEmpty')).toBe(false);
  });

  it('fill every placeholder of their text from their declared data keys', () => {
    const unfilled = [...KNOWN_ERROR_KINDS].filter((kind) => {
      const data = Object.fromEntries((ERROR_KINDS[kind] ?? []).map((key) => [key, 'v']));
      return errorText(err(kind, data, 'FALLBACK')) === 'FALLBACK';
    });
    expect(unfilled).toEqual([]);
  });
});

describe('trunkSourceText', () => {
  it.each([
    ['model', 'governance model'],
    ['default', 'default'],
    ['branch', 'branch'],
  ])('of %s is %s', (source, text) => {
    expect(trunkSourceText(source)).toBe(text);
  });
});
