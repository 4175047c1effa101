// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { interpolate, onCatalogChanged, setActiveCatalog, translate } from './translate';

afterEach(() => setActiveCatalog(null));

describe('interpolate', () => {
  it.each([
    ['Version {version}', { version: '0.1.1' }, 'Version 0.1.1'],
    ['{count} sessions', { n: 3 }, '{count} sessions'],
    ['{count} sessions', { count: 0 }, '0 sessions'],
    ['load {load}%', { load: 12.5 }, 'load 12.5%'],
    ['{a}{b}', { a: true, b: false }, 'truefalse'],
    ['{a} {b}', { a: null, b: undefined }, 'null undefined'],
    ['{x}', { x: '{y}', y: 'no' }, '{y}'],
    ['${n}', { n: 4 }, '$4'],
    ['{ x } {} {x-y}', { x: 1 }, '{ x } {} {x-y}'],
    ['{0} and {1}', { 0: 'a', 1: 'b' }, 'a and b'],
    ['{constructor}', {}, '{constructor}'],
  ])('%s with %j gives %s', (text, params, expected) => {
    expect(interpolate(text, params)).toBe(expected);
  });
});

describe('translate', () => {
  it('fills placeholders only when params are given', () => {
    expect(translate('trunk.from', { source: 'default' })).toBe('That trunk comes from the default.');
    expect(translate('trunk.from')).toBe('That trunk comes from the {source}.');
    expect(translate('trunk.from', {})).toBe('That trunk comes from the {source}.');
  });

  it('shows a missing key as itself and warns on every lookup', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(translate('view.theme.purple')).toBe('view.theme.purple');
    expect(translate('view.theme.purple')).toBe('view.theme.purple');
    expect(warn).toHaveBeenCalledTimes(2);
    expect(warn).toHaveBeenCalledWith("[i18n] no key 'view.theme.purple' in the original catalogue");
  });

  it('prefers the active pack, shows its empty texts and falls back to English per key', () => {
    setActiveCatalog({ 'common.cancel': 'Abbrechen', 'common.save': '' });
    expect(translate('common.cancel')).toBe('Abbrechen');
    expect(translate('common.save')).toBe('');
    expect(translate('common.close')).toBe('Close');
    setActiveCatalog(null);
    expect(translate('common.cancel')).toBe('Cancel');
  });

  it('does not take inherited object members for keys', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(translate('toString')).toBe('toString');
    expect(warn).toHaveBeenCalledOnce();
  });

  it('tells listeners about every change until they are removed', () => {
    const listener = vi.fn();
    const remove = onCatalogChanged(listener);
    setActiveCatalog({});
    setActiveCatalog(null);
    remove();
    setActiveCatalog({});
    expect(listener).toHaveBeenCalledTimes(2);
  });
});
