import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { SessionDialogHosts } from './SessionDialogs';
import { sessionBookInput } from './testing';
import { useSessionBook, type SessionBook } from './useSessionBook';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => removeFakeBridge());

const claude = { id: 'claude', name: 'Claude' };
const late = { id: 'late', name: 'Late agent' };

// The dialogs as the workspace hosts them: mounted with the window, opened later.
let book: SessionBook;
function Host() {
  book = useSessionBook(sessionBookInput());
  return <SessionDialogHosts book={book} />;
}

describe('the restart dialog', () => {
  it.each([
    { name: 'offers a profile made after the window opened, chosen for its thread', listed: [claude, late], own: 'late', shown: 'Late agent', restarted: 'late' },
    { name: 'keeps a profile the list no longer holds as the choice', listed: [claude], own: 'gone', shown: 'gone', restarted: 'gone' },
    { name: 'chooses the first profile for a thread without one', listed: [late, claude], own: '', shown: 'Late agent', restarted: 'late' },
  ])('$name', async ({ listed, own, shown, restarted }) => {
    bridge.answer('profiles_list', [claude]);
    render(<Host />);
    await act(async () => undefined);
    bridge.answer('profiles_list', listed);
    const restart = vi.fn(() => Promise.resolve());
    act(() => book.handleOf('t1')({ restart }));
    act(() => book.askRestart('t1', own));
    await act(async () => undefined);
    const select = screen.getByRole('combobox') as HTMLSelectElement;
    expect(select.selectedOptions[0]?.textContent).toBe(shown);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'restart' })));
    expect(restart).toHaveBeenCalledWith(restarted);
  });
});
