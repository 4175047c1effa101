import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { App } from './App';

const ROOT = '/work/shop';
const TAB = `${ROOT} notes.txt`;

let bridge: FakeBridge;

// One thread of an open project with the file notes.txt open on top of its stage.
beforeEach(() => {
  bridge = installFakeBridge();
  document.body.insertAdjacentHTML('afterbegin', '<div id="splash"><div id="splash-step"></div></div>');
  bridge.answer('threads_list', [
    { id: 't1', name: 'cart', description: '', roots: [{ repo: ROOT, worktree: ROOT }], agentProfileId: 'claude', branch: 'mq/cart', createdAt: '2026-01-01T00:00:00Z' },
  ]);
  bridge.answer('projects_list', [{ id: 'pa', name: 'shop', description: '', root: ROOT, externals: [], open: true, threadIds: ['t1'], developments: [] }]);
  bridge.answer('projects_claimed_threads', ['t1']);
  bridge.answer('ui_state_load', { activeThread: 't1', activeProject: 'pa', tabs: { t1: { files: [{ root: ROOT, path: 'notes.txt' }], active: TAB } } });
  bridge.answer('fs_read', { content: 'first line' });
});
afterEach(() => {
  removeFakeBridge();
  document.getElementById('splash')?.remove();
});

const editor = () => document.querySelector<HTMLTextAreaElement>('.file-tab .mq-editor');
const closeButton = () => screen.queryByRole('button', { name: 'close notes.txt' });

async function openFile(edited: boolean) {
  render(<App />);
  await waitFor(() => expect(editor()).toHaveValue('first line'), { timeout: 15000 });
  if (edited) fireEvent.change(editor() as HTMLTextAreaElement, { target: { value: 'first line, edited' } });
}

describe('unsaved edits', { timeout: 30_000 }, () => {
  it.each([
    ['keep editing', 'keep', true],
    ['Escape', 'escape', true],
    ['discard and close', 'discard', false],
  ])('a tab with unsaved edits asks before it closes; %s', async (_name, answer, stays) => {
    await openFile(true);
    fireEvent.click(closeButton() as HTMLElement);
    const question = await screen.findByRole('alertdialog', { name: 'close notes.txt and discard your edits?' });
    expect(editor()).toHaveValue('first line, edited');
    if (answer === 'keep') fireEvent.click(within(question).getByRole('button', { name: 'keep editing' }));
    else if (answer === 'discard') fireEvent.click(within(question).getByRole('button', { name: 'discard and close' }));
    else fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    if (stays) {
      expect(closeButton()).toBeInTheDocument();
      expect(editor()).toHaveValue('first line, edited');
    } else {
      expect(closeButton()).toBeNull();
      expect(editor()).toBeNull();
    }
  });

  it('a tab without edits closes at once', async () => {
    await openFile(false);
    fireEvent.click(closeButton() as HTMLElement);
    expect(closeButton()).toBeNull();
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  // Nothing runs here (no session, run or console), so only the edit would make the close worth asking.
  it.each([
    ['names the edited file and its thread', true, ['notes.txt in «cart»']],
    ['names no file when nothing was edited', false, []],
  ])('the close request of the window %s', async (_name, edited, files) => {
    await openFile(edited);
    act(() => {
      bridge.emit('window_close_requested');
    });
    const dialog = await screen.findByRole('dialog', { name: 'Close application?' }, { timeout: 15000 });
    expect([...dialog.querySelectorAll('.mq-confirm-paths li')].map((item) => item.textContent)).toEqual(files);
    expect(within(dialog).queryByText(/changes you have not saved/) !== null).toBe(edited);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Close application?' })).toBeNull());
    expect(bridge.callsOf('window_destroy')).toEqual([]);
    expect(editor()).toHaveValue(edited ? 'first line, edited' : 'first line');
  });
});
