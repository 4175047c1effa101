import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { TaskEditor } from './TaskEditor';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  bridge.answer('profiles_list', [{ id: 'codex', name: 'Codex', oneShot: { args: ['{prompt}'] } }, { id: 'plain', name: 'Plain' }]);
});
afterEach(() => removeFakeBridge());

const title = () => screen.getByRole('textbox', { name: 'Task title' });
const description = () => screen.getByRole('textbox', { name: 'Task description' });
const save = () => screen.getByRole('button', { name: 'save' });

describe('the task editor', () => {
  it.each([
    ['a new task of 61 characters', undefined, 'x'.repeat(61), true],
    ['a new task of 60 characters', undefined, 'x'.repeat(60), false],
    ['an existing task that already had that long title', { id: '3', text: 'x'.repeat(61) }, 'x'.repeat(61), false],
    ['an existing task given a longer title', { id: '3', text: 'short' }, 'x'.repeat(61), true],
  ])('%s', async (_name, task, text, refused) => {
    render(<TaskEditor task={task} onConfirm={vi.fn()} />);
    await act(async () => undefined);
    fireEvent.change(title(), { target: { value: text } });
    expect(save()).toHaveProperty('disabled', refused);
    expect(screen.queryByText('A title is at most 60 characters: say the rest in the description.') !== null).toBe(refused);
  });

  it('sends a description of spaces as empty, and keeps the editor open on a failure', async () => {
    const onConfirm = vi.fn(() => Promise.reject(new Error('register unreadable')));
    render(<TaskEditor onConfirm={onConfirm} />);
    fireEvent.change(title(), { target: { value: 'Fix it' } });
    fireEvent.change(description(), { target: { value: '   ' } });
    await act(async () => fireEvent.click(save()));
    expect(onConfirm).toHaveBeenCalledWith('Fix it', '', null);
    expect(screen.getByText('register unreadable')).toBeInTheDocument();
  });

  it('refuses a Markdown file of 32001 characters', async () => {
    bridge.answer('pick_file', { path: '/x.md', content: 'é'.repeat(32001) });
    render(<TaskEditor onConfirm={vi.fn()} />);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'from a file…' })));
    expect(bridge.callsOf('pick_file')).toEqual([{ title: 'Markdown file for the description', extensions: ['md'] }]);
    expect(screen.getByText('The file has 32001 characters; a description holds at most 32000.')).toBeInTheDocument();
    expect(description()).toHaveValue('');
  });

  it('asks before replacing a written description with a file', async () => {
    bridge.answer('pick_file', { path: '/x.md', content: '# From the file' });
    render(<TaskEditor onConfirm={vi.fn()} />);
    fireEvent.change(description(), { target: { value: 'mine' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'from a file…' })));
    fireEvent.click(screen.getByRole('button', { name: 'keep what is written' }));
    expect(description()).toHaveValue('mine');
  });

  it('offers only profiles with a one-shot command, and stops a formalizing run when closed', async () => {
    bridge.hold('prompt_formalize');
    const view = render(<TaskEditor project="/p" onConfirm={vi.fn()} />);
    await act(async () => undefined);
    expect(screen.getAllByRole('option', { name: 'Codex' })).toHaveLength(1);
    expect(screen.queryByRole('option', { name: 'Plain' })).toBeNull();
    fireEvent.change(title(), { target: { value: 'T' } });
    fireEvent.change(description(), { target: { value: 'rough idea' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'formalize' })));
    expect(bridge.callsOf('prompt_formalize')).toEqual([{ profileId: 'codex', text: 'rough idea', title: 'T', project: '/p' }]);
    expect(save()).toBeDisabled();
    view.unmount();
    expect(bridge.callsOf('prompt_formalize_stop')).toHaveLength(1);
  });

  it('says why formalizing is not offered without a one-shot profile', async () => {
    bridge.answer('profiles_list', [{ id: 'plain', name: 'Plain' }]);
    render(<TaskEditor onConfirm={vi.fn()} />);
    await act(async () => undefined);
    expect(screen.getByRole('button', { name: 'formalize' })).toBeDisabled();
    expect(screen.getByText('no agent profile declares a one-shot command')).toBeInTheDocument();
  });
});
