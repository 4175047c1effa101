import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CARET_QUIET_MS, restCaretsWhenQuiet } from './caretRest';

// The page's document under jsdom, which keeps no caret of its own in a field: `caret()` stands
// for the one WebKit puts in the focused field.
const selection = () => document.getSelection()!;
const caret = (field: Element) => selection().collapse(field, 0);
const hasCaret = () => selection().rangeCount > 0;

function textField(html = '<input type="text" value="abcdef">') {
  document.body.insertAdjacentHTML('beforeend', html);
  const field = document.body.lastElementChild!.querySelector('input, textarea') ?? document.body.lastElementChild!;
  return field as HTMLInputElement | HTMLTextAreaElement;
}

describe('restCaretsWhenQuiet', () => {
  let stop: () => void = () => {};
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    stop();
    vi.useRealTimers();
    selection().removeAllRanges();
    document.body.innerHTML = '';
  });

  const focusedAt = (field: HTMLInputElement | HTMLTextAreaElement, at: number) => {
    field.focus();
    field.setSelectionRange(at, at, 'none');
    caret(field);
  };

  it.each<[string, (field: Element) => void]>([
    ['a key', (field) => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', bubbles: true }))],
    ['a paste', (field) => field.dispatchEvent(new Event('paste', { bubbles: true }))],
    ['a composition', (field) => field.dispatchEvent(new Event('compositionstart', { bubbles: true }))],
    ['an input', (field) => field.dispatchEvent(new Event('beforeinput', { bubbles: true }))],
  ])('takes the caret of a field left quiet, keeps the focus, and puts the caret back in place at %s', (_name, wake) => {
    const field = textField();
    focusedAt(field, 3);
    stop = restCaretsWhenQuiet();
    vi.advanceTimersByTime(CARET_QUIET_MS - 1);
    expect(hasCaret()).toBe(true);
    vi.advanceTimersByTime(1);
    expect({ caret: hasCaret(), focused: document.activeElement === field }).toEqual({ caret: false, focused: true });
    // The field's own selection may have moved meanwhile; the key finds the caret where it was.
    field.setSelectionRange(6, 6);
    const put = vi.spyOn(field, 'setSelectionRange');
    wake(field);
    expect(put).toHaveBeenCalledWith(3, 3, 'none');
    expect(field.selectionStart).toBe(3);
  });

  it.each<[string, (field: HTMLInputElement | HTMLTextAreaElement) => void]>([
    ['a key', (field) => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', bubbles: true }))],
    ['a press', (field) => field.dispatchEvent(new Event('pointerdown', { bubbles: true }))],
    ['a caret move', () => document.dispatchEvent(new Event('selectionchange'))],
  ])('counts the quiet again from %s', (_name, activity) => {
    const field = textField();
    focusedAt(field, 1);
    stop = restCaretsWhenQuiet();
    vi.advanceTimersByTime(CARET_QUIET_MS / 2);
    activity(field);
    vi.advanceTimersByTime(CARET_QUIET_MS - 1);
    expect(hasCaret()).toBe(true);
    vi.advanceTimersByTime(1);
    expect(hasCaret()).toBe(false);
  });

  it('rests again when the caret comes back by another road', () => {
    const field = textField();
    focusedAt(field, 2);
    stop = restCaretsWhenQuiet();
    vi.advanceTimersByTime(CARET_QUIET_MS);
    expect(hasCaret()).toBe(false);
    // A click in the field puts a caret of its own; no key is needed to take it again.
    caret(field);
    document.dispatchEvent(new Event('selectionchange'));
    expect(hasCaret()).toBe(true);
    vi.advanceTimersByTime(2 * CARET_QUIET_MS);
    expect(hasCaret()).toBe(false);
  });

  it.each<[string, () => void]>([
    ['a terminal\'s hidden text area', () => focusedAt(textField('<div class="xterm"><textarea>ab</textarea></div>'), 1)],
    ['a read-only field', () => focusedAt(textField('<input type="text" value="abc" readonly>'), 1)],
    ['a checkbox', () => {
      const box = textField('<input type="checkbox">');
      box.focus();
      caret(box);
    }],
    ['a selected stretch', () => {
      const field = textField();
      focusedAt(field, 1);
      field.setSelectionRange(1, 4);
    }],
    ['a caret outside any field', () => caret(document.body)],
  ])('leaves %s alone', (_name, arrange) => {
    arrange();
    stop = restCaretsWhenQuiet();
    document.dispatchEvent(new Event('selectionchange'));
    vi.advanceTimersByTime(10 * CARET_QUIET_MS);
    expect(hasCaret()).toBe(true);
  });

  it('puts no caret back in a field the focus has left', () => {
    const field = textField();
    const other = textField('<input type="text" value="xyz">');
    focusedAt(field, 2);
    stop = restCaretsWhenQuiet();
    vi.advanceTimersByTime(CARET_QUIET_MS);
    const put = vi.spyOn(field, 'setSelectionRange');
    other.focus();
    other.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', bubbles: true }));
    expect(put).not.toHaveBeenCalled();
  });

  it('stops watching once stopped', () => {
    const field = textField();
    focusedAt(field, 2);
    restCaretsWhenQuiet()();
    vi.advanceTimersByTime(10 * CARET_QUIET_MS);
    expect(hasCaret()).toBe(true);
  });
});
