import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { FileEditor } from './FileEditor';
import { UnsavedEditsProvider, unsavedEditsStore } from './unsavedEdits';

const ROOT = '/w/api';
// No pause between keystrokes: the tests wait for what they expect instead.
const user = userEvent.setup({ delay: null });
let bridge: FakeBridge;
let disk: string;

beforeEach(() => {
  bridge = installFakeBridge();
  disk = 'one\ntwo';
  bridge.answer('fs_read', () => ({ content: disk }));
  bridge.answer('fs_write', (args: Record<string, unknown>) => {
    disk = String(args.content);
    return null;
  });
});
afterEach(removeFakeBridge);

const saveButton = () => screen.getByRole('button', { name: 'save' });
const editor = () => screen.getByRole('textbox') as HTMLTextAreaElement;

async function open(path = 'notes.txt') {
  render(<FileEditor root={ROOT} path={path} />);
  expect(screen.getByText('cargando…')).toBeInTheDocument();
  await waitFor(() => expect(screen.queryByText('cargando…')).toBeNull());
}

// Typing through user-event is slow when the whole suite runs in parallel.
describe('FileEditor', { timeout: 20_000 }, () => {
  it('edits, saves and reads back what it wrote', async () => {
    await open();
    expect(editor()).toHaveValue('one\ntwo');
    expect(saveButton()).toBeDisabled();
    await user.type(editor(), '!');
    expect(screen.getByText('unsaved')).toBeInTheDocument();
    await user.click(saveButton());
    expect(await screen.findByText('guardado')).toBeInTheDocument();
    expect(bridge.callsOf('fs_write')).toEqual([{ root: ROOT, path: 'notes.txt', content: 'one\ntwo!' }]);
    expect(screen.queryByText('unsaved')).toBeNull();
  });

  it('is clean again when the saved text is typed back', async () => {
    await open();
    await user.type(editor(), 'x{Backspace}');
    expect(screen.queryByText('unsaved')).toBeNull();
    expect(saveButton()).toBeDisabled();
  });

  it('asks before replacing a file that changed on disk', async () => {
    await open();
    await user.type(editor(), '!');
    disk = 'an agent wrote this';
    await user.click(saveButton());
    expect(await screen.findByRole('alertdialog')).toHaveTextContent('changed on disk');
    expect(bridge.callsOf('fs_write')).toEqual([]);

    await user.click(screen.getByRole('button', { name: 'cancel' }));
    expect(disk).toBe('an agent wrote this');
    expect(screen.getByText('unsaved')).toBeInTheDocument();

    await user.click(saveButton());
    await user.click(await screen.findByRole('button', { name: 'overwrite' }));
    expect(await screen.findByText('guardado')).toBeInTheDocument();
    expect(disk).toBe('one\ntwo!');
  });

  it('keeps the text dirty when a save fails', async () => {
    await open();
    await user.type(editor(), '!');
    bridge.reject('fs_write', { kind: 'ioError', message: 'io error: disk full', data: { 0: 'disk full' } });
    await user.click(saveButton());
    expect(await screen.findByText(/disk full/)).toBeInTheDocument();
    expect(screen.getByText('unsaved')).toBeInTheDocument();
  });

  it('opens a file it cannot read as an empty, clean editor with the error', async () => {
    bridge.reject('fs_read', {
      kind: 'fileTooLarge',
      message: "'big.log' is 3000000 bytes; the limit for a file tab is 2097152",
      data: { path: 'big.log', bytes: 3000000, limit: 2097152 },
    });
    render(<FileEditor root={ROOT} path="big.log" />);
    expect(await screen.findByText(/3000000 bytes/)).toBeInTheDocument();
    expect(editor()).toHaveValue('');
    expect(saveButton()).toBeDisabled();
  });

  it('keeps CR LF line ends of a file that uses them', async () => {
    disk = 'a\r\nb';
    await open();
    expect(editor()).toHaveValue('a\nb');
    await user.type(editor(), 'c');
    await user.click(saveButton());
    await screen.findByText('guardado');
    expect(disk).toBe('a\r\nbc');
  });

  it('finds in a Markdown document by switching to its text, then moves on and wraps', async () => {
    disk = '# Title\n\nfind me, then FIND me';
    await open('README.MD');
    expect(screen.getByRole('heading', { name: 'Title' })).toBeInTheDocument();
    expect(screen.queryByRole('textbox')).toBeNull();

    const box = screen.getByRole('searchbox', { name: 'find text in this file' });
    await user.type(box, 'find{Enter}');
    await waitFor(() => expect([editor().selectionStart, editor().selectionEnd]).toEqual([9, 13]));
    expect(screen.getByRole('radio', { name: 'text' })).toBeChecked();

    await user.click(screen.getByRole('button', { name: 'find' }));
    expect([editor().selectionStart, editor().selectionEnd]).toEqual([23, 27]);
    await user.click(screen.getByRole('button', { name: 'find' }));
    expect([editor().selectionStart, editor().selectionEnd]).toEqual([9, 13]);
  });

  it('says when the text is not in the file, until the find text changes', async () => {
    await open();
    const box = screen.getByRole('searchbox', { name: 'find text in this file' });
    await user.type(box, 'zzz{Enter}');
    expect(screen.getByText('not in this file')).toBeInTheDocument();
    await user.type(box, 'z');
    expect(screen.queryByText('not in this file')).toBeNull();
  });

  it('falls back to the text with a note when the document cannot be parsed', async () => {
    disk = '>'.repeat(500);
    await open('deep.md');
    expect(editor()).toHaveValue(disk);
    expect(screen.getByText(/could not be shown with its formatting/)).toBeInTheDocument();
    fireEvent.click(screen.getByRole('radio', { name: 'text' }));
    await act(async () => undefined);
    expect(screen.queryByText(/could not be shown with its formatting/)).toBeNull();
  });

  // The editor of a thread that is no longer the active one is unmounted; its tab stays open.
  it.each([
    ['unsaved text comes back without reading the file again', '!', 'one\ntwo!', 1, ['notes.txt']],
    ['a clean editor reads the file again', '', 'one\ntwo', 2, []],
  ])('%s', async (_name, typed, shown, reads, dirty) => {
    const store = unsavedEditsStore();
    const mount = () =>
      render(
        <UnsavedEditsProvider store={store}>
          <FileEditor root={ROOT} path="notes.txt" threadId="t1" />
        </UnsavedEditsProvider>,
      );
    const first = mount();
    await waitFor(() => expect(editor()).toHaveValue('one\ntwo'));
    if (typed) await user.type(editor(), typed);
    first.unmount();
    mount();
    await waitFor(() => expect(editor()).toHaveValue(shown));
    expect(bridge.callsOf('fs_read')).toHaveLength(reads);
    const tabs = { t1: { files: [{ root: ROOT, path: 'notes.txt' }], active: null } };
    expect(store.dirtyFiles(tabs).map((file) => file.path)).toEqual(dirty);
    expect(store.dirtyFiles({})).toEqual([]);
  });
});
