import { act, render, renderHook, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { setActiveCatalog, translate } from './translate';
import { useLanguages } from './useLanguages';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => {
  removeFakeBridge();
  setActiveCatalog(null);
});

const pack = (id: string, cancel: string) => ({ id, name: id, strings: { 'common.cancel': cancel } });

describe('useLanguages', () => {
  it('lists the packs and applies the stored choice', async () => {
    bridge.answer('languages_list', [{ id: 'de', name: 'Deutsch', shipped: true }, 'junk']);
    bridge.answer('language_get', { id: 'de' });
    bridge.answer('language_load', pack('de', 'Abbrechen'));
    const { result } = renderHook(() => useLanguages());
    await waitFor(() => expect(translate('common.cancel')).toBe('Abbrechen'));
    expect(result.current.chosen).toBe('de');
    expect(result.current.packs).toEqual([{ id: 'de', name: 'Deutsch', shipped: true }]);
  });

  it.each([
    ['a failed listing', () => bridge.reject('languages_list', 'no home')],
    ['a listing that is not a list', () => bridge.answer('languages_list', { packs: [] })],
  ])('shows no packs after %s and stays English when nothing is stored', async (_name, arrange) => {
    arrange();
    bridge.answer('language_get', { id: null });
    const { result } = renderHook(() => useLanguages());
    await waitFor(() => expect(bridge.callsOf('language_get')).toHaveLength(1));
    expect(result.current.packs).toEqual([]);
    expect(result.current.chosen).toBe('en-US');
    expect(bridge.callsOf('language_load')).toEqual([]);
  });

  it('keeps the last of two quick choices, whichever pack loads first', async () => {
    bridge.answer('language_get', { id: '' });
    const { result } = renderHook(() => useLanguages());
    await waitFor(() => expect(bridge.callsOf('language_get')).toHaveLength(1));
    const loads = bridge.hold('language_load');
    let first: Promise<void> = Promise.resolve();
    let second: Promise<void> = Promise.resolve();
    act(() => {
      first = result.current.choose('fr');
      second = result.current.choose('de');
    });
    expect(result.current.chosen).toBe('de');
    await act(async () => {
      loads.resolve(pack('fr', 'Annuler'));
      loads.resolve(pack('de', 'Abbrechen'));
      await Promise.all([first, second]);
    });
    expect(translate('common.cancel')).toBe('Abbrechen');
    expect(bridge.callsOf('language_set')).toEqual([{ id: 'de' }]);
  });

  it('stores a choice whose pack cannot be loaded and falls back to English', async () => {
    setActiveCatalog({ 'common.cancel': 'Annuler' });
    bridge.reject('language_load', { kind: 'languageNotFound', message: 'm', leftBehind: [], data: { 0: 'xx' } });
    const { result } = renderHook(() => useLanguages());
    await act(() => result.current.choose('xx'));
    expect(result.current.chosen).toBe('xx');
    expect(translate('common.cancel')).toBe('Cancel');
    expect(bridge.callsOf('language_set')).toEqual([{ id: 'xx' }]);
  });

  it('re-lists on languages_changed and redraws its owner when the catalog changes', async () => {
    function Owner() {
      useLanguages();
      return <span>{translate('common.save')}</span>;
    }
    render(<Owner />);
    await waitFor(() => expect(bridge.listeners('languages_changed')).toBe(1));
    act(() => {
      bridge.emit('languages_changed');
    });
    await waitFor(() => expect(bridge.callsOf('languages_list')).toHaveLength(2));
    act(() => setActiveCatalog({ 'common.save': 'Speichern' }));
    expect(screen.getByText('Speichern')).toBeInTheDocument();
  });
});
